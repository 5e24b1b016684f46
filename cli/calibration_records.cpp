/*
 * Provides qvzctl with sentune's records directory, record settings and program text, and makes
 * certificates by running a separate program on a record file. makeCertificate spawns that program
 * with its standard output joined to qvzctl's standard error, waits for it, and turns its exit
 * status into either an empty string or a message naming the certificate path.
 */
#include "cli/calibration_records.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "cli/target.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "records/store.h"

extern char **environ;

namespace cli {

namespace {

constexpr const char *kCertificateProgram = "sentune-certificate";

}  // namespace

std::string recordsDirectory(int32_t sensorNumber) {
  return records::RecordStore(sentunePaths().dataDir).directory(sensorNumber);
}

records::RecordSettings recordSettings() {
  return records::readRecordSettings(sentunePaths().iniPath);
}

std::string qvzctlProgram() {
  return records::programText("qvzctl");
}

std::string makeCertificate(const std::string &recordPath) {
  // Installed (and built) beside qvzctl; else wherever the PATH has it.
  const std::filesystem::path beside =
      std::filesystem::path(platform::executablePath()).parent_path() / kCertificateProgram;
  std::error_code ec;
  // A regular file beside the executable is run by its full path with posix_spawn; otherwise
  // posix_spawnp searches the PATH for the bare name. A filesystem error counts as not local.
  const bool local = std::filesystem::is_regular_file(beside, ec);
  const std::string program = local ? beside.string() : kCertificateProgram;
  std::vector<char *> argv{const_cast<char *>(program.c_str()),
                           const_cast<char *>(recordPath.c_str()), nullptr};
  // Its standard output goes to qvzctl's standard error: qvzctl's own output
  // stays one document.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc =
      local ? ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
            : ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  const std::string pdf = records::certificatePath(recordPath);
  // posix_spawn returns an errno number instead of setting errno, so rc itself is converted to the
  // message.
  if (rc != 0)
    return "сертификат " + pdf + " не сделан: " + kCertificateProgram + ": " +
           platform::systemErrorText(platform::codeFromErrno(rc));
  int status = 0;
  // The wait is retried only when a signal interrupted it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only a normal exit with code 0 counts as success; a nonzero code or a terminating signal is
  // reported by its number.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return "сертификат " + pdf + " не сделан (" + kCertificateProgram + ": " +
         (WIFEXITED(status) ? "код " + std::to_string(WEXITSTATUS(status))
                            : "сигнал " + std::to_string(WTERMSIG(status))) +
         ")";
}

}  // namespace cli

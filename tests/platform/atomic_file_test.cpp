// The atomic file write: a table of cases, each run in a child process that
// sets up its own conditions (a umask, a file size limit, a small tmpfs, an
// unprivileged user), writes, and reports what it finds afterwards.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace {

namespace fs = std::filesystem;

enum class Condition { None, FileSizeLimit, SmallTmpfs, Unprivileged };
enum class Old { None, File, Link, DanglingLink, Directory };

struct Case {
  const char *what;
  Old old;
  mode_t oldMode;  // the existing file's mode
  mode_t umask;    // of the writing process
  Condition condition;
  bool readOnlyDir;                      // the directory's mode is 0555
  size_t newSize;                        // bytes written
  uint32_t expected;                     // result code
  platform::AtomicWriteStep failedStep;  // when expected != 0
  mode_t expectedMode;                   // of the file the path names afterwards
};

// What the child saw after its write.
struct Outcome {
  uint32_t code = 0xFFFFFFFF;
  int step = -1;
  std::string content;  // of the file the path names (through the link)
  mode_t mode = 0;
  bool stillALink = false;
  int stray = 0;        // entries of the directory besides the target and the link
  std::string skipped;  // why the case could not be set up here
};

std::string fileContent(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

void writeText(const fs::path &p, const std::string &text) {
  std::ofstream(p, std::ios::binary) << text;
}

bool writeMap(const char *file, const std::string &text) {
  std::ofstream out(file);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// A tmpfs of 16 KiB over dir, in a mount namespace of this (child) process.
std::string mountSmallTmpfs(const fs::path &dir) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no user namespace";
    if (!writeMap("/proc/self/setgroups", "deny") ||
        !writeMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "no id map";
    }
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return "no mount namespace";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "no private mounts";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0) return "no tmpfs";
  return {};
}

std::string dropPrivileges(const fs::path &root) {
  if (::geteuid() != 0) return {};
  // The unprivileged user must reach the directory, not write it.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return "cannot become nobody";
  return {};
}

// Sets up c in dir (below root), writes, and describes what is there.
Outcome runChild(const Case &c, const fs::path &root, const fs::path &dir) {
  Outcome o;
  fs::create_directories(dir);
  if (c.condition == Condition::SmallTmpfs) o.skipped = mountSmallTmpfs(dir);
  if (!o.skipped.empty()) return o;
  const fs::path real = dir / "real.dat";
  const fs::path path =
      (c.old == Old::Link || c.old == Old::DanglingLink) ? dir / "link.dat" : real;
  if (c.old == Old::File || c.old == Old::Link) {
    writeText(real, "old content");
    ::chmod(real.c_str(), c.oldMode);
  }
  if (c.old == Old::Link || c.old == Old::DanglingLink) fs::create_symlink("real.dat", path);
  if (c.old == Old::Directory) fs::create_directory(real);
  if (c.readOnlyDir) ::chmod(dir.c_str(), 0555);
  if (c.condition == Condition::Unprivileged) o.skipped = dropPrivileges(root);
  if (!o.skipped.empty()) return o;
  if (c.condition == Condition::FileSizeLimit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::umask(c.umask);

  const std::string data(c.newSize, 'n');
  platform::AtomicWriteStep step{};
  o.code = platform::writeFileAtomically(path.string(), data.data(), data.size(), &step);
  o.step = static_cast<int>(step);

  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    o.content = fileContent(path);
    o.mode = st.st_mode & 07777;
  }
  o.stillALink = fs::is_symlink(path);
  for (const auto &e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "real.dat" && name != "link.dat") ++o.stray;
  }
  return o;
}

// Runs the case in a child process, in a directory of its own below root,
// and reads its outcome through a pipe.
Outcome run(const Case &c, const fs::path &root, const std::string &name) {
  const fs::path dir = root / name;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const Outcome o = runChild(c, root, dir);
    std::ostringstream out;
    out << o.code << ' ' << o.step << ' ' << o.mode << ' ' << o.stillALink << ' ' << o.stray << ' '
        << o.content.size() << ' ' << o.content << '\n'
        << o.skipped;
    const std::string text = out.str();
    const ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome o;
  std::istringstream in(text);
  size_t size = 0;
  in >> o.code >> o.step >> o.mode >> o.stillALink >> o.stray >> size;
  in.get();
  o.content.resize(size);
  in.read(o.content.data(), static_cast<std::streamsize>(size));
  in.get();
  std::getline(in, o.skipped);
  return o;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/atomic-file-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override {
    for (const auto &e : fs::recursive_directory_iterator(root_)) {
      if (e.is_directory() && !e.is_symlink()) ::chmod(e.path().c_str(), 0700);
    }
    fs::remove_all(root_);
  }
  fs::path root_;
};

using Step = platform::AtomicWriteStep;
const std::string kOld = "old content";

TEST_F(AtomicFileTest, CasesKeepContentModeAndTheOldFile) {
  const uint32_t tooLarge = platform::codeFromErrno(EFBIG);
  const Case cases[] = {
      {"a new file", Old::None, 0, 027, Condition::None, false, 100, 0, {}, 0640},
      {"an existing file of mode 0640",
       Old::File,
       0640,
       022,
       Condition::None,
       false,
       100,
       0,
       {},
       0640},
      {"a read-only file", Old::File, 0444, 022, Condition::None, false, 100, 0, {}, 0444},
      {"a symbolic link", Old::Link, 0600, 022, Condition::None, false, 100, 0, {}, 0600},
      {"a link to nothing yet",
       Old::DanglingLink,
       0,
       022,
       Condition::None,
       false,
       100,
       0,
       {},
       0644},
      {"an empty new content", Old::File, 0640, 022, Condition::None, false, 0, 0, {}, 0640},
      {"a directory", Old::Directory, 0, 022, Condition::None, false, 100,
       platform::codeFromErrno(EISDIR), Step::Create, 0},
      {"a read-only directory", Old::File, 0644, 022, Condition::Unprivileged, true, 100,
       platform::kErrPermission, Step::Create, 0644},
      {"a file size limit", Old::File, 0640, 022, Condition::FileSizeLimit, false, 6144, tooLarge,
       Step::Write, 0640},
      {"a full disk", Old::File, 0640, 022, Condition::SmallTmpfs, false, 64 * 1024,
       platform::kErrDiskFull, Step::Write, 0640},
  };
  int index = 0;
  for (const Case &c : cases) {
    const Outcome o = run(c, root_, "case" + std::to_string(index++));
    if (!o.skipped.empty()) {
      std::printf("[ SKIPPED  ] %s: %s\n", c.what, o.skipped.c_str());
      continue;
    }
    EXPECT_EQ(o.code, c.expected) << c.what;
    if (c.expected != 0) {
      EXPECT_EQ(o.step, static_cast<int>(c.failedStep)) << c.what;
    }
    const bool hadFile = c.old == Old::File || c.old == Old::Link;
    const std::string want = c.expected == 0 ? std::string(c.newSize, 'n') : hadFile ? kOld : "";
    EXPECT_EQ(o.content, want) << c.what;
    EXPECT_EQ(o.mode, c.expectedMode) << c.what;
    if (c.old == Old::Link || c.old == Old::DanglingLink) {
      EXPECT_TRUE(o.stillALink) << c.what << ": the link stays, its file is replaced";
    }
    EXPECT_EQ(o.stray, 0) << c.what << ": no temporary file left";
  }
}

// A privileged writer keeps another user's file theirs.
TEST_F(AtomicFileTest, KeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged writer can keep another owner";
  const fs::path file = root_ / "theirs.dat";
  writeText(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(platform::writeFileAtomically(file.string(), "new", 3), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(fileContent(file), "new");
}

// A replacement that is not committed leaves the old file and nothing else.
TEST_F(AtomicFileTest, UncommittedReplacementIsDiscarded) {
  const fs::path file = root_ / "f.dat";
  writeText(file, "old");
  {
    platform::AtomicFile f;
    ASSERT_EQ(f.create(file.string()), 0u);
    ASSERT_EQ(f.write("new", 3), 0u);
  }
  EXPECT_EQ(fileContent(file), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

}  // namespace

/*
 * Keeps calibration records as JSON files under one directory per sensor. `create` numbers a new
 * record for its day by scanning the names already there, then writes it atomically, moving to the
 * next number when the file already exists. `addVerification` takes the same directory lock,
 * appends a reading and keeps the old text up to the readings. `recordFiles` orders the files by
 * number, which `newestRecordOf` walks backwards. The remaining helpers read a record, derive its
 * certificate path and format timestamps.
 */
#include "records/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace records {

namespace fs = std::filesystem;

namespace {

// Where the readings begin in a record's text (records/record.h: "asLeft"
// and "verdict" are the last members of the top object).
constexpr std::string_view kReadingsMarker = "\n  \"asLeft\": ";

// An empty system text falls back to the bare number, so the last-error line always says
// something.
std::string reason(uint32_t code) {
  std::string why = platform::systemErrorText(code);
  return why.empty() ? "код ошибки " + std::to_string(code) : why;
}

WriteResult failed(uint32_t code, const std::string &path) {
  return {code, "Не удалось записать протокол калибровки " + path + ": " + reason(code)};
}

// Holds an exclusive lock on a directory while records in it are numbered or
// added to, so that two programs never read and rewrite one record at once.
class DirectoryLock {
 public:
  // Waits for the exclusive lock, retrying on EINTR. The lock lasts until the destructor closes
  // the descriptor, so it covers the object's whole scope.
  explicit DirectoryLock(const std::string &dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryLock(const DirectoryLock &) = delete;
  DirectoryLock &operator=(const DirectoryLock &) = delete;

 private:
  int fd_;
};

// Reads the whole file in 8 KiB chunks. It returns false when the file cannot be opened or a read
// error occurs, and true for an empty file.
bool readText(const std::string &path, std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "rbe");
  if (f == nullptr) return false;
  text.clear();
  char buf[8192];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// "/d/r/1.json" gives "/d/r", "/1.json" gives "/" (max keeps one character), and a bare name gives
// ".".
std::string directoryOf(const std::string &path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
}

// The sequence number of a record file named <prefix><NN>.json, or 0.
int sequenceOf(const std::string &name, const std::string &prefix) {
  // At least one character must lie between the prefix and ".json". With prefix "12-20261209-",
  // "12-20261209-07.json" gives 7. At most six digits keeps stoi within int.
  if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
      !name.ends_with(".json"))
    return 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 5);
  if (digits.empty() || digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(digits);
}

std::string timeText(const std::tm &t, const char *zone) {
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, zone);
  return text;
}

}  // namespace

// dataDir_ already ends with '/', so "/data/" and sensor 12 give "/data/12/records".
std::string RecordStore::directory(int32_t sensorNumber) const {
  return dataDir_ + std::to_string(sensorNumber) + "/records";
}

WriteResult RecordStore::create(Record &record, const std::tm &local, std::string &path) const {
  const std::string dir = directory(record.calibration.sensor.number);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return failed(platform::codeFromErrno(ec.value()), dir);
  const DirectoryLock lock(dir);

  // The local calendar day, e.g. "20261209", becomes part of every number made that day.
  char day[48];
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  const std::string prefix = std::to_string(record.calibration.sensor.number) + "-" + day + "-";
  int highest = 0;
  // If the directory cannot be listed, the error-code overload yields no entries and numbering
  // starts at 01.
  for (const fs::directory_entry &e : fs::directory_iterator(dir, ec))
    highest = std::max(highest, sequenceOf(e.path().filename().string(), prefix));

  // Another program may take a number between the look and the write: the
  // write then fails on the existing file and the next number is tried.
  for (int seq = highest + 1; seq < highest + 1000; ++seq) {
    char n[24];
    // %02d pads 1-9 to two digits; from 100 on the number has three, which recordFiles still
    // orders correctly.
    std::snprintf(n, sizeof n, "%02d", seq);
    record.calibration.number = prefix + n;
    path = dir + "/" + record.calibration.number + ".json";
    // The text is rebuilt on each try because it contains the record's number.
    const std::string text = recordText(record);
    platform::AtomicFile file;
    uint32_t rc = file.create(path);
    if (rc == 0) rc = file.write(text.data(), text.size());
    if (rc == 0) rc = file.commitNew();
    if (rc == 0) return {};
    // Only a clash with an existing file moves on to the next number; any other failure ends the
    // attempt.
    if (rc != platform::kErrFileExists) return failed(rc, path);
  }
  return failed(platform::kErrFileExists, path);
}

WriteResult addVerification(const std::string &path, const Verification &v, Record *updated) {
  const DirectoryLock lock(directoryOf(path));
  std::string old;
  if (!readText(path, old)) return failed(platform::lastErrorCode(), path);
  std::string why;
  const std::optional<Json> doc = parseJson(old, &why);
  std::optional<Record> record = doc ? recordFromJson(*doc, &why) : std::nullopt;
  // The first occurrence of the marker in the old text is the splice point.
  const size_t oldReadings = old.find(kReadingsMarker);
  if (!record || oldReadings == std::string::npos) {
    return {platform::kErrInvalidParameter,
            "Протокол калибровки " + path + " поврежден и не дополнен: " + why};
  }
  if (!record->calibration.channel(v.channel)) {
    return {platform::kErrInvalidParameter,
            "В протоколе калибровки " + path + " нет канала " + v.channel};
  }
  record->asLeft.push_back(v);
  const std::string renewed = recordText(*record);
  // What the record held stays as it was, byte for byte; only the readings
  // and the verdict that follows them are new.
  const std::string text =
      old.substr(0, oldReadings) + renewed.substr(renewed.find(kReadingsMarker));
  if (const uint32_t rc = platform::writeFileAtomically(path, text.data(), text.size()); rc != 0)
    return failed(rc, path);
  // `updated` is filled only after the write succeeded.
  if (updated) *updated = std::move(*record);
  return {};
}

bool readRecordFile(const std::string &path, Record &out, std::string *error) {
  std::string text;
  if (!readText(path, text)) {
    if (error) *error = reason(platform::lastErrorCode());
    return false;
  }
  const std::optional<Json> doc = parseJson(text, error);
  if (!doc) return false;
  std::optional<Record> r = recordFromJson(*doc, error);
  if (!r) return false;
  out = std::move(*r);
  return true;
}

std::vector<std::string> recordFiles(const std::string &directory) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(directory, ec)) {
    const std::string name = e.path().filename().string();
    // Names beginning with '.' are skipped, even when they end in ".json".
    if (e.is_regular_file(ec) && name.ends_with(".json") && name.front() != '.')
      files.push_back(e.path().string());
  }
  // <sensor>-<date>-<NN>: by date, then by sequence, whatever NN's width.
  std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
    // "12-20261209-7" gives ("12-20261209", (1, "7")) and "…-10" gives (…, (2, "10")), so 7 sorts
    // before 10. A name without '-' keeps its whole stem and an empty sequence.
    auto key = [](const std::string &p) {
      const std::string name = fs::path(p).stem().string();
      const auto dash = name.rfind('-');
      const std::string seq = dash == std::string::npos ? "" : name.substr(dash + 1);
      return std::make_pair(name.substr(0, dash), std::make_pair(seq.size(), seq));
    };
    return key(a) < key(b);
  });
  return files;
}

std::optional<std::string> newestRecordOf(const std::string &directory,
                                          const std::string &channel) {
  const std::vector<std::string> files = recordFiles(directory);
  // Walks from the highest number down. Files that fail to read or parse are skipped rather than
  // ending the search.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    Record r;
    if (readRecordFile(*it, r) && r.calibration.channel(channel)) return *it;
  }
  return std::nullopt;
}

std::string certificatePath(const std::string &recordPath) {
  // "a/12-20261209-01.json" gives "a/12-20261209-01.pdf"; any other name just gets ".pdf"
  // appended.
  const std::string base =
      recordPath.ends_with(".json") ? recordPath.substr(0, recordPath.size() - 5) : recordPath;
  return base + ".pdf";
}

std::string localTimeText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is in seconds east of UTC. 10800 gives 180 minutes, "+03:00"; -12600 gives -210,
  // "-03:30".
  const long offset = local.tm_gmtoff / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  return timeText(local, zone);
}

std::string utcTimeText(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  return timeText(utc, "Z");
}

}  // namespace records

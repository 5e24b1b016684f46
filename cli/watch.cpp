// qvzctl watch: the sensor's live readings, one line per poll with its time
// (RFC 3339, UTC, milliseconds), as text, as CSV into a file or as JSON
// lines. Every line is written whole and at once, so a run that is killed
// keeps every line it wrote. Ctrl-C (or the end of --count or --duration)
// ends it with a summary on standard error, as ping gives one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/interrupts.h"
#include "cli/json.h"
#include "cli/session.h"
#include "cli/timestamp.h"
#include "device/format.h"
#include "link/rk.h"
#include "platform/errors.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Poll period used when --interval is not given.
constexpr long long kDefaultIntervalMs = 1000;
// Fifteen columns; csvLine writes the same columns, in this order, for both answered and failed
// polls.
constexpr std::string_view kCsvHeader =
    "time,ok,type,valueSZ,valueWX,valueY,statusSZ,statusWX,statusY,auxS,auxAlarm,auxW,voltageUs,"
    "voltageUw,error\n";

// One poll's outcome; in is copied even when the poll failed, but the line writers use it only
// when result is RK_OK.
struct Poll {
  std::chrono::system_clock::time_point time;
  uint32_t result;
  device::InputBlock in;
  std::string error;  // the library's text when result is not 0
};

// Wraps the text in double quotes and doubles each inner quote: a"b becomes "a""b".
std::string csvQuoted(const std::string &text) {
  std::string out = "\"";
  for (const char c : text)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string csvLine(const Poll &p) {
  std::string line = rfc3339(p.time);
  // A failed poll writes ok as 0, leaves every value column empty and puts the quoted library text
  // in the error column.
  if (p.result != RK_OK) return line + ",0,,,,,,,,,,,,," + csvQuoted(p.error) + "\n";
  const device::InputBlock &in = p.in;
  line += ",1," + std::to_string(device::sensorKind(in.sensorType));
  for (const float v : {in.valueSZ, in.valueWX, in.valueY, in.statusSZ, in.statusWX, in.statusY,
                        in.auxS, in.auxAlarm, in.auxW, in.voltageUs, in.voltageUw})
    line += "," + shortestText(v);
  return line + ",\n";
}

// One JSON object per poll; a failed poll carries its code and error text instead of values.
std::string jsonLine(const Poll &p) {
  Json j(false);
  j.beginObject().member("time", rfc3339(p.time)).member("ok", p.result == RK_OK);
  if (p.result != RK_OK) {
    j.member("code", p.result).member("error", p.error);
  } else {
    const device::InputBlock &in = p.in;
    j.member("type", device::sensorKind(in.sensorType));
    j.member("valueSZ", in.valueSZ).member("valueWX", in.valueWX).member("valueY", in.valueY);
    j.member("statusSZ", in.statusSZ).member("statusWX", in.statusWX);
    j.member("statusY", in.statusY).member("auxS", in.auxS).member("auxAlarm", in.auxAlarm);
    j.member("auxW", in.auxW).member("voltageUs", in.voltageUs).member("voltageUw", in.voltageUw);
  }
  return j.endObject().str();
}

// Type 1 shows S, W and Us; any other type shows Z, X and Y, and type 3 also notes the test
// signal. A failed poll shows only the library's text.
std::string textLine(const Poll &p) {
  std::string line = rfc3339(p.time) + "  ";
  if (p.result != RK_OK) return line + p.error + "\n";
  const device::InputBlock &in = p.in;
  const int kind = device::sensorKind(in.sensorType);
  const auto channel = [&](const char *label, float value, int decimals, const char *unit,
                           float status) {
    std::string s = std::string(label) + " " + device::formatFixed(value, 7, decimals) + " " + unit;
    const std::string st = device::formatStatus(status);
    // A channel's status is shown in parentheses only when formatStatus gives text for it.
    if (!st.empty()) s += " (" + st + ")";
    return s + "  ";
  };
  if (kind == 1) {
    line += channel("S", in.valueSZ, 3, "мм", in.statusSZ);
    line += channel("W", in.valueWX, 1, "мкм", in.statusWX);
    line += "Us " + device::formatFixed(in.voltageUs, 0, 3) + " В";
  } else {
    line += channel("Z", in.valueSZ, 2, "мм/с", in.statusSZ);
    line += channel("X", in.valueWX, 2, "мм/с", in.statusWX);
    line += channel("Y", in.valueY, 2, "мм/с", in.statusY);
    if (kind == 3) line += "тестовый сигнал";
  }
  // Each channel piece ends with two spaces; trimming removes those after the last one.
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line + "\n";
}

// A CSV log: lines are added to what the file holds (the header only into
// an empty file), each with one write, so that a killed run leaves whole
// lines.
class CsvFile {
 public:
  // Returns 0 or the system's error code. O_APPEND puts each line at the end even when the file
  // already holds a log. The header goes only into a file that fstat reports as empty, so a failed
  // fstat writes no header.
  uint32_t open(const std::string &path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) return platform::lastErrorCode();
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size == 0) return write(kCsvHeader);
    return 0;
  }
  ~CsvFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // One write call per line; a short write is reported as kErrDiskFull, and a failed one as the
  // system's error.
  uint32_t write(std::string_view line) {
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n == static_cast<ssize_t>(line.size())) return 0;
    return n < 0 ? platform::lastErrorCode() : platform::kErrDiskFull;
  }

 private:
  // Stays -1 until open succeeds, and the destructor closes only a valid descriptor.
  int fd_ = -1;
};

struct Limits {
  long long intervalMs = kDefaultIntervalMs;
  long long count = 0;       // 0: no limit
  long long durationMs = 0;  // 0: no limit
};

// --count and --duration exclude each other. Each given option must parse within lo..hi and is
// then multiplied by scale, so --duration 90 becomes 90000 ms. The first bad option prints the
// expected form and ends parsing.
std::optional<Limits> limitsOf(const Args &args, Console &console) {
  Limits l;
  if (args.value("count") && args.value("duration")) {
    console.message("укажите либо --count, либо --duration");
    return std::nullopt;
  }
  struct Option {
    const char *name;
    long long *value;
    long long lo, hi, scale;
    const char *expected;
  };
  const Option options[] = {
      {"interval", &l.intervalMs, 10, 86400000, 1, "интервал в миллисекундах не меньше 10"},
      {"count", &l.count, 1, 1000000000, 1, "число опросов не меньше 1"},
      {"duration", &l.durationMs, 1, 31536000, 1000, "длительность в секундах не меньше 1"},
  };
  for (const Option &o : options) {
    const auto text = args.value(o.name);
    if (!text) continue;
    const auto v = parseInteger(*text, o.lo, o.hi);
    if (!v) {
      console.message(std::string("--") + o.name + " " + *text + ": ожидается " + o.expected);
      return std::nullopt;
    }
    *o.value = *v * o.scale;
  }
  return l;
}

}  // namespace

int runWatch(const Args &args, Console &console) {
  if (const std::string e =
          checkOptions(args, {"target", "interval", "count", "duration", "csv", "jsonl"});
      !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.has("json")) {
    console.message("watch пишет JSON построчно: --jsonl");
    return kUsage;
  }
  if (!args.operands.empty()) {
    console.message("watch не принимает аргументов");
    return kUsage;
  }
  const auto csvPath = args.value("csv");
  if (csvPath && args.has("jsonl")) {
    console.message("укажите либо --csv, либо --jsonl");
    return kUsage;
  }
  const auto limits = limitsOf(args, console);
  if (!limits) return kUsage;
  std::string error;
  const auto target = resolveTarget(args, error);
  if (!target) {
    console.message(error);
    return kUsage;
  }
  // A CSV path of "-" sends the header and the CSV lines to standard output in place of the text
  // lines.
  const bool csvToStdout = csvPath && *csvPath == "-";
  CsvFile csv;
  if (csvPath && !csvToStdout) {
    if (const uint32_t r = csv.open(*csvPath); r != 0) {
      console.message("файл " + *csvPath + ": " + platform::systemErrorText(r));
      return kFailed;
    }
  }
  if (csvToStdout) console.out << kCsvHeader << std::flush;

  Session session(*target, console);
  // A session whose port did not open ends here; the code is the record's last result, or
  // RK_ERR_NOT_OPEN when that result is RK_OK.
  if (const device::MeasurementRecord rec = session.record(); rec.port < 0)
    return session.fail("порт не открыт",
                        rec.lastResult != RK_OK ? rec.lastResult : RK_ERR_NOT_OPEN);

  Interrupts interrupts;
  const Clock::time_point start = Clock::now();
  // next is the time the next poll is due. Advancing it from the previous due time keeps polls on
  // a fixed grid: with a 1000 ms interval and a 200 ms poll, the wait is about 800 ms.
  Clock::time_point next = start;
  long long polls = 0, failures = 0;
  uint32_t lastFailure = RK_OK;
  double minMs = 0, maxMs = 0, sumMs = 0;
  int rc = kDone;
  for (;;) {
    const Clock::time_point begin = Clock::now();
    Poll p;
    p.result = session.device().read(device::TQVZ2::Read::Inputs);
    p.time = std::chrono::system_clock::now();
    // Measured on the steady clock around the read alone, so the timing summary excludes
    // formatting and output.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    const device::MeasurementRecord rec = session.record();
    p.in = rec.inputs;
    if (p.result != RK_OK) {
      p.error = rec.lastError;
      ++failures;
      lastFailure = p.result;
    } else {
      // polls is not yet incremented, so polls - failures is the number of earlier replies; the
      // first reply sets minMs directly instead of comparing with its starting 0.
      minMs = polls - failures == 0 ? ms : std::min(minMs, ms);
      maxMs = std::max(maxMs, ms);
      sumMs += ms;
    }
    ++polls;

    // A write failure on the CSV file stops polling with kFailed, but the summary is still
    // printed.
    if (csvPath && !csvToStdout) {
      if (const uint32_t r = csv.write(csvLine(p)); r != 0) {
        console.message("файл " + *csvPath + ": " + platform::systemErrorText(r));
        rc = kFailed;
        break;
      }
    }
    // With a CSV file, standard output still gets the text lines; JSON lines appear only without
    // any CSV.
    if (csvToStdout) {
      console.out << csvLine(p) << std::flush;
    } else if (args.has("jsonl")) {
      console.out << jsonLine(p) << std::flush;
    } else {
      console.out << textLine(p) << std::flush;
    }
    if (!console.out) break;  // the reader went away (a closed pipe)

    // Reaching --count stops before waiting again.
    if (limits->count && polls >= limits->count) break;
    next += milliseconds(limits->intervalMs);
    const Clock::time_point now = Clock::now();
    // Moving next up to now skips the missed slots instead of polling them in a burst.
    if (next < now) next = now;  // a poll that took longer than the interval
    Clock::time_point until = next;
    if (limits->durationMs) {
      // The wait is cut at the end of --duration. With 5 s and a 2 s interval, polls run at 0, 2
      // and 4 s, and the run waits until 5 s and stops.
      const Clock::time_point end = start + milliseconds(limits->durationMs);
      if (now >= end) break;
      until = std::min(until, end);
    }
    // Rounded up, so that a wait for the end of --duration does not wake
    // just before it and poll once more.
    if (interrupts.wait(std::chrono::ceil<milliseconds>(until - now))) break;
    // A wait that ends at or past the end of --duration stops without one more poll.
    if (limits->durationMs && Clock::now() >= start + milliseconds(limits->durationMs)) break;
  }

  const long long replies = polls - failures;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char line[200];
  console.err << "--- " << target->describe() << ": опрос ---\n";
  std::snprintf(line, sizeof line,
                "опросов %lld, ответов %lld, ошибок %lld, потеряно %.1f %%, время %.1f с\n", polls,
                replies, failures,
                polls ? 100.0 * static_cast<double>(failures) / static_cast<double>(polls) : 0.0,
                seconds);
  console.err << line;
  // Poll times are printed only when something answered; the average is over replies, so replies
  // of 10, 20 and 30 ms print 10.0/20.0/30.0.
  if (replies > 0) {
    std::snprintf(line, sizeof line, "время опроса мин/сред/макс = %.1f/%.1f/%.1f мс\n", minMs,
                  sumMs / static_cast<double>(replies), maxMs);
    console.err << line;
  }
  console.err << std::flush;
  if (rc != kDone) return rc;
  // A CSV write failure's code comes first. Otherwise a run in which every poll failed exits with
  // the code exitFor gives for the last failure, and any reply gives kDone.
  return replies == 0 && polls > 0 ? exitFor(lastFailure) : kDone;
}

}  // namespace cli

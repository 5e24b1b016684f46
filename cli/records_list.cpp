// qvzctl records: a sensor's calibration records, oldest first, with what
// each calibrated, its verdict and its files; the sensor by --number
// (nothing is asked of it) or the target's number.
#include <ostream>

#include "cli/args.h"
#include "cli/calibration_records.h"
#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/json.h"
#include "cli/session.h"
#include "records/store.h"

namespace cli {

namespace {

// Each Kind has its own text; any other value gives an empty string.
std::string kindText(records::Kind k) {
  switch (k) {
    case records::Kind::Tables:
      return "таблицы";
    case records::Kind::CurrentOutput:
      return "токовый выход";
    case records::Kind::Axis:
      return "ось";
  }
  return {};
}

// "2026-12-09T14:05:33+03:00" as "09.12.2026 14:05:33".
std::string dateText(const std::string &iso) {
  // Shorter text is returned unchanged. Otherwise the slices are year 0-3, month 5-6, day 8-9 and
  // time 11-18, and any offset after them is dropped.
  if (iso.size() < 19) return iso;
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
         iso.substr(11, 8);
}

}  // namespace

int runRecords(const Args &args, Console &console) {
  // --target is passed to checkOptions beside --number, which this command also takes.
  if (const std::string e = checkOptions(args, {"target", "number"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (!args.operands.empty()) {
    console.message("лишнее: " + args.operands[0] + " (qvzctl records [--number N] [--json])");
    return kUsage;
  }
  int32_t number = 0;
  // --number names the sensor without asking the device anything, and it may not be combined with
  // --port or --id.
  if (const auto n = args.value("number")) {
    if (args.value("port") || args.value("id")) {
      console.message("--number задает датчик без --port и --id");
      return kUsage;
    }
    // The upper bound is INT32_MAX, so the cast to int32_t keeps the value.
    const auto parsed = parseInteger(*n, 0, 2147483647);
    if (!parsed) {
      console.message("--number: нужен номер датчика, целое число");
      return kUsage;
    }
    number = static_cast<int32_t>(*parsed);
  } else {
    std::string error;
    const auto target = resolveTarget(args, error);
    if (!target) {
      console.message(error);
      return kUsage;
    }
    Session session(*target, console);
    // Any result other than kDone from the configuration read is returned as the exit code; no
    // listing happens.
    if (const int read = session.read(device::TQVZ2::Read::Configuration); read != kDone)
      return read;
    number = session.record().config.sensorNumber;
  }

  // The number chooses the directory; when --number is given, no check is made that such a sensor
  // exists.
  const std::string dir = recordsDirectory(number);
  struct Listed {
    std::string path;
    records::Record record;
  };
  std::vector<Listed> listed;
  for (const std::string &path : records::recordFiles(dir)) {
    records::Record r;
    std::string error;
    // A file that fails to parse is reported with its error and skipped, so one bad file neither
    // stops the listing nor changes the exit code.
    if (records::readRecordFile(path, r, &error)) {
      listed.push_back({path, std::move(r)});
    } else {
      console.message(path + ": не протокол калибровки (" + error + ")");
    }
  }

  // JSON always names the sensor and directory and gives an array, even an empty one.
  if (args.has("json")) {
    Json j;
    j.beginObject().member("sensor", number).member("directory", dir);
    j.key("records").beginArray();
    for (const Listed &l : listed) {
      const records::Calibration &c = l.record.calibration;
      j.beginObject().member("number", c.number).member("local", c.localTime);
      j.member("utc", c.utcTime).member("kind", records::kindCode(c.kind));
      j.key("channels").beginArray();
      for (const records::Channel &ch : c.channels)
        j.value(ch.name);
      j.endArray().member("program", c.program).member("operator", c.operatorName);
      // The count of as-left readings is how many verification lines were added to the record.
      j.member("asLeft", static_cast<int>(l.record.asLeft.size()));
      const records::Verdict v = records::overallVerdict(l.record);
      // The verdict is computed from the whole record; it is not a stored field read back.
      j.member("verdict", records::verdictCode(v)).member("verdictText", records::verdictText(v));
      j.member("file", l.path).member("certificate", records::certificatePath(l.path));
      j.endObject();
    }
    j.endArray().endObject();
    console.out << j.str();
  } else if (listed.empty()) {
    console.out << "протоколов калибровки датчика " << number << " нет (" << dir << ")\n";
  } else {
    for (const Listed &l : listed) {
      const records::Calibration &c = l.record.calibration;
      std::string channels;
      for (const records::Channel &ch : c.channels)
        channels += (channels.empty() ? "" : "+") + ch.name;
      console.out << c.number << "  " << dateText(c.localTime) << "  " << kindText(c.kind) << " "
                  << channels << "  " << records::verdictText(records::overallVerdict(l.record))
                  << "  показаний после калибровки: " << l.record.asLeft.size() << "  "
                  << records::certificatePath(l.path) << "\n";
    }
  }
  console.out << std::flush;
  return kDone;
}

}  // namespace cli

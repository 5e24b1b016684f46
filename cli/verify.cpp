// qvzctl verify s|w: readings of channel S or W after a calibration, each
// against a reference, added to the sensor's newest record of that channel
// as its readings as left, as sentune's calibration dialogs add them; the
// record's verdict follows them. The readings come from a file (reference
// and reading a line) or are taken one by one: the technician sets the
// stand, types the reference and presses Enter, and the sensor's live
// reading is taken. Readings are added only while the sensor holds the
// tables the record describes.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <ostream>

#include "cli/calibration_records.h"
#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/json.h"
#include "cli/points_file.h"
#include "cli/prompt.h"
#include "cli/session.h"
#include "device/table_file.h"
#include "link/rk.h"
#include "records/store.h"

namespace cli {

namespace {

using device::TQVZ2;

// One verification reading: the reference and the sensor's value in the channel's units,
// millimetres for S and micrometres for W, as readingText prints them.
struct Reading {
  float reference = 0;
  float value = 0;
};

// Formats v with the given number of decimals; with sign, "%+" puts '+' before non-negative
// values, so fixed(0.004, 3, true) gives "+0.004".
std::string fixed(double v, int decimals, bool sign = false) {
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v);
  return text;
}

// "S: эталон 1.000 мм, показание 1.004 мм, отклонение +0.004 мм (+0.40 %),
// допуск ±0.020 мм: в допуске"
std::string readingText(const records::Channel &c, const Reading &r) {
  // Only "S" counts as the gap channel, with three decimals in mm; any other name is printed as W,
  // with two decimals in um.
  const bool gap = c.name == "S";
  const int d = gap ? 3 : 2;
  const std::string unit = gap ? " мм" : " мкм";
  const records::Assessment a = records::assess(c.tolerance, r.reference, r.value);
  std::string text = c.name + ": эталон " + fixed(r.reference, d) + unit + ", показание " +
                     fixed(r.value, d) + unit + ", отклонение " + fixed(a.deviation, d, true) +
                     unit;
  // The percentage is shown only when assess yields one.
  if (a.percent) text += " (" + fixed(*a.percent, 2, true) + " %)";
  return text + ", допуск ±" + fixed(a.limit, d) + unit + ": " +
         (a.within ? "в допуске" : "вне допуска");
}

// Appends the file's rows in file order and returns kDone; it returns kUsage when the file cannot
// be opened or parsed, and kOutOfBounds at the first negative reference, leaving earlier rows in
// readings.
int readingsFromFile(const std::string &path, const Console &console,
                     std::vector<Reading> &readings) {
  std::ifstream in(path);
  if (!in) {
    console.message("файл показаний " + path + " не открывается");
    return kUsage;
  }
  std::string error;
  // Two numbers a line: the reference and the sensor's reading.
  const auto rows = readPoints(in, 2, error, "эталон, показание");
  if (!rows) {
    console.message(path + ": " + error);
    return kUsage;
  }
  for (const PointRow &row : *rows) {
    if (row.reference < 0) {
      console.message(path + ", строка " + std::to_string(row.line) +
                      ": эталон не может быть отрицательным");
      return kOutOfBounds;
    }
    // PointRow carries the second column in its voltage field; here that column is the sensor's
    // reading.
    readings.push_back({row.reference, row.voltage});
  }
  return kDone;
}

// Numbers the readings from 1 and returns kDone when input ends or "." is typed, even with no
// readings. The empty case is left to the caller. A failed read returns the session's failure
// code.
int readingsByPrompt(Session &s, bool w, const Console &console, std::vector<Reading> &readings) {
  TQVZ2 &dev = s.device();
  // Passed to promptLine as the sensor's current reading in text, or a no-reply note when the poll
  // fails.
  const auto live = [&]() -> std::string {
    if (dev.read(TQVZ2::Read::Inputs) != RK_OK) return "  (нет ответа)";
    const device::InputBlock &in = s.record().inputs;
    return w ? "  W = " + fixed(in.valueWX, 2) + " мкм" : "  S = " + fixed(in.valueSZ, 3) + " мм";
  };
  console.err << (w ? "Проверка канала W. Установите зазор и вибрацию, введите эталонное "
                      "виброперемещение в мкм и нажмите Enter.\n"
                    : "Проверка канала S. Установите эталонный зазор, введите его в мм и "
                      "нажмите Enter.\n")
              << "«.» заканчивает ввод.\n";
  for (int n = 1;; ++n) {
    const std::string prompt =
        "Показание " + std::to_string(n) + (w ? ": эталон, мкм> " : ": эталон, мм> ");
    const auto line = promptLine(console, prompt, live);
    if (!line || *line == ".") break;
    const auto reference = parseNumber(*line);
    if (!reference || *reference < 0) {
      console.err << "  нужно число не меньше нуля, с десятичной точкой\n";
      // Undoes the loop's ++n so that a rejected entry is asked again under the same number.
      --n;
      continue;
    }
    // The reading is taken only after Enter, so it reflects the stand as set when the reference
    // was typed. A failure here ends the run before anything is added to the record.
    if (const uint32_t r = dev.read(TQVZ2::Read::Inputs); r != RK_OK)
      return s.fail("показания не получены", r);
    const device::InputBlock &in = s.record().inputs;
    readings.push_back({*reference, w ? in.valueWX : in.valueSZ});
  }
  return kDone;
}

// The sensor holds the tables of the record: its "table.bin" has the
// record's length and checksum.
int checkTables(Session &s, const records::Record &r, const std::string &path,
                const Console &console) {
  // A record that describes no table skips the check.
  if (!r.calibration.table) return kDone;
  const device::MeasurementRecord rec = s.record();
  uint32_t length = 0;
  uint16_t checksum = 0;
  // Asks the sensor for the length and checksum of its table file at the session's port and
  // address.
  const uint32_t rc = RK_ReceiveFileCS(static_cast<uint32_t>(rec.port), rec.address,
                                       device::kTableFileName, &length, &checksum);
  if (rc != RK_OK) return s.fail("контрольная сумма table.bin не получена", rc);
  // Both the length and the checksum must match the record; a mismatch returns kFailed and nothing
  // is added.
  if (length == r.calibration.table->size && checksum == r.calibration.table->checksum)
    return kDone;
  char text[128];
  std::snprintf(text, sizeof text, " (в датчике 0x%04X, в протоколе 0x%04X)", checksum,
                r.calibration.table->checksum);
  console.message("в датчике не те таблицы, что в протоколе " + path + text +
                  ": показания не добавлены");
  return kFailed;
}

}  // namespace

// Steps run in a fixed order: options, channel, target, file readings, configuration read, sensor
// type, newest record, table check, prompting, additions, certificate, report. Prompting comes
// after the table check, so no readings are typed for a record that would be refused.
int runVerify(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target", "points"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.operands.size() != 1 || (args.operands[0] != "s" && args.operands[0] != "w" &&
                                    args.operands[0] != "S" && args.operands[0] != "W")) {
    console.message("укажите канал: qvzctl verify s|w [--points ФАЙЛ]");
    return kUsage;
  }
  // The channel letter is accepted in either case; the record uses "S" or "W", and the JSON uses
  // lowercase.
  const bool w = args.operands[0] == "w" || args.operands[0] == "W";
  const std::string channel = w ? "W" : "S";
  std::string error;
  const auto target = resolveTarget(args, error);
  if (!target) {
    console.message(error);
    return kUsage;
  }
  // A file of readings is read before the sensor is asked anything.
  std::vector<Reading> readings;
  const auto pointsPath = args.value("points");
  if (pointsPath) {
    if (const int rc = readingsFromFile(*pointsPath, console, readings); rc != kDone) return rc;
  }
  Session session(*target, console);
  if (const int read = session.read(TQVZ2::Read::Configuration); read != kDone) return read;
  const device::MeasurementRecord rec = session.record();
  if (rec.sensorKind() != 1) {
    console.message("каналы S и W есть только у датчика зазора и виброперемещения (тип 1)");
    return kUsage;
  }
  const std::string dir = recordsDirectory(rec.config.sensorNumber);
  // Only the newest record of this channel in the sensor's records directory is used; none means
  // nothing to verify, and the result is kFailed.
  const std::optional<std::string> path = records::newestRecordOf(dir, channel);
  if (!path) {
    console.message("в " + dir + " нет протокола калибровки канала " + channel +
                    ": проверять нечего (сначала qvzctl calibrate " + args.operands[0] +
                    " --send)");
    return kFailed;
  }
  records::Record record;
  if (!records::readRecordFile(*path, record, &error)) {
    console.message(*path + ": " + error);
    return kFailed;
  }
  if (const int rc = checkTables(session, record, *path, console); rc != kDone) return rc;

  if (!pointsPath) {
    if (const int rc = readingsByPrompt(session, w, console, readings); rc != kDone) return rc;
  }
  if (readings.empty()) {
    console.message("ни одного показания: протокол не изменен");
    return kUsage;
  }

  // A copy: each addition gives `record` anew.
  const records::Channel c = *record.calibration.channel(channel);
  int added = 0;
  int result = kDone;
  for (const Reading &r : readings) {
    records::Verification v;
    v.channel = channel;
    v.localTime = records::localTimeText(std::time(nullptr));
    v.reference = r.reference;
    // W readings are marked as the operator's, S readings as the bench's.
    v.source = w ? "operator" : "bench";
    v.reading = r.value;
    // The first failed addition stops the loop; readings added before it stay in the record and
    // are counted in added.
    if (const records::WriteResult wr = records::addVerification(*path, v, &record); !wr) {
      console.message(wr.error);
      result = kFailed;
      break;
    }
    ++added;
  }
  // The certificate is remade only when at least one reading was added; its failure sets kFailed,
  // but the report is still printed.
  if (added > 0) {
    if (const std::string e = makeCertificate(*path); !e.empty()) {
      console.message(e);
      result = kFailed;
    }
  }

  // The verdict comes from record as the last addition left it, or as read when none was added.
  const records::Verdict verdict = records::overallVerdict(record);
  const std::string pdf = records::certificatePath(*path);
  if (args.has("json")) {
    Json j;
    j.beginObject().member("channel", w ? "w" : "s");
    j.member("record", record.calibration.number).member("file", *path);
    j.member("certificate", pdf).key("readings").beginArray();
    // Only the first added readings are reported, which are exactly those stored in the record.
    for (int i = 0; i < added; ++i) {
      const Reading &r = readings[static_cast<size_t>(i)];
      const records::Assessment a = records::assess(c.tolerance, r.reference, r.value);
      j.beginObject().member("reference", r.reference).member("reading", r.value);
      j.member("deviation", a.deviation).member("percent", a.percent);
      j.member("limit", a.limit).member("within", a.within).endObject();
    }
    j.endArray().member("verdict", records::verdictCode(verdict));
    j.member("verdictText", records::verdictText(verdict)).endObject();
    console.out << j.str();
  } else {
    for (int i = 0; i < added; ++i)
      console.out << readingText(c, readings[static_cast<size_t>(i)]) << "\n";
    console.out << "протокол калибровки № " << record.calibration.number << ": добавлено показаний "
                << added << ", заключение: " << records::verdictText(verdict) << "\n"
                << "протокол калибровки: " << *path << "\n"
                << "сертификат: " << pdf << "\n";
  }
  console.out << std::flush;
  // kDone unless an addition or the certificate failed.
  return result;
}

}  // namespace cli

// qvzctl calibrate s|w: channel S or W of a gap and vibration sensor from
// calibration points, given in a points file or taken one by one at the
// live voltage. The points go into the device's calibration data exactly as
// the dialogs' "S" buttons put them there (setCalPoint, which refits the
// spline and samples the table), the coefficient file is written by the
// device where sentune would save it, and with --send it goes to the sensor
// as "table.bin" and is checked there.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>

#include "app/coefficient_name.h"
#include "calibration/calibration_table.h"
#include "calibration/channel_rules.h"
#include "cli/calibration_records.h"
#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/json.h"
#include "cli/points_file.h"
#include "cli/progress.h"
#include "cli/prompt.h"
#include "cli/session.h"
#include "device/calibration_data.h"
#include "device/format.h"
#include "device/table_file.h"
#include "link/rk.h"
#include "platform/errors.h"
#include "records/build.h"
#include "records/store.h"

namespace cli {

namespace {

using device::TQVZ2;

// A point as it went into the calibration data.
struct Taken {
  int index = 0;        // 0-9 (S) or 0-7 (W)
  float reference = 0;  // gap, mm (S); displacement, um (W)
  float voltage = 0;    // Us, V
  float reading = 0;    // W, um (W only)
  double ordinate = 0;  // S: the reference gap; W: the point's Kw
  // What the sensor read with its old tables: S or W as read at Enter, W
  // as the points file gives it; unknown for S from a file.
  float asFound = std::numeric_limits<float>::quiet_NaN();
  bool measured = false;  // Us read from the sensor now, not given in a file
};

struct Channel {
  bool kw;     // W: the Kw(Us) set
  int points;  // 10 or 8
  const char *name;
};

// Puts one point into the set, as the dialog's "S" button of point `index`
// does; false when the set refuses it (two points at one voltage).
bool take(TQVZ2 &dev, const Channel &ch, Taken &p) {
  device::CalibrationData &cal = dev.calibration();
  const device::MeasurementRecord rec = dev.snapshot();
  // What the calibration record says of the point: as found, and which of
  // its values were given rather than measured.
  device::PointFound found;
  found.reading = p.asFound;
  found.reference = p.reference;
  found.voltageTyped = !p.measured;
  found.referenceTyped = true;  // W: a displacement typed or in the file, not the module's
  const auto index = static_cast<size_t>(p.index);
  if (!ch.kw) {
    cal.gapPoints[index].ref = p.reference;
    p.ordinate = p.reference;
    if (!calibration::setCalPoint(cal, p.index, p.voltage, false, 1.0, rec.inputs.valueSZ))
      return false;
    cal.gapFound[index] = found;
    return true;
  }
  const std::optional<double> k = calibration::kwPointCoefficient(
      calibration::lookupKw(rec.tables, p.voltage), p.reference, p.reading);
  if (!k) return false;
  p.ordinate = *k;
  if (!calibration::setCalPoint(cal, p.index, p.voltage, true, *k, rec.inputs.valueSZ))
    return false;
  cal.kwFound[index] = found;
  return true;
}

std::string pointText(const Channel &ch, const Taken &p) {
  char text[160];
  if (!ch.kw) {
    std::snprintf(text, sizeof text, "точка %d: S = %.3f мм, Us = %.4f В", p.index + 1, p.reference,
                  p.voltage);
  } else {
    std::snprintf(text, sizeof text,
                  "точка %d: эталон %.2f мкм, Us = %.4f В, W = %.2f мкм, Kw = %.4f", p.index + 1,
                  p.reference, p.voltage, p.reading, p.ordinate);
  }
  return text;
}

// Points from a file: row i is point i.
int pointsFromFile(Session &s, const Channel &ch, const std::string &path, const Console &console,
                   std::vector<Taken> &taken) {
  std::ifstream in(path);
  if (!in) {
    console.message("файл точек " + path + " не открывается");
    return kUsage;
  }
  std::string error;
  const auto rows = readPoints(in, ch.kw ? 3 : 2, error);
  if (!rows) {
    console.message(path + ": " + error);
    return kUsage;
  }
  if (static_cast<int>(rows->size()) > ch.points) {
    console.message(path + ": " + std::to_string(rows->size()) + " точек, а в канале " + ch.name +
                    " их не больше " + std::to_string(ch.points));
    return kUsage;
  }
  for (size_t i = 0; i < rows->size(); ++i) {
    const PointRow &row = (*rows)[i];
    Taken p{static_cast<int>(i), row.reference, row.voltage, row.reading, 0};
    if (ch.kw) p.asFound = row.reading;
    const std::string where = path + ", строка " + std::to_string(row.line) + ": ";
    if (row.voltage < 0 || row.reference < 0 || (ch.kw && row.reference == 0)) {
      console.message(where + (ch.kw ? "эталон должен быть больше нуля, Us не меньше нуля"
                                     : "эталон и Us не могут быть отрицательными"));
      return kOutOfBounds;
    }
    if (!take(s.device(), ch, p)) {
      console.message(where + "точка не принята: Us = " + shortestText(row.voltage) +
                      " В совпадает с Us другой точки");
      return kOutOfBounds;
    }
    taken.push_back(p);
  }
  return kDone;
}

// Points taken one by one: the technician sets the gap (and for W the
// vibration) on the stand and presses Enter; the sensor's live Us (and W)
// at that moment make the point.
int pointsByPrompt(Session &s, const Channel &ch, const Console &console,
                   std::vector<Taken> &taken) {
  TQVZ2 &dev = s.device();
  const auto liveUs = [&]() -> std::string {
    if (dev.read(TQVZ2::Read::Inputs) != RK_OK) return "  (нет ответа)";
    return "  Us = " + device::formatFixed(s.record().inputs.voltageUs, 0, 4) + " В";
  };
  console.err << (ch.kw ? "Калибровка канала W. Для каждой точки: установите зазор и вибрацию, "
                          "введите эталонное виброперемещение в мкм и нажмите Enter.\n"
                        : "Калибровка канала S. Для каждой точки: установите эталонный зазор "
                          "и нажмите Enter.\n")
              << "«-» пропускает точку, «.» заканчивает ввод.\n";
  for (int i = 0; i < ch.points; ++i) {
    Taken p;
    p.index = i;
    std::string prompt = "Точка " + std::to_string(i + 1) + " из " + std::to_string(ch.points);
    if (!ch.kw) {
      const float ref = dev.calibration().gapPoints[static_cast<size_t>(i)].ref;
      if (ref < 0) continue;  // a point without a reference gap in the INI file
      p.reference = ref;
      prompt += ": зазор " + device::formatFixed(ref, 0, 2) + " мм, Enter - взять";
    } else {
      prompt += ": эталон, мкм";
    }
    prompt += "> ";
    const auto line = promptLine(console, prompt, ch.kw ? std::function<std::string()>() : liveUs);
    if (!line || *line == ".") break;
    if (*line == "-") continue;
    if (ch.kw) {
      const auto d = parseNumber(*line);
      if (!d || *d <= 0) {
        console.err << "  нужно число больше нуля, с десятичной точкой\n";
        --i;  // the same point again
        continue;
      }
      p.reference = *d;
    } else if (!line->empty()) {
      // The reference gaps are the INI file's, as in the dialog: a typed
      // number would be taken for one and silently dropped.
      console.err << "  зазор точки задан INI-файлом: Enter - взять точку, «-» - пропустить, "
                     "«.» - закончить\n";
      --i;
      continue;
    }
    if (const uint32_t r = dev.read(TQVZ2::Read::Inputs); r != RK_OK)
      return s.fail("показания не получены", r);
    p.voltage = s.record().inputs.voltageUs;
    p.reading = s.record().inputs.valueWX;
    p.asFound = ch.kw ? s.record().inputs.valueWX : s.record().inputs.valueSZ;
    p.measured = true;
    if (!take(dev, ch, p)) {
      console.err << "  точка не принята: Us = " << shortestText(p.voltage)
                  << " В совпадает с Us другой точки\n";
      continue;
    }
    console.err << "  " << pointText(ch, p) << "\n";
    taken.push_back(p);
  }
  return kDone;
}

// A new coefficient file's path: sentune's name for it, in DIR when given,
// else in sentune's Data directory under the sensor's number. A name already
// taken (a second calibration in the same minute) gets "_2", "_3", ...
std::string coefficientPath(const std::optional<std::string> &dir, int32_t number) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const app::CoefficientFileName name =
      app::coefficientFileName(sentunePaths().dataDir, number, local);
  std::filesystem::path path = name.path;
  if (dir) path = std::filesystem::path(*dir) / path.filename();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path stem = path.parent_path() / path.stem();
  for (int n = 2; std::filesystem::exists(path, ec); ++n)
    path = stem.string() + "_" + std::to_string(n) + ".cf";
  return path.string();
}

// The record of the tables now in the sensor, numbered and written as
// sentune writes it (in `recordPath`), with the points as found against the
// tables of `before`.
records::WriteResult writeRecord(TQVZ2 &dev, const Channel &ch,
                                 const device::MeasurementRecord &before, const std::string &path,
                                 uint16_t checksum, uint32_t length, std::string &recordPath) {
  // The file as written: its tail holds the gains that go with its tables.
  device::TableImage image{};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char *>(&image), sizeof image))
    return {platform::lastErrorCode(), "протокол калибровки не записан: " + path + " не читается"};
  const records::RecordSettings settings = recordSettings();
  const std::time_t now = std::time(nullptr);
  records::Record r;
  r.calibration =
      records::startCalibration(records::Kind::Tables, before, settings, now, qvzctlProgram());
  r.calibration.table = records::TableFile{path, device::kTableFileName, length, checksum};
  const device::CalibrationData &cal = dev.calibration();
  r.calibration.channels.push_back(
      ch.kw ? records::kwChannel(cal, before.tables, image.tableTail.kw2, settings.displacement)
            : records::gapChannel(cal, before.tables, image.tableTail.ks2, settings.gap));
  records::addPointReferences(r.calibration, records::Reference{"e140", "E-140", {}, 0, 0});
  std::tm local{};
  localtime_r(&now, &local);
  return records::RecordStore(sentunePaths().dataDir).create(r, local, recordPath);
}

void writeResult(Console &console, bool json, const Channel &ch, const std::vector<Taken> &taken,
                 const device::CalibrationData &cal, const std::string &path, bool sent,
                 uint16_t checksum, uint32_t length, const std::string &record) {
  const float lo = ch.kw ? cal.kwComputedMinUs : cal.gapComputedMinUs;
  const float hi = ch.kw ? cal.kwComputedMaxUs : cal.gapComputedMaxUs;
  if (json) {
    Json j;
    j.beginObject().member("channel", ch.kw ? "w" : "s").member("file", path);
    j.member("length", length).member("checksum", uint32_t{checksum}).member("sent", sent);
    j.key("range").beginArray().value(lo).value(hi).endArray();
    j.key("points").beginArray();
    for (const Taken &p : taken) {
      j.beginObject().member("point", p.index + 1).member("reference", p.reference);
      j.member("voltage", p.voltage);
      if (ch.kw) j.member("reading", p.reading).member("coefficient", p.ordinate);
      j.endObject();
    }
    j.endArray();
    if (!record.empty()) {
      j.key("record").beginObject().member("file", record);
      j.member("certificate", records::certificatePath(record)).endObject();
    }
    j.endObject();
    console.out << j.str();
  } else {
    for (const Taken &p : taken)
      console.out << pointText(ch, p) << "\n";
    char text[64];
    std::snprintf(text, sizeof text, "%04X", checksum);
    console.out << "таблица " << ch.name << ": Us от " << device::formatFixed(lo, 0, 4) << " до "
                << device::formatFixed(hi, 0, 4) << " В\n"
                << "файл коэффициентов: " << path << " (" << length << " байт, контрольная сумма 0x"
                << text << ")\n";
    if (sent) console.out << "table.bin отправлен в датчик и проверен\n";
    if (!record.empty()) {
      console.out << "протокол калибровки: " << record << "\n"
                  << "сертификат: " << records::certificatePath(record) << "\n";
    }
  }
  console.out << std::flush;
}

}  // namespace

int runCalibrate(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target", "points", "send", "cf"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.operands.size() != 1 || (args.operands[0] != "s" && args.operands[0] != "w" &&
                                    args.operands[0] != "S" && args.operands[0] != "W")) {
    console.message("укажите канал: qvzctl calibrate s|w [--points ФАЙЛ] [--send] [--cf КАТАЛОГ]");
    return kUsage;
  }
  const bool kw = args.operands[0] == "w" || args.operands[0] == "W";
  const Channel ch{kw, kw ? device::kKwPoints : device::kGapPoints, kw ? "W" : "S"};
  std::string error;
  const auto target = resolveTarget(args, error);
  if (!target) {
    console.message(error);
    return kUsage;
  }
  Session session(*target, console);
  // The sensor's tables: the coefficient file carries both, and W points
  // need the stored Kw(Us).
  if (console.errTerminal) console.err << "чтение таблиц датчика..." << std::flush;
  const int read = session.read(TQVZ2::Read::Everything);
  if (console.errTerminal) console.err << "\r\033[K" << std::flush;
  if (read != kDone) return read;
  const device::MeasurementRecord rec = session.record();
  if (rec.sensorKind() != 1) {
    console.message("каналы S и W есть только у датчика зазора и виброперемещения (тип 1)");
    return kUsage;
  }
  TQVZ2 &dev = session.device();
  std::vector<Taken> taken;
  const auto pointsPath = args.value("points");
  const int rc = pointsPath ? pointsFromFile(session, ch, *pointsPath, console, taken)
                            : pointsByPrompt(session, ch, console, taken);
  if (rc != kDone) return rc;
  if (taken.empty()) {
    console.message("ни одной точки: таблица не построена, файл не записан");
    return kUsage;
  }

  const std::string path = coefficientPath(args.value("cf"), rec.config.sensorNumber);
  if (dev.writeTableFile(path) != RK_OK) {
    console.message(dev.snapshot().commandError);
    return kFailed;
  }
  uint32_t length = 0;
  uint16_t checksum = 0;
  RK_CountFileCS(path.c_str(), &length, &checksum);
  bool sent = false;
  if (args.has("send")) {
    uint32_t r = RK_OK;
    {
      TransferProgress progress(console, session.record().port);
      r = dev.sendFile(device::kTableFileName, path);
    }
    if (r != RK_OK) return session.fail("table.bin не отправлен", r);
    sent = true;
    const device::MeasurementRecord now = session.record();
    uint32_t deviceLength = 0;
    uint16_t deviceSum = 0;
    r = RK_ReceiveFileCS(static_cast<uint32_t>(now.port), now.address, device::kTableFileName,
                         &deviceLength, &deviceSum);
    if (r != RK_OK) return session.fail("контрольная сумма table.bin не получена", r);
    if (deviceLength != length || deviceSum != checksum) {
      console.message("table.bin в датчике не совпадает с " + path);
      return kFailed;
    }
  }
  // Tables in the sensor: the calibration's record and its certificate.
  std::string record;
  int result = kDone;
  if (sent) {
    if (const records::WriteResult w = writeRecord(dev, ch, rec, path, checksum, length, record);
        !w) {
      console.message(w.error);
      record.clear();
      result = kFailed;
    } else if (const std::string e = makeCertificate(record); !e.empty()) {
      console.message(e);
      result = kFailed;
    }
  }
  writeResult(console, args.has("json"), ch, taken, dev.calibration(), path, sent, checksum, length,
              record);
  return result;
}

}  // namespace cli

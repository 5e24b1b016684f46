// qvzctl info: what the sensor is, how it is reached, every setting by name
// and unit, and one set of live values with their states.
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/fields.h"
#include "cli/json.h"
#include "cli/session.h"
#include "device/format.h"

namespace cli {

namespace {

// The kinds 1-3 of sensorKind; any other value is shown as unrecognised rather than rejected.
std::string_view kindText(int kind) {
  switch (kind) {
    case 1:
      return "зазор и виброперемещение (S, W)";
    case 2:
      return "трехкомпонентный (Z, X, Y)";
    case 3:
      return "трехкомпонентный, тестовый сигнал включен";
    default:
      return "не распознан";
  }
}

// A live value: its name in the record, its label and unit by kind.
struct Live {
  std::string_view name;
  float device::InputBlock::*value;
  float device::InputBlock::*status;  // null: no status
};

// Index order is the channel index that liveLabel and liveUnit take: 0 is S or Z, 1 is W or X, 2
// is Y.
constexpr Live kLive[] = {
    {"valueSZ", &device::InputBlock::valueSZ, &device::InputBlock::statusSZ},
    {"valueWX", &device::InputBlock::valueWX, &device::InputBlock::statusWX},
    {"valueY", &device::InputBlock::valueY, &device::InputBlock::statusY},
};

// `i` must be 0-2. Kind 1 names the third channel with an empty label; every other kind, an
// unrecognised one included, uses the axis names.
std::string_view liveLabel(int i, int kind) {
  static constexpr std::string_view gap[] = {"S", "W", ""};
  static constexpr std::string_view axes[] = {"Z", "X", "Y"};
  return kind == 1 ? gap[i] : axes[i];
}
// Kind 1: gap in mm, displacement in мкм; any other kind gives all three channels in mm/s.
std::string_view liveUnit(int i, int kind) {
  if (kind != 1) return "мм/с";
  return i == 0 ? "мм" : "мкм";
}

void writeJson(std::ostream &out, const Target &t, const device::MeasurementRecord &rec) {
  const int kind = rec.sensorKind();
  Json j;
  j.beginObject();
  j.member("com", t.com)
      .member("device", t.device)
      .member("baud", valueOf(*findField("speed"), rec).integer);
  j.member("address", int{rec.address}).member("id", rec.idStr);
  j.member("type", kind).member("number", rec.config.sensorNumber);
  j.member("firmware", firmwareText(rec.ident));
  j.key("settings").beginObject();
  for (const Field &f : allFields()) {
    j.key(f.name);
    // ks2 and kw2 stay in the settings as null for kinds other than 1, so every kind gives the
    // same set of keys.
    if ((f.name == "ks2" || f.name == "kw2") && kind != 1) {
      j.null();
      continue;
    }
    const FieldValue v = valueOf(f, rec);
    if (v.whole) {
      j.value(v.integer);
    } else {
      j.value(v.number);
    }
  }
  j.endObject();
  j.key("live").beginObject();
  // All three channels are written whatever the kind, unlike the text form; all the values come
  // first, then all the statuses.
  for (const Live &l : kLive) {
    j.member(l.name, rec.inputs.*l.value);
  }
  for (const Live &l : kLive) {
    const float status = rec.inputs.*l.status;
    // Drops the five letters of "value": "valueSZ" becomes "statusSZ", and its text is under
    // "statusSZText".
    const std::string name = "status" + std::string(l.name.substr(5));
    j.member(name, status).member(name + "Text", device::formatStatus(status));
  }
  j.member("auxS", rec.inputs.auxS).member("auxAlarm", rec.inputs.auxAlarm);
  j.member("auxW", rec.inputs.auxW);
  j.member("voltageUs", rec.inputs.voltageUs).member("voltageUw", rec.inputs.voltageUw);
  j.endObject();
  j.key("statistics").beginObject();
  j.member("goodReplies", rec.stats.GoodReplies).member("badAttempts", rec.stats.BadAttempts);
  j.member("failedExchanges", rec.stats.FailedExchanges);
  j.endObject();
  j.endObject();
  out << j.str() << std::flush;
}

// Width in characters: UTF-8 continuation bytes take no column.
size_t columnsOf(std::string_view text) {
  size_t columns = 0;
  for (const char c : text)
    columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Never truncates: text as wide as `width` or wider passes through unchanged.
std::string padded(std::string_view text, size_t width) {
  std::string out(text);
  if (const size_t columns = columnsOf(text); columns < width) out.append(width - columns, ' ');
  return out;
}

std::string rightAligned(std::string_view text, size_t width) {
  const size_t columns = columnsOf(text);
  return std::string(columns < width ? width - columns : 0, ' ') + std::string(text);
}

void writeText(std::ostream &out, const Target &t, const device::MeasurementRecord &rec) {
  const int kind = rec.sensorKind();
  out << "Датчик: тип " << kind << ", " << kindText(kind) << "; номер " << rec.config.sensorNumber
      << "; версия " << firmwareText(rec.ident) << "\n";
  out << "Связь: " << t.describe() << "; IdStr=\"" << rec.idStr << "\"\n";
  out << "Обмен: ответов " << rec.stats.GoodReplies << ", ошибок " << rec.stats.BadAttempts
      << "\n\nНастройки:\n";
  for (const Field &f : allFields()) {
    if ((f.name == "ks2" || f.name == "kw2") && kind != 1) continue;
    // The unit is added only when unitOf gives one, e.g. "0.6 мм"; the value and unit share one
    // 16-column cell.
    std::string value = valueOf(f, rec).text();
    if (const std::string_view unit = unitOf(f, kind); !unit.empty()) {
      value += " ";
      value += unit;
    }
    out << "  " << padded(f.name, 20) << padded(value, 16) << meaningOf(f, kind) << "\n";
  }
  out << "\nПоказания:\n";
  for (int i = 0; i < 3; ++i) {
    if (kind == 1 && i == 2) continue;  // channel Y is a three-component sensor's
    const Live &l = kLive[i];
    // The gap sensor's W reading is given 0 as the last argument and every other channel 2; the
    // width of 8 is the one the aux values below are aligned to.
    const std::string value =
        device::formatFixed(rec.inputs.*l.value, 8, kind == 1 && i == 1 ? 0 : 2) + " " +
        std::string(liveUnit(i, kind));
    out << "  " << padded(liveLabel(i, kind), 6) << padded(value, 16)
        << device::formatStatus(rec.inputs.*l.status) << "\n";
  }
  // Right-aligned in the column of the values above.
  const auto aux = [](float v) { return rightAligned(device::formatValueOrOff(v), 8); };
  out << "  " << padded("Пр.S", 6) << aux(rec.inputs.auxS) << "\n";
  out << "  " << padded("Авар", 6) << aux(rec.inputs.auxAlarm) << "\n";
  out << "  " << padded("Пр.W", 6) << aux(rec.inputs.auxW) << "\n";
  // Us is given 3 as the last argument and Uw 4.
  out << "  " << padded("Us", 6) << device::formatFixed(rec.inputs.voltageUs, 8, 3) << " В\n";
  out << "  " << padded("Uw", 6) << device::formatFixed(rec.inputs.voltageUw, 8, 4) << " В\n";
  out << std::flush;
}

}  // namespace

int runInfo(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (!args.operands.empty()) {
    console.message("info не принимает аргументов");
    return kUsage;
  }
  std::string error;
  const auto target = resolveTarget(args, error);
  if (!target) {
    console.message(error);
    return kUsage;
  }
  Session session(*target, console);
  if (const int rc = session.read(device::TQVZ2::Read::Configuration); rc != kDone) return rc;
  // The record from this one configuration read feeds both writers, for the settings and for the
  // live values alike.
  const device::MeasurementRecord rec = session.record();
  if (args.has("json")) {
    writeJson(console.out, *target, rec);
  } else {
    writeText(console.out, *target, rec);
  }
  return kDone;
}

}  // namespace cli

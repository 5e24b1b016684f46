/*
 * Describes each configuration field qvzctl can read or set. A constant table gives each field its
 * name, optional alias, write path, parsing rule, bounds and ConfigBlock member. findField looks
 * up a name, valueOf reads the field from a measurement record, and unitOf and meaningOf give its
 * unit and dialog label by sensor kind. readValue parses user text through the dialogs' field
 * exchange as if it had been typed into a control, so the command line accepts and rejects what
 * the dialogs do.
 */
#include "cli/fields.h"

#include <array>
#include <charconv>

#include "cli/json.h"
#include "device/speed_table.h"
#include "dialogs/field_bounds.h"
#include "dialogs/field_exchange.h"

namespace cli {

namespace {

using device::ConfigBlock;
namespace b = dialogs::bounds;

// A float checked against the dialog bounds r; lo and hi are stored in the Field so readValue can
// pass them to the exchange.
constexpr Field ranged(std::string_view name, Writer w, b::Range r, float ConfigBlock::*m) {
  return {name, {}, w, Rule::FloatRange, r.lo, r.hi, m};
}
// No range: lo and hi are 0, and only the rule decides how text is read.
constexpr Field plain(std::string_view name, Writer w, Rule rule, float ConfigBlock::*m) {
  return {name, {}, w, rule, 0, 0, m};
}

// The one-letter writers keep the table readable: S for setpoints, A for additional settings, R
// for fields not written.
constexpr Writer S = Writer::Setpoints;
constexpr Writer A = Writer::Additional;
constexpr Writer R = Writer::None;

// allFields returns fields in this order. Fields without a member pointer (address, speed, number,
// channelFlags, ks2, kw2) are read by name in valueOf, so renaming one means changing valueOf as
// well.
constexpr std::array kFields{
    Field{"address", {}, Writer::Exchange, Rule::Address},
    Field{"speed", "baud", Writer::Exchange, Rule::Speed},
    plain("refZ", R, Rule::ReadOnly, &ConfigBlock::refZ),
    plain("coefZ", R, Rule::ReadOnly, &ConfigBlock::coefZ),
    plain("refX", R, Rule::ReadOnly, &ConfigBlock::refX),
    plain("coefX", R, Rule::ReadOnly, &ConfigBlock::coefX),
    plain("refY", R, Rule::ReadOnly, &ConfigBlock::refY),
    plain("coefY", R, Rule::ReadOnly, &ConfigBlock::coefY),
    Field{"number", "sensorNumber", Writer::Number, Rule::Number},
    ranged("warn1", S, b::kSetpoint, &ConfigBlock::warn1),
    ranged("alarm1", S, b::kSetpoint, &ConfigBlock::alarm1),
    ranged("warn2", S, b::kSetpoint, &ConfigBlock::warn2),
    ranged("alarm2", S, b::kSetpoint, &ConfigBlock::alarm2),
    ranged("warn3", S, b::kSetpoint, &ConfigBlock::warn3),
    ranged("alarm3", S, b::kSetpoint, &ConfigBlock::alarm3),
    Field{"channelFlags", {}, Writer::ChannelFlags, Rule::Flags},
    ranged("alarmSamples", S, b::kAlarmSamples, &ConfigBlock::alarmSamples),
    plain("minValue", S, Rule::Float, &ConfigBlock::minValue),
    plain("maxValue", S, Rule::Float, &ConfigBlock::maxValue),
    plain("dacMode1", S, Rule::Mode, &ConfigBlock::dacMode1),
    plain("dacMode2", S, Rule::Mode, &ConfigBlock::dacMode2),
    plain("dac1Gain", R, Rule::ReadOnly, &ConfigBlock::dac1Gain),
    plain("dac1Offset", R, Rule::ReadOnly, &ConfigBlock::dac1Offset),
    plain("dac1OutMin", R, Rule::ReadOnly, &ConfigBlock::dac1OutMin),
    plain("dac1OutMax", R, Rule::ReadOnly, &ConfigBlock::dac1OutMax),
    plain("dac2Gain", R, Rule::ReadOnly, &ConfigBlock::dac2Gain),
    plain("dac2Offset", R, Rule::ReadOnly, &ConfigBlock::dac2Offset),
    plain("dac2OutMin", R, Rule::ReadOnly, &ConfigBlock::dac2OutMin),
    plain("dac2OutMax", R, Rule::ReadOnly, &ConfigBlock::dac2OutMax),
    ranged("fullScaleValue", S, b::kFullScale, &ConfigBlock::fullScaleValue),
    plain("testValue1", R, Rule::ReadOnly, &ConfigBlock::testValue1),
    plain("testValue2", R, Rule::ReadOnly, &ConfigBlock::testValue2),
    plain("testValue3", R, Rule::ReadOnly, &ConfigBlock::testValue3),
    ranged("averagingSamples", S, b::kAveragingSamples, &ConfigBlock::averagingSamples),
    ranged("adcMinVoltage", A, b::kAdcVoltage, &ConfigBlock::adcMinVoltage),
    ranged("adcMaxVoltage", A, b::kAdcVoltage, &ConfigBlock::adcMaxVoltage),
    ranged("adcOverloadDelay", A, b::kAdcOverloadDelay, &ConfigBlock::adcOverloadDelay),
    ranged("maxRmsStep", A, b::kMaxRmsStep, &ConfigBlock::maxRmsStep),
    ranged("maxSpectrumLine", A, b::kMaxSpectrumLine, &ConfigBlock::maxSpectrumLine),
    ranged("startFrequencyIndex", A, b::kStartFrequencyIndex, &ConfigBlock::startFrequencyIndex),
    Field{"ks2", {}, R, Rule::ReadOnly},
    Field{"kw2", {}, R, Rule::ReadOnly},
};

// One value as a dialog's control, for the field exchange.
class OneField final : public dialogs::FieldAccess {
 public:
  // The text stands in for what the user typed. The control id is ignored because only one value
  // is exchanged.
  explicit OneField(std::string_view text) : text_(text) {}
  std::string text(int) const override { return text_; }
  // Writing back is ignored; the value is only taken from the text.
  void setText(int, const std::string &) override {}
  // A list's row as the user would have picked it: the whole number typed,
  // -1 (no row) when there is none.
  int selectedRow(int) const override {
    const auto n = dialogs::scanWhole(text_);
    // Text that is not a whole number, or a number above 1000, gives -1 as if no row were picked;
    // for example, "2" selects row 2 and "1001" selects none.
    return n && *n <= 1000u ? static_cast<int>(*n) : -1;
  }
  void selectRow(int, int) override {}

 private:
  std::string text_;
};

// Address, baud, sensor number and flags are whole, so text() prints them without a fraction.
FieldValue whole(int64_t v) {
  return {.whole = true, .integer = v};
}
FieldValue real(float v) {
  return {.whole = false, .number = v};
}

// Kinds 2 and 3 get axis units and labels; every other kind gets gap labels.
bool threeAxis(int kind) {
  return kind == 2 || kind == 3;
}

}  // namespace

std::span<const Field> allFields() {
  return kFields;
}

const Field *findField(std::string_view name) {
  for (const Field &f : kFields) {
    if (f.name == name || (!f.alias.empty() && f.alias == name)) return &f;
  }
  return nullptr;
}

std::string FieldValue::text() const {
  return whole ? std::to_string(integer) : shortestText(number);
}

FieldValue valueOf(const Field &f, const device::MeasurementRecord &rec) {
  // A field with a member pointer is read straight from the record's config block as a float.
  if (f.member) return real(rec.config.*f.member);
  if (f.name == "address") return whole(rec.address);
  if (f.name == "speed") {
    uint32_t baud = 0;
    // The baud rate is parsed from the speed text; text that does not start with digits leaves it
    // at 0.
    std::from_chars(rec.speedText.data(), rec.speedText.data() + rec.speedText.size(), baud);
    return whole(baud);
  }
  if (f.name == "number") return whole(rec.config.sensorNumber);
  if (f.name == "channelFlags") return whole(rec.config.channelFlags);
  if (f.name == "ks2") return real(rec.tables.tableTail.ks2);
  // Every other name falls through to kw2, so a new memberless field needs its own branch above
  // this line.
  return real(rec.tables.tableTail.kw2);  // kw2
}

std::string_view unitOf(const Field &f, int kind) {
  const std::string_view n = f.name;
  const bool axes = threeAxis(kind);
  if (n == "speed") return "бит/с";
  if (n.starts_with("ref") || n == "maxRmsStep") return "мм/с";
  // Tested before the warn prefix below; for example, warn2 on kind 1 gives мкм while warn1 gives
  // мм, and both give мм/с on kinds 2 and 3.
  if (n == "warn2" || n == "alarm2") return axes ? "мм/с" : "мкм";
  // alarm2 has already returned, so alarm1 and alarm3 are named here and the warn prefix covers
  // warn1 and warn3.
  if (n.starts_with("warn") || n.starts_with("alarm1") || n.starts_with("alarm3") ||
      n == "minValue" || n == "maxValue" || n == "fullScaleValue")
    return axes ? "мм/с" : "мм";
  if (n.starts_with("testValue")) return axes ? "мм/с" : "мм";
  if (n.ends_with("OutMin") || n.ends_with("OutMax")) return "мА";
  if (n == "adcMinVoltage" || n == "adcMaxVoltage") return "x10 мВ";
  if (n == "adcOverloadDelay") return "мс";
  // Fields with no unit, such as address or the coefficients, give an empty string.
  return "";
}

std::string meaningOf(const Field &f, int kind) {
  const std::string_view n = f.name;
  const bool axes = threeAxis(kind);
  // The setpoint labels of the setpoints dialog, by sensor kind.
  struct Setpoint {
    std::string_view name, gap, axis;
  };
  static constexpr Setpoint kSetpoints[] = {
      {"warn1", "Предупредительная уставка \"зазор\" min", "Предупредительная уставка канала Z"},
      {"alarm1", "Аварийная уставка \"зазор\" min", "Аварийная уставка канала Z"},
      {"warn2", "Предупредительная уставка \"перемещение\"", "Предупредительная уставка канала X"},
      {"alarm2", "Аварийная уставка \"перемещение\"", "Аварийная уставка канала X"},
      {"warn3", "Предупредительная уставка \"зазор\" max", "Предупредительная уставка канала Y"},
      {"alarm3", "Аварийная уставка \"зазор\" max", "Аварийная уставка канала Y"},
  };
  for (const Setpoint &s : kSetpoints) {
    if (s.name == n) return std::string(axes ? s.axis : s.gap);
  }
  struct Meaning {
    std::string_view name, text;
  };
  static constexpr Meaning kMeanings[] = {
      {"address", "Modbus-адрес"},
      {"speed", "Скорость обмена"},
      {"refZ", "Эталонная виброскорость оси Z"},
      {"coefZ", "Коэффициент тарировки оси Z"},
      {"refX", "Эталонная виброскорость оси X"},
      {"coefX", "Коэффициент тарировки оси X"},
      {"refY", "Эталонная виброскорость оси Y"},
      {"coefY", "Коэффициент тарировки оси Y"},
      {"number", "Номер датчика"},
      {"channelFlags", "Каналы в работе: бит 0 W/X, бит 1 Y, бит 2 S/Z"},
      {"alarmSamples", "Кол-во отсчетов для формирования аварии"},
      {"minValue", "Минимально возможное значение"},
      {"maxValue", "Максимально возможное значение"},
      {"dacMode1", "Режим работы ЦАП, канал 1: 0 4-20 мА, 1 0-20 мА, 2 0-24 мА"},
      {"dacMode2", "Режим работы ЦАП, канал 2: 0 4-20 мА, 1 0-20 мА, 2 0-24 мА"},
      {"dac1Gain", "Коэффициент ЦАП, канал 1"},
      {"dac1Offset", "Смещение ЦАП, канал 1"},
      {"dac1OutMin", "Минимальный ток ЦАП, канал 1"},
      {"dac1OutMax", "Максимальный ток ЦАП, канал 1"},
      {"dac2Gain", "Коэффициент ЦАП, канал 2"},
      {"dac2Offset", "Смещение ЦАП, канал 2"},
      {"dac2OutMin", "Минимальный ток ЦАП, канал 2"},
      {"dac2OutMax", "Максимальный ток ЦАП, канал 2"},
      {"fullScaleValue", "Измеренная величина, соотв. максим. току"},
      {"testValue1", "Тестовое значение 1"},
      {"testValue2", "Тестовое значение 2"},
      {"testValue3", "Тестовое значение 3"},
      {"averagingSamples", "Количество отсчетов для усреднения"},
      {"adcMinVoltage", "Мин. значение напряжения АЦП"},
      {"adcMaxVoltage", "Макс. значение напряжения АЦП"},
      {"adcOverloadDelay", "Задержка после перегрузки АЦП"},
      {"maxRmsStep", "Макс. изм. СКЗ виброск. за цикл измерения"},
      {"maxSpectrumLine", "Максимальное значение линии спектра"},
      {"startFrequencyIndex", "Начальный индекс частоты"},
      {"ks2", "Коэффициент Ks2"},
      {"kw2", "Коэффициент Kw2"},
  };
  for (const Meaning &m : kMeanings) {
    if (m.name == n) return std::string(m.text);
  }
  // A name in neither table gets an empty meaning.
  return {};
}

std::optional<FieldValue> readValue(const Field &f, std::string_view text, std::string &message) {
  OneField control(text);
  dialogs::FieldExchange fx(control, dialogs::Direction::FromControls);
  // There is a single control, so any id works; 0 is used throughout.
  constexpr int kId = 0;
  FieldValue v;
  switch (f.rule) {
    case Rule::Float: {
      float x = 0;
      fx.field(kId, x);
      v = real(x);
      break;
    }
    case Rule::FloatRange: {
      float x = 0;
      fx.field(kId, x, f.lo, f.hi);
      v = real(x);
      break;
    }
    case Rule::Mode: {
      // Starts at -1, the value selectedRow gives for text that selects no row.
      int row = -1;
      fx.list(kId, row, 0, b::kLastDacMode);
      // The config block keeps the mode as a float, so the row is stored as a real value.
      v = real(static_cast<float>(row));
      break;
    }
    case Rule::Flags: {
      constexpr int kAllChannels = 7;
      int flags = -1;
      // Flags are one row from 0 to 7 covering the three channel bits; all bits set gives 7.
      fx.list(kId, flags, 0, kAllChannels);
      v = whole(flags);
      break;
    }
    case Rule::Number: {
      uint32_t n = 0;
      fx.field(kId, n);
      v = whole(static_cast<int32_t>(n));  // the sensor keeps it signed
      break;
    }
    case Rule::Address: {
      uint8_t a = 0;
      fx.field(kId, a, b::kMinAddress, b::kMaxAddress);
      v = whole(a);
      break;
    }
    case Rule::Speed: {
      // Speed bypasses the exchange. Only a baud rate from the speed table is accepted, and the
      // message lists every rate in the table; for example, 1234 is refused.
      const auto n = dialogs::scanWhole(text);
      if (!n || device::speedRowOf(*n) < 0) {
        message = "выберите одну из скоростей:";
        for (int i = 0; i < device::kSpeedRows; ++i)
          message += " " + std::to_string(device::speedTable[i].baud);
        return std::nullopt;
      }
      // Returned at once, because the exchange never ran and has no failure to check.
      return whole(*n);
    }
    case Rule::ReadOnly:
      // Fields that the command line cannot write, such as the DAC gains, refuse any text.
      message = "поле только для чтения";
      return std::nullopt;
  }
  // Every exchanged case ends here; when the parse or a bound check failed, the exchange's message
  // is returned instead of v.
  if (fx.failure()) {
    message = fx.failure()->message;
    return std::nullopt;
  }
  return v;
}

}  // namespace cli

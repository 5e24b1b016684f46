// The sensor's settings by name: every field of the configuration block
// under its name in the register map, the link's address and speed, and the
// gains of a gap and vibration sensor's tables. For each: its unit and
// meaning by sensor kind, how it is read from the device's record, and which
// dialog's rules and which device command change it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/record.h"

namespace cli {

// The device command that writes a field, as the dialog that edits it does.
enum class Writer {
  None,          // read only
  Setpoints,     // writeSetpoints, the setpoints dialog's thirteen values
  Additional,    // writeAdditional, a three-component sensor's six settings
  Number,        // writeSensorNumber
  ChannelFlags,  // writeChannelFlags, the main window's channel boxes
  Exchange,      // changeExchange, speed and address together
};

// How a typed value is read and checked.
enum class Rule {
  Float,       // a number, unbounded
  FloatRange,  // a number within `range`
  Mode,        // a current-output mode, whole number 0-2
  Number,      // the sensor number, whole number modulo 2^32
  Address,     // Modbus address 0-247
  Speed,       // one of the speeds of speedTable
  Flags,       // channel flags, whole number 0-7
  ReadOnly,
};

struct Field {
  std::string_view name;
  std::string_view alias;  // another name that is accepted, or empty
  Writer writer;
  Rule rule;
  float lo = 0, hi = 0;                          // bounds of FloatRange
  float device::ConfigBlock::*member = nullptr;  // a float of the configuration block
};

// Every field, in register order.
std::span<const Field> allFields();

// The field of a name or alias; null when none.
const Field *findField(std::string_view name);

// A field's value: whole numbers (number, channel flags, address, speed)
// stay whole.
struct FieldValue {
  bool whole = false;
  int64_t integer = 0;
  float number = 0;

  std::string text() const;  // "0.6", "1234"
  bool operator==(const FieldValue &o) const {
    return whole == o.whole && (whole ? integer == o.integer : number == o.number);
  }
};

// The field's value in a record read with its configuration (and, for ks2
// and kw2, its table tail).
FieldValue valueOf(const Field &f, const device::MeasurementRecord &rec);

// Unit and meaning of a field for a sensor kind (1 gap and vibration, 2 and
// 3 three-component): "мм", "предупредительная уставка «зазор» min".
std::string_view unitOf(const Field &f, int kind);
std::string meaningOf(const Field &f, int kind);

// Reads `text` as the field's dialog reads it and checks it against the same
// bounds: the value, or the dialog's message for it in `message`.
std::optional<FieldValue> readValue(const Field &f, std::string_view text, std::string &message);

}  // namespace cli

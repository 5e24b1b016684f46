// qvzctl get NAME... and qvzctl set NAME=VALUE...: the sensor's settings by
// their names in the register map. A set checks every value against the
// bounds of the dialog that edits it before anything is written, writes them
// the way that dialog's command does (function 16, commit), reads the
// configuration back and compares.
#include <map>
#include <ostream>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/fields.h"
#include "cli/json.h"
#include "cli/session.h"
#include "device/speed_table.h"
#include "link/rk.h"

namespace cli {

namespace {

using device::TQVZ2;

// An empty result means resolveTarget refused the options; its error is already printed, and
// callers return kUsage.
std::optional<Target> targetOf(const Args &args, Console &console) {
  std::string error;
  auto target = resolveTarget(args, error);
  if (!target) console.message(error);
  return target;
}

// With json, one object keyed by field name, holding an integer or a number as FieldValue::whole
// chooses; otherwise one name=value line per field, in the order given.
void writeValues(Console &console, bool json,
                 const std::vector<std::pair<const Field *, FieldValue>> &values) {
  if (json) {
    Json j;
    j.beginObject();
    for (const auto &[f, v] : values) {
      j.key(f->name);
      if (v.whole) {
        j.value(v.integer);
      } else {
        j.value(v.number);
      }
    }
    j.endObject();
    console.out << j.str();
  } else {
    // name=value lines: a shell reads them with eval.
    for (const auto &[f, v] : values)
      console.out << f->name << "=" << v.text() << "\n";
  }
  console.out << std::flush;
}

// One checked NAME=VALUE of a set; field is the register-map entry findField returned.
struct Assignment {
  const Field *field;
  FieldValue value;
};

// The setpoints dialog's thirteen values as the sensor holds them, with the
// assignments in their place.
device::Setpoints setpointsWith(const device::ConfigBlock &c, const std::vector<Assignment> &set) {
  // A copy of the block as read, so every value not assigned goes out unchanged.
  device::ConfigBlock n = c;
  // The modes go out as the dialog's list rows.
  n.dacMode1 = static_cast<float>(static_cast<int>(c.dacMode1));
  n.dacMode2 = static_cast<float>(static_cast<int>(c.dacMode2));
  // Only Setpoints fields are applied, through the member pointer each Field carries; runSet
  // refuses duplicates, so each member is set at most once.
  for (const Assignment &a : set) {
    if (a.field->writer == Writer::Setpoints) n.*a.field->member = a.value.number;
  }
  // This order is the order of the Setpoints members.
  return {n.warn1,    n.alarm1,       n.warn2,           n.alarm2,   n.warn3,
          n.alarm3,   n.alarmSamples, n.minValue,        n.maxValue, n.fullScaleValue,
          n.dacMode1, n.dacMode2,     n.averagingSamples};
}

// The same as setpointsWith for the six additional settings, with no conversion of modes.
device::AdditionalSettings additionalWith(const device::ConfigBlock &c,
                                          const std::vector<Assignment> &set) {
  device::ConfigBlock n = c;
  for (const Assignment &a : set) {
    if (a.field->writer == Writer::Additional) n.*a.field->member = a.value.number;
  }
  return {n.adcMinVoltage, n.adcMaxVoltage,   n.adcOverloadDelay,
          n.maxRmsStep,    n.maxSpectrumLine, n.startFrequencyIndex};
}

// Lets runSet skip every write group that no assignment belongs to.
bool uses(const std::vector<Assignment> &set, Writer w) {
  for (const Assignment &a : set) {
    if (a.field->writer == w) return true;
  }
  return false;
}

// Returns a pointer into set, or null; runSet stops growing set before it writes, so the pointers
// it uses stay valid.
const Assignment *find(const std::vector<Assignment> &set, std::string_view name) {
  for (const Assignment &a : set) {
    if (a.field->name == name) return &a;
  }
  return nullptr;
}

}  // namespace

// Every name is checked before the target is resolved, so an unknown field costs no traffic on the
// line.
int runGet(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.operands.empty()) {
    console.message("укажите поля: qvzctl get warn1 alarm1 ... (список полей: qvzctl info)");
    return kUsage;
  }
  std::vector<const Field *> wanted;
  for (const std::string &name : args.operands) {
    const Field *f = findField(name);
    if (!f) {
      console.message("нет поля " + name + " (список полей: qvzctl info)");
      return kUsage;
    }
    wanted.push_back(f);
  }
  const auto target = targetOf(args, console);
  if (!target) return kUsage;
  Session session(*target, console);
  if (const int rc = session.read(TQVZ2::Read::Configuration); rc != kDone) return rc;
  const device::MeasurementRecord rec = session.record();
  std::vector<std::pair<const Field *, FieldValue>> values;
  for (const Field *f : wanted) {
    // ks2 and kw2 exist only for kind 1, which is known only after the read; one such field fails
    // the whole command and prints no values.
    if ((f->name == "ks2" || f->name == "kw2") && rec.sensorKind() != 1) {
      console.message(std::string(f->name) + " есть только у датчика зазора и виброперемещения");
      return kUsage;
    }
    values.emplace_back(f, valueOf(*f, rec));
  }
  writeValues(console, args.has("json"), values);
  return kDone;
}

int runSet(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.operands.empty()) {
    console.message("укажите значения: qvzctl set warn1=0.5 alarm1=0.3 ...");
    return kUsage;
  }
  // Every value is read and checked before the sensor is touched.
  std::vector<Assignment> set;
  // Bad values are collected so that all of them are reported in one run; malformed operands,
  // unknown or read-only fields and duplicates stop at the first.
  bool refused = false;
  for (const std::string &op : args.operands) {
    const auto eq = op.find('=');
    if (eq == std::string::npos) {
      console.message("\"" + op + "\": ожидается ИМЯ=ЗНАЧЕНИЕ");
      return kUsage;
    }
    const std::string name = op.substr(0, eq);
    const Field *f = findField(name);
    if (!f) {
      console.message("нет поля " + name + " (список полей: qvzctl info)");
      return kUsage;
    }
    if (f->writer == Writer::None) {
      console.message(std::string(f->name) + " только для чтения");
      return kUsage;
    }
    if (find(set, f->name)) {
      console.message(std::string(f->name) + " задано дважды");
      return kUsage;
    }
    std::string message;
    const auto value = readValue(*f, op.substr(eq + 1), message);
    if (!value) {
      console.message(std::string(f->name) + "=" + op.substr(eq + 1) + " не принято: " + message);
      refused = true;
      continue;
    }
    set.push_back({f, *value});
  }
  // Nothing has been opened yet, so a refused value leaves the sensor untouched.
  if (refused) return kOutOfBounds;

  const auto target = targetOf(args, console);
  if (!target) return kUsage;
  Session session(*target, console);
  // The configuration is read first because the setpoint and additional writes carry whole blocks
  // whose unassigned values come from before.config.
  if (const int rc = session.read(TQVZ2::Read::Configuration); rc != kDone) return rc;
  TQVZ2 &dev = session.device();
  const device::MeasurementRecord before = session.record();
  const int kind = before.sensorKind();
  // Checked before any write, so a refusal never leaves a partial write behind.
  if (uses(set, Writer::Additional) && kind != 2) {
    console.message("дополнительные настройки есть только у трехкомпонентного датчика (тип 2)");
    return kUsage;
  }

  // The writes, each as its dialog's command; the exchange last, since it
  // moves the link.
  const auto step = [&](Writer w, const char *what, auto &&command) -> int {
    // Groups without assignments count as done; a failed command is reported by session.fail, and
    // its exit code stops the chain.
    if (!uses(set, w)) return kDone;
    const uint32_t r = command();
    return r == RK_OK ? kDone : session.fail(what, r);
  };
  // Setpoints, additional settings, number, then channel flags; each runs only after the one
  // before it gave kDone, so a failure leaves later groups unwritten.
  int rc = step(Writer::Setpoints, "уставки не записаны",
                [&] { return dev.writeSetpoints(setpointsWith(before.config, set)); });
  if (rc == kDone)
    rc = step(Writer::Additional, "дополнительные настройки не записаны",
              [&] { return dev.writeAdditional(additionalWith(before.config, set)); });
  if (rc == kDone)
    rc = step(Writer::Number, "номер не записан", [&] {
      return dev.writeSensorNumber(static_cast<int32_t>(find(set, "number")->value.integer));
    });
  if (rc == kDone)
    rc = step(Writer::ChannelFlags, "каналы не записаны", [&] {
      // The flags are set in the model first, and writeChannelFlags then sends what the model
      // holds.
      dev.setChannelFlags(static_cast<uint32_t>(find(set, "channelFlags")->value.integer));
      return dev.writeChannelFlags();
    });
  if (rc != kDone) return rc;
  if (uses(set, Writer::Exchange)) {
    const Assignment *speed = find(set, "speed");
    const Assignment *address = find(set, "address");
    // Without speed= the current row is kept; if the sensor runs at a speed not in speedTable, row
    // is -1, and an address= alone is refused with a request for speed= as well.
    const int row =
        speed ? device::speedRowOf(static_cast<uint32_t>(speed->value.integer)) : before.speedIndex;
    if (row < 0) {
      console.message("скорость линии " + before.speedText +
                      " бит/с не из списка датчика: задайте и speed=");
      return kOutOfBounds;
    }
    // Without address= the current address is kept.
    const uint8_t newAddress =
        address ? static_cast<uint8_t>(address->value.integer) : before.address;
    rc = step(Writer::Exchange, "параметры обмена не записаны",
              [&] { return dev.changeExchange(row, newAddress); });
    if (rc != kDone) return rc;
  }

  // Read back, at the new speed and address if they changed.
  const device::MeasurementRecord afterOpen = session.record();
  // The snapshot after the exchange shows whether the link reopened; a negative port ends the
  // check with the result of that open.
  if (afterOpen.port < 0)
    return session.fail("порт не открыт после смены параметров", afterOpen.lastResult);
  const uint32_t r = dev.read(TQVZ2::Read::Configuration);
  if (r != RK_OK) return session.fail("проверка чтением не удалась", r);
  const device::MeasurementRecord after = session.record();
  std::vector<std::pair<const Field *, FieldValue>> verified;
  int result = kDone;
  // Every assignment is compared with its read-back value and every mismatch is reported; the
  // result becomes kFailed, but the values read are still printed.
  for (const Assignment &a : set) {
    const FieldValue got = valueOf(*a.field, after);
    if (!(got == a.value)) {
      console.message(std::string(a.field->name) + ": записано " + a.value.text() + ", прочитано " +
                      got.text());
      result = kFailed;
    }
    verified.emplace_back(a.field, got);
  }
  if (uses(set, Writer::Exchange)) {
    // The new target is built from the read-back address and speed, so the message shows what the
    // sensor reports rather than what was asked.
    Target moved = *target;
    moved.link.address = after.address;
    moved.baud = static_cast<uint32_t>(valueOf(*findField("speed"), after).integer);
    // With an INI file the message names the file; without one it prints the options that reach
    // the sensor next time.
    if (!target->iniPath.empty()) {
      console.message("датчик теперь: " + moved.describe() + "; IdStr и DeviceId в " +
                      target->iniPath + " обновлены");
    } else {
      console.message("датчик теперь: " + moved.describe() + " (--port COM" +
                      std::to_string(moved.com) + " --baud " + std::to_string(moved.baud) +
                      " --address " + std::to_string(moved.link.address) + ")");
    }
  }
  // The printed values are the ones read back, not the ones requested.
  writeValues(console, args.has("json"), verified);
  return result;
}

}  // namespace cli

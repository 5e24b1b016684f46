/*
 * Turns one line of console text into an action on the simulated line or on one of its sensors,
 * and returns the text to print, ending in either "ok" or an "error:" line. Control::execute
 * splits the command into whitespace-separated words and matches the first word and the word count
 * against the commands listed in kHelp. A command given with the wrong number of words falls
 * through to the unknown-command error. Commands about the whole line (help, quit, counters,
 * reaction, sensors, use) run before a sensor is picked. The rest act on the sensor chosen by
 * `use`, which is kept in current_ across calls.
 */
#include "control.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "bytes.h"
#include "register_map.h"

namespace qvzsim {
namespace {

const char *kHelp =
    "sensors                       list the sensors of the line\n"
    "use N                         later commands act on sensor N (from `sensors`)\n"
    "gap MM                        bench gap, mm (type 1)\n"
    "vibration UM                  bench vibration displacement, um (type 1)\n"
    "velocity z|x|y MM_S           bench vibration velocity of an axis, mm/s (type 2)\n"
    "noise REL                     relative noise of the readings; 0 exact\n"
    "inputs                        measure and print the input block\n"
    "holding REG [COUNT]           raw holding registers\n"
    "set REG VALUE                 set a raw holding register\n"
    "float REG                     a 32-bit float of the holding registers\n"
    "setfloat REG VALUE            set a float of the holding registers\n"
    "coil N on|off                 act on a coil as a master would\n"
    "status                        address, speed, test state, outputs, restarts\n"
    "files                         the sensor's files and their sizes\n"
    "savefile NAME PATH            copy a sensor file to PATH\n"
    "loadfile NAME PATH            give the sensor a file from PATH\n"
    "fault KIND [KEY=VALUE ...]    add a fault. KIND: silence crc truncate pieces address\n"
    "                              exception late. KEY: fn=F regs=A-B prob=P count=N\n"
    "                              keep=BYTES pieces=N gap=MS delay=MS code=C to=ADDRESS\n"
    "faults clear                  remove the sensor's faults\n"
    "requests [N]                  requests heard per function; with N the last N\n"
    "reaction US                   reaction time, microseconds\n"
    "counters                      frames, bad frames, unheard, collisions, replies,\n"
    "                              replies the simulator itself sent late (stalled) and\n"
    "                              the collisions with them\n"
    "help                          this list\n"
    "quit                          stop the simulator\n";

// Any type other than 1 or 2 gets the test-signal name; a three-axis sensor reports type 3 while
// its test signal is on.
const char *typeName(int type) {
  return type == 1 ? "gap-vibration" : type == 2 ? "three-axis" : "three-axis test signal";
}
const char *dacName(DacOutput d) {
  return d == DacOutput::Minimum ? "minimum" : d == DacOutput::Maximum ? "maximum" : "normal";
}

// Base 0 lets strtol take "0x10" as 16 and "010" as 8. The empty check is needed because strtol
// leaves end at the terminator of an empty string. The terminator check rejects trailing text such
// as "12abc".
bool toLong(const std::string &s, long &v) {
  char *end = nullptr;
  v = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && *end == '\0';
}
// Same rule as toLong for floating-point text, so "1e-3" is accepted and "1.5mm" is not.
bool parseNumber(const std::string &s, double &v) {
  char *end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0';
}
// Accepts only 0..65535, for example "0xFFFF", so the cast never truncates.
bool toRegister(const std::string &s, uint16_t &reg) {
  long v;
  if (!toLong(s, v) || v < 0 || v > 0xFFFF) return false;
  reg = static_cast<uint16_t>(v);
  return true;
}

// Parses "KEY=VALUE" settings of a fault.
bool faultSetting(Fault &f, const std::string &item, std::string &error) {
  // A word with no '=' gives the whole word as key and an empty value. An empty value fails every
  // numeric key below.
  const auto eq = item.find('=');
  const std::string key = item.substr(0, eq),
                    value = eq == std::string::npos ? "" : item.substr(eq + 1);
  long n = 0;
  double x = 0;
  // Both ends are inclusive and must be non-negative with LAST >= FIRST, so "regs=5" (no dash) and
  // "regs=9-3" are rejected.
  if (key == "regs") {
    const auto dash = value.find('-');
    long a, b;
    if (dash == std::string::npos || !toLong(value.substr(0, dash), a) ||
        !toLong(value.substr(dash + 1), b) || a < 0 || b < a) {
      error = "regs wants FIRST-LAST";
      return false;
    }
    f.firstRegister = static_cast<int>(a);
    f.lastRegister = static_cast<int>(b);
    return true;
  }
  if (key == "prob") {
    if (!parseNumber(value, x) || x < 0 || x > 1) {
      error = "prob wants 0..1";
      return false;
    }
    f.probability = x;
    return true;
  }
  // The value is parsed before the key is looked up, so "foo=x" reports a bad setting rather than
  // an unknown key.
  if (!toLong(value, n)) {
    error = "bad setting '" + item + "'";
    return false;
  }
  // Narrowed to int. The code is narrowed again to a byte, so code=300 is stored as 44.
  const int v = static_cast<int>(n);
  if (key == "fn")
    f.function = v;
  else if (key == "count")
    f.count = v;
  else if (key == "keep")
    f.keepBytes = v;
  else if (key == "pieces")
    f.pieces = v;
  else if (key == "gap")
    f.gapMs = v;
  else if (key == "delay")
    f.delayMs = v;
  else if (key == "code")
    f.exceptionCode = static_cast<uint8_t>(v);
  else if (key == "to")
    f.otherAddress = v;
  else {
    error = "unknown setting '" + key + "'";
    return false;
  }
  return true;
}

}  // namespace

const char *Control::help() {
  return kHelp;
}

std::string Control::execute(const std::string &command, bool &quit) {
  std::istringstream in(command);
  // istream_iterator splits on any whitespace, so repeated spaces and tabs produce no empty words.
  std::vector<std::string> w{std::istream_iterator<std::string>(in), {}};
  std::ostringstream out;
  // The accumulated output is kept in front of the error. For example, `holding` keeps the
  // registers it already printed before meeting a missing one.
  auto fail = [&](const std::string &why) { return out.str() + "error: " + why + "\n"; };
  // A blank line is a no-op that still answers "ok".
  if (w.empty()) return "ok\n";
  const std::string &cmd = w[0];
  // Fetched before dispatch so that `sensors` and `use` check against the same list.
  const std::vector<Sensor> all = line_.sensors();

  if (cmd == "help") return std::string(kHelp) + "ok\n";
  if (cmd == "quit") {
    quit = true;
    return "ok\n";
  }
  if (cmd == "counters") {
    const LineCounters c = line_.counters();
    out << "frames " << c.frames << "\nbad " << c.badFrames << "\nunheard " << c.unheard
        << "\ncollisions " << c.collisions << "\nreplies " << c.replies << "\nstalled " << c.stalled
        << "\nstalled-collisions " << c.stalledCollisions << "\n";
    return out.str() + "ok\n";
  }
  // Negative times are refused. Other word counts fall through to the unknown-command error.
  if (cmd == "reaction" && w.size() == 2) {
    long us;
    if (!toLong(w[1], us) || us < 0) return fail("reaction wants microseconds");
    line_.setReactionTime(std::chrono::microseconds(us));
    return "ok\n";
  }
  if (cmd == "sensors") {
    for (const Sensor &s : all) {
      const SensorStatus st = s.status();
      // A star marks the sensor that later commands act on.
      out << s.index() << (s.index() == current_ ? " * " : "   ") << typeName(st.type)
          << " address " << unsigned{st.address} << " baud " << st.baud
          << (st.restarting ? " restarting" : "") << "\n";
    }
    return out.str() + "ok\n";
  }
  // The index is checked against the present sensor list. It stays in current_ for every later
  // command.
  if (cmd == "use" && w.size() == 2) {
    long n;
    if (!toLong(w[1], n) || n < 0 || n >= static_cast<long>(all.size()))
      return fail("no such sensor");
    current_ = static_cast<int>(n);
    return "ok\n";
  }
  // Every command from here on needs a sensor.
  if (all.empty()) return fail("the line has no sensor");
  // Clamps a stale selection to the last sensor. For example, current_ 3 on a line of two sensors
  // picks index 1.
  Sensor s = all[static_cast<size_t>(std::min<int>(current_, static_cast<int>(all.size()) - 1))];

  double x = 0;
  uint16_t reg = 0;
  // A single numeric argument feeds the bench model. No range check is made here.
  if ((cmd == "gap" || cmd == "vibration" || cmd == "noise") && w.size() == 2) {
    if (!parseNumber(w[1], x)) return fail("not a number: " + w[1]);
    if (cmd == "gap")
      s.setGap(x);
    else if (cmd == "vibration")
      s.setVibration(x);
    else
      s.setNoise(x);
    return "ok\n";
  }
  if (cmd == "velocity" && w.size() == 3) {
    const std::string a = w[1];
    if (a != "z" && a != "x" && a != "y") return fail("axis is z, x or y");
    if (!parseNumber(w[2], x)) return fail("not a number: " + w[2]);
    s.setVelocity(a == "z" ? Axis::Z : a == "x" ? Axis::X : Axis::Y, x);
    return "ok\n";
  }
  if (cmd == "inputs") {
    static const char *names[16] = {"valueSZ",     "valueWX",  "valueY",     "auxS",
                                    "auxAlarm",    "statusSZ", "statusWX",   "statusY",
                                    "temperature", "supply",   "voltageUs",  "voltageUw",
                                    "dac1mA",      "dac2mA",   "sensorType", "auxW"};
    // measure takes a fresh reading, noise included, rather than repeating the last one seen by a
    // master.
    const auto words = s.measure();
    char line[96];
    // The block is 16 floats of two words each. Each line prints the register of the float's first
    // word, so entry 2 (valueY) is shown at register 4.
    for (int i = 0; i < 16; ++i) {
      std::snprintf(line, sizeof line, "%2d %-12s %g\n", 2 * i, names[i],
                    static_cast<double>(wordsToFloat(words[2 * i], words[2 * i + 1])));
      out << line;
    }
    return out.str() + "ok\n";
  }
  if (cmd == "holding" && (w.size() == 2 || w.size() == 3)) {
    long count = 1;
    // COUNT defaults to 1 and must be at least 1. REG must fit in 16 bits.
    if (!toRegister(w[1], reg) || (w.size() == 3 && (!toLong(w[2], count) || count < 1)))
      return fail("holding REG [COUNT]");
    for (long i = 0; i < count; ++i) {
      const auto v = s.holding(static_cast<uint16_t>(reg + i));
      // Stops at the first register the sensor lacks. The lines already printed stay in the reply.
      if (!v) return fail("no register " + std::to_string(reg + i));
      char line[48];
      std::snprintf(line, sizeof line, "%ld 0x%04x %u\n", reg + i, unsigned{*v}, unsigned{*v});
      out << line;
    }
    return out.str() + "ok\n";
  }
  if ((cmd == "set" || cmd == "setfloat") && w.size() == 3) {
    long v;
    if (!toRegister(w[1], reg)) return fail("bad register " + w[1]);
    bool ok;
    if (cmd == "set") {
      // Raw writes take 0..65535. setfloat instead writes a float through setHoldingFloat, which
      // covers a pair of registers.
      if (!toLong(w[2], v) || v < 0 || v > 0xFFFF) return fail("value is 0..65535");
      ok = s.setHolding(reg, static_cast<uint16_t>(v));
    } else {
      if (!parseNumber(w[2], x)) return fail("not a number: " + w[2]);
      ok = s.setHoldingFloat(reg, static_cast<float>(x));
    }
    // Writes go through the sensor's own unchecked setters, not the request path, so speed and
    // address are not validated here.
    return ok ? "ok\n" : fail("no register " + w[1]);
  }
  if (cmd == "float" && w.size() == 2) {
    if (!toRegister(w[1], reg)) return fail("bad register " + w[1]);
    const auto v = s.holdingFloat(reg);
    if (!v) return fail("no register " + w[1]);
    out << *v << "\n";
    return out.str() + "ok\n";
  }
  // Only the words on and off are accepted. Anything else falls through to the unknown-command
  // error.
  if (cmd == "coil" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
    if (!toRegister(w[1], reg)) return fail("bad coil " + w[1]);
    // Acts as a master's coil write would. Any exception code the sensor returns is reported as a
    // refusal.
    return s.writeCoil(reg, w[2] == "on") ? "ok\n" : fail("coil refused");
  }
  if (cmd == "status") {
    const SensorStatus st = s.status();
    out << "type " << st.type << "\naddress " << unsigned{st.address} << "\nbaud " << st.baud
        << "\ntest-signal " << (st.testSignal ? "on" : "off") << "\ntest-mode "
        << (st.testMode ? "on" : "off") << "\ndac " << dacName(st.dac) << "\ncurrent1 "
        << st.dacCurrentMa[0] << "\ncurrent2 " << st.dacCurrentMa[1] << "\nrestarting "
        << (st.restarting ? "yes" : "no") << "\nrestarts " << st.restarts << "\ncommits "
        << st.commits << "\n";
    return out.str() + "ok\n";
  }
  if (cmd == "files") {
    // value_or covers a file that disappears between listing it and reading it; it shows as size
    // 0.
    for (const std::string &name : s.fileNames())
      out << name << " " << s.file(name).value_or(std::vector<uint8_t>{}).size() << "\n";
    return out.str() + "ok\n";
  }
  if (cmd == "savefile" && w.size() == 3) {
    const auto bytes = s.file(w[1]);
    if (!bytes) return fail("no file " + w[1]);
    // Truncates any existing file at PATH. The flush result is what decides success.
    std::ofstream f(w[2], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes->data()), static_cast<long>(bytes->size()));
    return f.flush() ? "ok\n" : fail("cannot write " + w[2]);
  }
  if (cmd == "loadfile" && w.size() == 3) {
    std::ifstream f(w[2], std::ios::binary);
    if (!f) return fail("cannot read " + w[2]);
    // Reads the whole file as raw bytes.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    // The table file must be exactly kTableBytes long. Other files take any size.
    if (w[1] == regs::kTableFile && bytes.size() != static_cast<size_t>(regs::kTableBytes))
      return fail("table.bin must be 6144 bytes");
    s.setFile(w[1], std::move(bytes));
    return "ok\n";
  }
  if (cmd == "faults" && w.size() == 2 && w[1] == "clear") {
    s.clearFaults();
    return "ok\n";
  }
  if (cmd == "fault" && w.size() >= 2) {
    const auto kind = faultFromName(w[1]);
    if (!kind) return fail("unknown fault " + w[1]);
    Fault f;
    f.kind = *kind;
    std::string why;
    // The first bad setting aborts the command, so no fault is added.
    for (size_t i = 2; i < w.size(); ++i)
      if (!faultSetting(f, w[i], why)) return fail(why);
    s.addFault(f);
    return "ok\n";
  }
  if (cmd == "requests" && w.size() <= 2) {
    long last = 0;
    if (w.size() == 2 && (!toLong(w[1], last) || last < 0)) return fail("requests [N]");
    out << "total " << s.requestCount() << "\n";
    // Only functions with a nonzero count are listed.
    for (int fn = 0; fn < 256; ++fn)
      if (const uint64_t n = s.requestCount(fn)) out << "function " << fn << " " << n << "\n";
    const auto log = s.requests();
    // N selects the tail of the log. For example, a log of 10 with N=3 prints entries 7 to 9. N=0,
    // the default, prints none, and an N larger than the log prints all of it.
    const size_t from =
        log.size() > static_cast<size_t>(last) ? log.size() - static_cast<size_t>(last) : 0;
    for (size_t i = from; i < log.size(); ++i) {
      const Request &r = log[i];
      out << "fn " << unsigned{r.function} << " start " << r.start << " count " << r.count
          << " baud " << r.baud;
      if (r.fault) out << " fault " << faultName(*r.fault);
      out << "\n";
    }
    return out.str() + "ok\n";
  }
  // Echoes the whole command line as typed.
  return fail("unknown command '" + command + "' (try help)");
}

}  // namespace qvzsim

/*
 * Turns qvzctl's argv into an Args and checks it. Two fixed name tables decide whether a "--name"
 * option takes a value or is a flag. Any other name is an error. checkOptions and parseInteger
 * then work on parseArgs's result, testing the options against a command's list and reading
 * numeric values.
 */
#include "cli/args.h"

#include <algorithm>
#include <charconv>

namespace cli {

namespace {

// Options that take a value; every other known option is a flag.
constexpr std::string_view kWithValue[] = {
    "port",     "baud",  "address",  "id",  "ini", "ports",  "speeds", "addresses", "timeout",
    "interval", "count", "duration", "csv", "as",  "points", "cf",     "number"};
constexpr std::string_view kFlags[] = {"json", "all", "jsonl", "send", "help", "version"};

// Options that name the sensor; every command that talks to one takes them.
constexpr std::string_view kTargetOptions[] = {"port", "baud", "address", "id", "ini"};

template <class Range>
bool contains(const Range &r, std::string_view s) {
  return std::find(std::begin(r), std::end(r), s) != std::end(r);
}

}  // namespace

std::optional<std::string> Args::value(const std::string &name) const {
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// The first argument that is not an option becomes the command, and later ones are operands in
// order. A value option may appear only once, so "--port a --port b" fails.
std::optional<Args> parseArgs(int argc, const char *const *argv, std::string &error) {
  Args args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (a == "-h" || a == "-?")) {
      args.flags.insert("help");
      continue;
    }
    // The name is split at its first '=', so "--port=COM3" gives name "port" and value "COM3". A
    // flag given "=..." is rejected.
    if (!optionsEnded && a.starts_with("--")) {
      std::string name(a.substr(2));
      std::optional<std::string> inlineValue;
      if (const auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
      if (contains(kWithValue, name)) {
        if (!inlineValue) {
          if (i + 1 >= argc) {
            error = "у параметра --" + name + " нет значения";
            return std::nullopt;
          }
          inlineValue = argv[++i];
        }
        if (args.values.count(name)) {
          error = "параметр --" + name + " задан дважды";
          return std::nullopt;
        }
        args.values[name] = *inlineValue;
      } else if (contains(kFlags, name)) {
        if (inlineValue) {
          error = "параметр --" + name + " не принимает значения";
          return std::nullopt;
        }
        args.flags.insert(name);
      } else {
        error = "неизвестный параметр --" + name;
        return std::nullopt;
      }
      continue;
    }
    // A dash followed by a digit, such as "-5", falls through as an operand so negative numbers
    // pass. A lone "-" passes too.
    if (!optionsEnded && a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      error = "неизвестный параметр " + std::string(a);
      return std::nullopt;
    }
    if (args.command.empty()) {
      args.command = a;
    } else {
      args.operands.emplace_back(a);
    }
  }
  return args;
}

// The name "target" in allowed admits every kTargetOptions name. Values are checked before flags,
// each in map or set order, so the first offender reported is alphabetical within its group.
std::string checkOptions(const Args &args, std::initializer_list<std::string_view> allowed) {
  const auto ok = [&](std::string_view name) {
    return name == "json" || name == "help" || contains(allowed, name) ||
           (contains(allowed, "target") && contains(kTargetOptions, name));
  };
  for (const auto &[name, v] : args.values) {
    if (!ok(name)) return "параметр --" + name + " не относится к команде " + args.command;
  }
  for (const std::string &name : args.flags) {
    if (!ok(name)) return "параметр --" + name + " не относится к команде " + args.command;
  }
  return {};
}

std::optional<long long> parseInteger(std::string_view text, long long lo, long long hi) {
  long long v = 0;
  // from_chars takes a leading '-' but no '+' or spaces. "12x" fails because end stops short, an
  // overflow sets ec, and parseInteger("300", 0, 255) fails the range test.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

}  // namespace cli

/*
 * Parses simulator settings from text. applySetting trims one key and value, applies the value to
 * a copy of the settings, and stores the copy only when the value parses and passes its range
 * check, so a bad entry changes nothing. settingsFromEnvironment runs every known environment
 * variable through it, starting from the defaults. applyControlText splits a control file's text
 * into lines and runs each key=value line through it.
 */
#include "settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "adc/e140_module.h"

namespace e140sim {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Whole-text numbers only, with a point whatever the process locale.
template <typename T>
bool parse(std::string_view text, T &out) {
  // from_chars refuses a leading plus, so it is stripped here and "+2.5" parses as 2.5. A minus
  // stays, and it fails for unsigned fields such as seed.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partial parse such as "12abc" fails because end stops short of the text's end; an empty text
  // fails with an error code.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars accepts "inf" and "nan"; they are refused so that no setting becomes non-finite.
    if (!std::isfinite(value)) return false;
  }
  out = value;
  return true;
}

bool parseFailure(std::string_view text, Failure &out) {
  static constexpr struct {
    std::string_view name;
    Failure failure;
  } kNames[] = {{"none", Failure::None},
                {"description", Failure::Description},
                {"parameters", Failure::Parameters},
                {"start", Failure::Start}};
  for (const auto &n : kNames) {
    if (text == n.name) {
      out = n.failure;
      return true;
    }
  }
  return false;
}

}  // namespace

bool applySetting(Settings &settings, std::string_view key, std::string_view value) {
  key = trim(key);
  value = trim(value);
  // The copy is needed because a value can parse and still fail its check. For example,
  // "frequency=-5" is written into s and then rejected, and only the copy is thrown away.
  Settings s = settings;
  int present = 0;
  bool ok = false;
  if (key == "amplitude") {
    ok = parse(value, s.amplitude);
  } else if (key == "frequency") {
    ok = parse(value, s.frequency) && s.frequency >= 0.0;
  } else if (key == "offset") {
    ok = parse(value, s.offset);
  } else if (key == "noise") {
    ok = parse(value, s.noise) && s.noise >= 0.0;
  } else if (key == "slot") {
    ok = parse(value, s.slot);
  } else if (key == "present") {
    ok = parse(value, present);
    // Any non-zero integer means present: "present=2" gives true, while "present=yes" fails.
    s.present = present != 0;
  } else if (key == "fail") {
    ok = parseFailure(value, s.failure);
  } else if (key == "seed") {
    ok = parse(value, s.seed);
  } else if (key == "serial") {
    // The serial must be shorter than the description's serial field. readDescription copies at
    // most kSerialNumberSize-1 bytes into a zeroed buffer, which leaves a terminating zero.
    ok = !value.empty() && value.size() < adc::kSerialNumberSize;
    if (ok) s.serial = std::string(value);
  }
  // An unknown key matches no branch and leaves ok false, so it returns false and changes nothing.
  if (ok) settings = s;
  return ok;
}

Settings settingsFromEnvironment() {
  static constexpr struct {
    const char *variable;
    const char *key;
  } kVariables[] = {
      {"SENTUNE_E140_AMPLITUDE", "amplitude"}, {"SENTUNE_E140_FREQUENCY", "frequency"},
      {"SENTUNE_E140_OFFSET", "offset"},       {"SENTUNE_E140_NOISE", "noise"},
      {"SENTUNE_E140_SLOT", "slot"},           {"SENTUNE_E140_PRESENT", "present"},
      {"SENTUNE_E140_FAIL", "fail"},           {"SENTUNE_E140_SEED", "seed"},
      {"SENTUNE_E140_SERIAL", "serial"}};
  Settings s;
  for (const auto &v : kVariables) {
    // Unset variables are skipped. A variable holding a bad value is ignored and its default
    // stays.
    if (const char *value = std::getenv(v.variable)) applySetting(s, v.key, value);
  }
  return s;
}

void applyControlText(Settings &settings, std::string_view text) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line needs no newline. When no newline is left, text becomes empty and the loop
    // ends after this line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line = trim(line);
    // Lines that are blank or start with '#' after trimming are skipped. Lines without '=' are
    // skipped below, and only the first '=' splits, so "serial=a=b" sets serial to "a=b".
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos)
      applySetting(settings, line.substr(0, eq), line.substr(eq + 1));
  }
}

}  // namespace e140sim

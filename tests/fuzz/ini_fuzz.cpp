// Fuzz target ini: the INI reader and writer (platform/ini.h) on a file of
// any bytes, as sentune may find one beside its executable: keys of the
// program's sections and of names from the input read as text and as
// numbers, and keys written into the file.
//
// Besides the sanitizers it checks the private-profile rules:
// - a key reads as a number what it reads as text: the leading sign and
//   digits of its value (modulo 2^32), the default when the key is missing
//   or its value empty;
// - a key just written reads back as written (without the blanks at the
//   ends of the value, then without a pair of quotes around it);
// - a write changes the value of no other key;
// - writing the same value again leaves the file as it is, byte for byte.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/scratch.h"

using namespace fuzzing;

namespace {

constexpr int kMaxOperations = 12;
// A key is missing when it reads as either of two defaults, each in its
// turn: a file of any bytes may hold one of them as a value, not both.
constexpr std::string_view kMissing = "\x01missing";
constexpr std::string_view kAbsent =
    "\x02"
    "absent";

struct Key {
  std::string section;
  std::string key;
};

// The keys sentune and its ADC read, and a few look-alikes.
const std::vector<Key> &programKeys() {
  static const std::vector<Key> keys = [] {
    std::vector<Key> k{{"SETTINGS", "IdStr"}, {"SETTINGS", "DeviceId"}, {"E140", "LogChan"},
                       {"E140", "NM"},        {"E140", "Rate"},         {"E140", "K0"},
                       {"E140", "K1"},        {"settings", "idstr"},    {" E140 ", " nm "},
                       {"SETTINGS", "S"},     {"[SETTINGS]", "S1"},     {"", "S1"}};
    for (int i = 1; i <= 10; ++i)
      k.push_back({"SETTINGS", "S" + std::to_string(i)});
    return k;
  }();
  return keys;
}

Key chooseKey(FuzzInput &in) {
  if (!in.oneIn(4)) return programKeys()[in.below(static_cast<uint32_t>(programKeys().size()))];
  return {in.text(12), in.text(12)};
}

std::string trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return std::string(s);
}

bool sameName(std::string_view a, std::string_view b) {
  const std::string x = trimBlanks(a), y = trimBlanks(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(x[i]) != lower(y[i])) return false;
  }
  return true;
}

// The number the private-profile call makes of a value read as text
// (nullopt: the key is missing).
int numberOf(const std::optional<std::string> &value, int def) {
  if (!value || value->empty()) return def;
  const std::string &text = *value;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') i = 1;
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int>(negative ? 0u - v : v);
}

std::string readText(const std::string &path, const Key &k) {
  return platform::iniReadString(path, k.section, k.key, kMissing);
}

std::optional<std::string> readValue(const std::string &path, const Key &k) {
  std::string text = readText(path, k);
  if (text == kMissing && platform::iniReadString(path, k.section, k.key, kAbsent) == kAbsent)
    return std::nullopt;
  return text;
}

void checkNumber(const std::string &path, const Key &k, FuzzInput &in) {
  const int def = static_cast<int>(in.u32());
  const std::optional<std::string> value = readValue(path, k);
  const int n = platform::iniReadInt(path, k.section, k.key, def);
  FUZZ_CHECK(n == numberOf(value, def), "[" + k.section + "] " + k.key + " reads as " +
                                            (value ? "text \"" + *value + "\"" : "missing") +
                                            " but as the number " + std::to_string(n));
}

void write(const std::string &path, FuzzInput &in) {
  const Key target = chooseKey(in);
  std::string value = in.text(24);
  if (in.oneIn(4)) value = "\"" + value + "\"";
  // Every probed key's value before the write.
  std::vector<std::pair<Key, std::string>> others;
  for (const Key &k : programKeys())
    others.emplace_back(k, readText(path, k));

  if (!platform::iniWriteString(path, target.section, target.key, value)) return;
  const std::string what = "[" + target.section + "] " + target.key + "=" + value;

  std::string wanted = trimBlanks(value);
  if (wanted.size() >= 2 && (wanted.front() == '"' || wanted.front() == '\'') &&
      wanted.back() == wanted.front()) {
    wanted = wanted.substr(1, wanted.size() - 2);
  }
  const std::string got = readText(path, target);
  FUZZ_CHECK(got == wanted, what + " reads back as \"" + got + "\"");

  for (const auto &[k, before] : others) {
    if (sameName(k.section, target.section) && sameName(k.key, target.key)) continue;
    const std::string after = readText(path, k);
    FUZZ_CHECK(after == before, what + " changed [" + k.section + "] " + k.key + " from \"" +
                                    before + "\" to \"" + after + "\"");
  }

  const std::optional<std::vector<uint8_t>> file = readFileBytes(path);
  FUZZ_CHECK(platform::iniWriteString(path, target.section, target.key, value),
             what + " written a second time");
  FUZZ_CHECK(readFileBytes(path) == file, what + " written a second time changed the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  static const std::string path = scratchPath("sentune.ini");
  if (in.oneIn(16)) {
    removePath(path);  // no file at all
  } else {
    writeFileBytes(path, in.bytes(in.u16()));
  }
  for (int op = 0; op < kMaxOperations && !in.empty(); ++op) {
    if (in.oneIn(3)) {
      write(path, in);
    } else {
      checkNumber(path, chooseKey(in), in);
    }
  }
  return 0;
}

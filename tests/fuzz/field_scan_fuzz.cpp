// Fuzz target field_scan: the text rules of the dialogs' field exchange
// (dialogs/field_exchange.h) on any text a user can type or paste: whole
// numbers read as "%u" and "%lu" read them, floats as "%lf" reads them,
// floats written with "%.*g", and a validation pass over a dialog's fields.
//
// Besides the sanitizers, the scanners are held to the C library's own
// sscanf "%u" and strtod (which "%lf" uses), where the documented rules say
// the same:
// - whole numbers: the same value whenever the number has fewer than 20
//   digits (beyond 2^64 the C library saturates where the rule wraps);
// - floats in decimal notation: the same float, or no number beyond the
//   range of a float; "inf", "nan" and hexadecimal floats, which the C
//   library takes, are no numbers here ("0x10" reads as the 0 before it);
// - a float written and scanned again keeps its 6 significant digits;
// - a validation pass fails with one of the documented messages on its
//   first bad field, or stores what the scanners read.
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/field_exchange.h"
#include "support/check.h"
#include "support/fuzz_input.h"

using namespace fuzzing;

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string show(std::string_view text) {
  return "\"" + std::string(text.substr(0, 80)) + (text.size() > 80 ? "...\"" : "\"");
}

void checkWhole(std::string_view text) {
  const std::optional<uint32_t> got = dialogs::scanWhole(text);
  const std::string limited(text.substr(0, dialogs::kWholeTextLimit));
  const char *p = limited.c_str();
  while (blank(*p))
    ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p == '0')
    ++p;
  size_t digits = 0;
  while (p[digits] >= '0' && p[digits] <= '9')
    ++digits;
  if (digits >= 20) return;
  unsigned value = 0;
  const std::optional<uint32_t> wanted = std::sscanf(limited.c_str(), "%u", &value) == 1
                                             ? std::optional<uint32_t>(value)
                                             : std::nullopt;
  FUZZ_CHECK(got == wanted, "whole number " + show(text) + ": " +
                                (got ? std::to_string(*got) : "none") + ", the C library reads " +
                                (wanted ? std::to_string(*wanted) : "none"));
}

void checkFloat(std::string_view text) {
  const std::optional<float> got = dialogs::scanFloat(text);
  const std::string limited(text.substr(0, dialogs::kFloatTextLimit));
  const char *p = limited.c_str();
  while (blank(*p))
    ++p;
  const char *number = *p == '+' || *p == '-' ? p + 1 : p;
  const bool decimal = ((*number >= '0' && *number <= '9') || *number == '.') &&
                       !(number[0] == '0' && (number[1] == 'x' || number[1] == 'X'));
  const std::string what = "float " + show(text) + ": " + (got ? std::to_string(*got) : "none");
  if (!decimal) {
    if (number[0] == '0') {
      FUZZ_CHECK(got && *got == 0.0f, what + ", expected the 0 before the x");
    } else {
      FUZZ_CHECK(!got, what + ", expected none");
    }
    return;
  }
  char *end = nullptr;
  errno = 0;
  const double d = std::strtod(p, &end);
  std::optional<float> wanted;
  if (end != p && std::fabs(d) <= FLT_MAX) wanted = static_cast<float>(d);
  FUZZ_CHECK(got == wanted,
             what + ", the C library reads " + (wanted ? std::to_string(*wanted) : "none"));

  if (got) {
    const std::string written = dialogs::formatFloat(*got);
    const std::optional<float> back = dialogs::scanFloat(written);
    FUZZ_CHECK(back && std::fabs(*back - *got) <= std::fabs(*got) * 1e-5f + FLT_TRUE_MIN,
               what + " written as \"" + written + "\" reads back as " +
                   (back ? std::to_string(*back) : "none"));
  }
}

class Controls final : public dialogs::FieldAccess {
 public:
  std::string text(int id) const override {
    const auto it = texts.find(id);
    return it != texts.end() ? it->second : std::string();
  }
  void setText(int id, const std::string &t) override { texts[id] = t; }
  int selectedRow(int id) const override {
    const auto it = rows.find(id);
    return it != rows.end() ? it->second : -1;
  }
  void selectRow(int id, int row) override { rows[id] = row; }

  std::map<int, std::string> texts;
  std::map<int, int> rows;
};

// The fields of a dialog, as the exchange-parameter and setpoints dialogs
// have them: an address, a list, a sensor number, a float, a bounded float.
void checkPass(FuzzInput &in) {
  enum : int { kAddress = 1036, kSpeed = 1035, kNumber = 1040, kFloat = 1010, kBounded = 1011 };
  Controls c;
  for (const int id : {kAddress, kNumber, kFloat, kBounded})
    c.texts[id] = in.text(24);
  c.rows[kSpeed] = static_cast<int>(in.below(10)) - 1;
  const float lo = static_cast<float>(int(in.below(2000)) - 1000) / 8;
  const float hi = lo + static_cast<float>(in.below(4000)) / 8;

  uint8_t address = 200;
  int speed = 99;
  uint32_t number = 12345;
  float value = 1.25f, bounded = 2.5f;
  dialogs::FieldExchange fx(c, dialogs::Direction::FromControls);
  fx.field(kAddress, address, 0, 247);
  fx.list(kSpeed, speed, 0, 6);
  fx.field(kNumber, number);
  fx.field(kFloat, value);
  fx.field(kBounded, bounded, lo, hi);

  // The first field that fails, by the documented rules.
  const auto a = dialogs::scanWhole(c.texts[kAddress]);
  const auto n = dialogs::scanWhole(c.texts[kNumber]);
  const auto f = dialogs::scanFloat(c.texts[kFloat]);
  const auto b = dialogs::scanFloat(c.texts[kBounded]);
  const auto g = [](double v) { return dialogs::formatFloat(v); };
  std::optional<dialogs::FieldFailure> wanted;
  if (!a || *a > 255) {
    wanted = {kAddress, std::string(dialogs::kMsgByte)};
  } else if (*a > 247) {
    wanted = {kAddress, "Enter an integer between 0 and 247."};
  } else if (c.rows[kSpeed] < 0 || c.rows[kSpeed] > 6) {
    wanted = {kSpeed, "Enter an integer between 0 and 6."};
  } else if (!n) {
    wanted = {kNumber, std::string(dialogs::kMsgUnsigned)};
  } else if (!f) {
    wanted = {kFloat, std::string(dialogs::kMsgNumber)};
  } else if (!b) {
    wanted = {kBounded, std::string(dialogs::kMsgNumber)};
  } else if (*b < lo || *b > hi) {
    wanted = {kBounded, "Enter a number between " + g(lo) + " and " + g(hi) + "."};
  }
  const std::string what = "validation pass";
  FUZZ_CHECK(fx.ok() == !wanted, what + ": ok " + std::to_string(fx.ok()));
  if (wanted) {
    FUZZ_CHECK(fx.failure()->id == wanted->id && fx.failure()->message == wanted->message,
               what + ": control " + std::to_string(fx.failure()->id) + " \"" +
                   fx.failure()->message + "\", expected " + std::to_string(wanted->id) + " \"" +
                   wanted->message + "\"");
  } else {
    FUZZ_CHECK(
        address == *a && speed == c.rows[kSpeed] && number == *n && value == *f && bounded == *b,
        what + ": the members do not hold what was read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  switch (in.below(3)) {
    case 0: {
      const auto rest = in.rest();
      const std::string_view text(reinterpret_cast<const char *>(rest.data()), rest.size());
      checkWhole(text);
      checkFloat(text);
      break;
    }
    case 1: {
      // A float's bits, written and read again.
      const float v = std::bit_cast<float>(in.u32());
      if (std::isfinite(v)) checkFloat(dialogs::formatFloat(v));
      break;
    }
    default:
      checkPass(in);
      break;
  }
  return 0;
}

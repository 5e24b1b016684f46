/*
 * Builds the text in out_ in one pass. Every value, key and opening bracket goes first through
 * beforeValue, which writes nothing right after a key; otherwise it writes a comma unless the
 * innermost container is still empty, then the line break and indent. empty_ holds one flag per
 * open container: open pushes, close pops. A container that got no members closes on the same
 * line, as "{}".
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cli {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;  // UTF-8 passes as it is
        }
    }
  }
  return out + "\"";
}

namespace {

// Plain decimals where they stay short (100000, 0.0125), an exponent beyond.
template <class T>
std::string shortest(T number) {
  char buf[64];
  const T a = number < 0 ? -number : number;
  // Within [1e-4, 1e9) the shortest round-trip text is written in fixed notation; outside it
  // to_chars picks the shorter form, e.g. 1e9 gives "1e+09".
  const bool plain = a == 0 || (a >= T(1e-4) && a < T(1e9));
  const auto r = plain ? std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, number);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string shortestText(float number) {
  return shortest(number);
}

std::string shortestText(double number) {
  return shortest(number);
}

void Json::newline() {
  if (!pretty_) return;
  out_ += '\n';
  // Two blanks for each container still open.
  out_.append(2 * empty_.size(), ' ');
}

void Json::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!empty_.empty()) {
    // A comma before every member or element but the first.
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    newline();
  }
}

Json &Json::open(char c) {
  beforeValue();
  out_ += c;
  empty_.push_back(true);
  return *this;
}

Json &Json::close(char c) {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  if (!wasEmpty) newline();
  out_ += c;
  return *this;
}

Json &Json::beginObject() {
  return open('{');
}
Json &Json::endObject() {
  return close('}');
}
Json &Json::beginArray() {
  return open('[');
}
Json &Json::endArray() {
  return close(']');
}

Json &Json::key(std::string_view name) {
  beforeValue();
  out_ += jsonString(name);
  out_ += pretty_ ? ": " : ":";
  afterKey_ = true;
  return *this;
}

Json &Json::value(std::string_view text) {
  beforeValue();
  out_ += jsonString(text);
  return *this;
}

Json &Json::value(float number) {
  beforeValue();
  out_ += std::isfinite(number) ? shortestText(number) : "null";
  return *this;
}

Json &Json::value(double number) {
  beforeValue();
  out_ += std::isfinite(number) ? shortestText(number) : "null";
  return *this;
}

Json &Json::value(int64_t number) {
  beforeValue();
  out_ += std::to_string(number);
  return *this;
}

Json &Json::value(bool flag) {
  beforeValue();
  out_ += flag ? "true" : "false";
  return *this;
}

Json &Json::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

std::string Json::str() const {
  // The final line break is added only once every container has been closed.
  return empty_.empty() ? out_ + "\n" : out_;
}

}  // namespace cli

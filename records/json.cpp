/*
 * Writes Json values as indented text and parses text back into them. Objects keep their members
 * in insertion order in a list that is searched linearly, and set replaces a value in place, so a
 * parsed object with a repeated name keeps the first position and the last value. The Reader walks
 * the text with one cursor, descending recursively up to a fixed depth, and records only the first
 * failure together with the byte offset where parsing stopped.
 */
#include "records/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace records {

const std::string &Json::string() const {
  static const std::string kEmpty;
  // A value that is not a string gives a reference to one shared empty string instead of failing.
  return type_ == Type::String ? string_ : kEmpty;
}

Json &Json::push(Json v) {
  items_.push_back(std::move(v));
  return items_.back();
}

Json &Json::set(std::string key, Json v) {
  for (auto &m : members_) {
    if (m.first == key) {
      m.second = std::move(v);
      return m.second;
    }
  }
  members_.emplace_back(std::move(key), std::move(v));
  return members_.back().second;
}

const Json *Json::find(std::string_view key) const {
  for (const auto &m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

const Json &Json::operator[](std::string_view key) const {
  // A missing key yields a shared null value, so lookups can be chained without checks.
  static const Json kNull;
  const Json *v = find(key);
  return v ? *v : kNull;
}

namespace {

void writeString(std::string &out, const std::string &s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
          out += u;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void writeNumber(std::string &out, double v, bool single) {
  // Non-finite values become null; a value marked single is also null when it overflows a float,
  // such as 1e40.
  if (!std::isfinite(v) || (single && !std::isfinite(static_cast<float>(v)))) {
    out += "null";
    return;
  }
  char buf[40];
  // Single values are printed as the shortest text that reads back as the same float, so 0.1f is
  // written 0.1 rather than as its longer double expansion.
  const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                        : std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

bool plain(const Json &v) {
  return !v.isArray() && !v.isObject();
}

void write(std::string &out, const Json &v, int depth) {
  switch (v.type()) {
    case Json::Type::Null: out += "null"; return;
    case Json::Type::Bool: out += v.boolean() ? "true" : "false"; return;
    case Json::Type::Number: writeNumber(out, v.number(), v.single()); return;
    case Json::Type::String: writeString(out, v.string()); return;
    case Json::Type::Array: {
      bool flat = true;
      // An array holding only scalars is written on one line, as [1, 2, 3]; any nested array or
      // object puts every item on its own line, indented two spaces per level.
      for (const Json &i : v.items()) flat = flat && plain(i);
      const std::string inner(static_cast<size_t>(2 * (depth + 1)), ' ');
      out += '[';
      bool first = true;
      for (const Json &i : v.items()) {
        if (!first) out += ',';
        if (flat) {
          if (!first) out += ' ';
        } else {
          out += '\n';
          out += inner;
        }
        write(out, i, depth + 1);
        first = false;
      }
      if (!flat && !v.items().empty()) {
        out += '\n';
        out.append(static_cast<size_t>(2 * depth), ' ');
      }
      out += ']';
      return;
    }
    case Json::Type::Object: {
      const std::string inner(static_cast<size_t>(2 * (depth + 1)), ' ');
      out += '{';
      bool first = true;
      for (const auto &[key, value] : v.members()) {
        out += first ? "\n" : ",\n";
        out += inner;
        writeString(out, key);
        out += ": ";
        write(out, value, depth + 1);
        first = false;
      }
      // An empty object is written as {} with no line break.
      if (!v.members().empty()) {
        out += '\n';
        out.append(static_cast<size_t>(2 * depth), ' ');
      }
      out += '}';
      return;
    }
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<Json> document(std::string *error) {
    std::optional<Json> v = value(0);
    if (v) {
      blanks();
      // Anything other than whitespace after the first complete value is an error.
      if (pos_ != s_.size()) v = fail("text after the document");
    }
    // pos_ is the byte where reading stopped, so the message points at it.
    if (!v && error) *error = "at byte " + std::to_string(pos_) + ": " + why_;
    return v;
  }

 private:
  static constexpr int kMaxDepth = 64;

  std::optional<Json> fail(const char *why) {
    // Keeps the first reason, so outer levels that fail because an inner one did cannot overwrite
    // it.
    if (why_.empty()) why_ = why;
    return std::nullopt;
  }
  void blanks() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<Json> value(int depth) {
    // Each array or object level adds one, so input nested deeper than 64 levels fails instead of
    // recursing further.
    if (depth > kMaxDepth) return fail("nested too deeply");
    blanks();
    if (pos_ >= s_.size()) return fail("a value is missing");
    const char c = s_[pos_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') {
      std::optional<std::string> str = string();
      if (!str) return std::nullopt;
      return Json(std::move(*str));
    }
    // Literals are matched as exact words; anything else is tried as a number.
    if (literal("null")) return Json();
    if (literal("true")) return Json(true);
    if (literal("false")) return Json(false);
    return number();
  }

  std::optional<Json> number() {
    const size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    // JSON forbids leading zeros: 0 and 0.5 are accepted, but 012 is not.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
      if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
        return fail("a number with a leading zero");
    } else if (!digits()) {
      // A lone minus sign or any other character that cannot start a value ends here.
      return fail("not a value");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("no digits after the decimal point");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("no digits in the exponent");
    }
    double v = 0.0;
    const auto r = std::from_chars(s_.data() + start, s_.data() + pos_, v);
    // Overflowing numbers such as 1e400 are rejected; every parsed number is read as a double, not
    // a single.
    if (r.ec != std::errc() || !std::isfinite(v)) return fail("a number out of range");
    return Json(v);
  }

  static void appendUtf8(std::string &out, uint32_t cp) {
    // Encodes a code point in one to four bytes; for example, 0xE9 gives 0xC3 0xA9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::optional<uint32_t> hex4() {
    if (pos_ + 4 > s_.size()) return std::nullopt;
    uint32_t v = 0;
    const auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
    // All four characters must be hex digits; on failure the cursor stays at the first of them.
    if (r.ptr != s_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return v;
  }

  std::optional<std::string> string() {
    ++pos_;  // the opening quote
    std::string out;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return out;
      // Raw control characters must be escaped inside JSON strings.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("a control character in a string");
        return std::nullopt;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash at the very end of the text leaves the loop and fails as an unterminated
      // string.
      if (pos_ >= s_.size()) break;
      switch (const char e = s_[pos_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::optional<uint32_t> cp = hex4();
          if (!cp) {
            fail("a bad \\u escape");
            return std::nullopt;
          }
          if (*cp >= 0xD800 && *cp < 0xDC00 && literal("\\u")) {
            const std::optional<uint32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) {
              fail("a bad surrogate pair");
              return std::nullopt;
            }
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          appendUtf8(out, *cp);
          break;
        }
        default:
          static_cast<void>(e);
          fail("an unknown escape");
          return std::nullopt;
      }
    }
    fail("a string without its closing quote");
    return std::nullopt;
  }

  std::optional<Json> array(int depth) {
    ++pos_;
    Json a = Json::array();
    blanks();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return a;
    }
    for (;;) {
      std::optional<Json> v = value(depth + 1);
      if (!v) return std::nullopt;
      a.push(std::move(*v));
      blanks();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return a;
      }
      // Any other character after an item fails here, as in [1 2].
      return fail("',' or ']' expected");
    }
  }

  std::optional<Json> object(int depth) {
    ++pos_;
    Json o = Json::object();
    blanks();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return o;
    }
    for (;;) {
      blanks();
      // A trailing comma, as in {"a":1,}, fails here, since a name must follow it.
      if (pos_ >= s_.size() || s_[pos_] != '"') return fail("a member name expected");
      std::optional<std::string> key = string();
      if (!key) return std::nullopt;
      blanks();
      if (pos_ >= s_.size() || s_[pos_] != ':') return fail("':' expected");
      ++pos_;
      std::optional<Json> v = value(depth + 1);
      if (!v) return std::nullopt;
      o.set(std::move(*key), std::move(*v));
      blanks();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return o;
      }
      return fail("',' or '}' expected");
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string why_;
};

}  // namespace

std::string toText(const Json &v) {
  std::string out;
  write(out, v, 0);
  // The output always ends in a newline after the last value.
  out += '\n';
  return out;
}

std::optional<Json> parseJson(std::string_view text, std::string *error) {
  return Reader(text).document(error);
}

}  // namespace records

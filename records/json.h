// A small JSON document model for calibration records: values, a reader and
// a writer, without any toolkit. Objects keep their members in the order they
// were set, so a document is written the way it was built and read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace records {

class Json {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  Json() = default;  // null
  Json(bool b) : type_(Type::Bool), bool_(b) {}
  Json(int v) : type_(Type::Number), number_(v) {}
  Json(int64_t v) : type_(Type::Number), number_(static_cast<double>(v)) {}
  Json(uint32_t v) : type_(Type::Number), number_(v) {}
  Json(double v) : type_(Type::Number), number_(v) {}
  // A single-precision value: written with the shortest text that reads back
  // as the same float (0.0512, not 0.05119999870657921).
  Json(float v) : type_(Type::Number), number_(v), single_(true) {}
  Json(std::string s) : type_(Type::String), string_(std::move(s)) {}
  Json(const char *s) : type_(Type::String), string_(s) {}

  static Json array() { return Json(Type::Array); }
  static Json object() { return Json(Type::Object); }

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isNumber() const { return type_ == Type::Number; }
  bool isString() const { return type_ == Type::String; }
  bool isArray() const { return type_ == Type::Array; }
  bool isObject() const { return type_ == Type::Object; }

  // The value, or `otherwise` for a value of another type.
  bool boolean(bool otherwise = false) const { return type_ == Type::Bool ? bool_ : otherwise; }
  double number(double otherwise = 0.0) const {
    return type_ == Type::Number ? number_ : otherwise;
  }
  std::optional<double> optionalNumber() const {
    return type_ == Type::Number ? std::optional<double>(number_) : std::nullopt;
  }
  const std::string &string() const;  // empty for a value that is no string
  bool single() const { return single_; }

  // Arrays.
  const std::vector<Json> &items() const { return items_; }
  Json &push(Json v);

  // Objects: set replaces a member of that name or appends it.
  Json &set(std::string key, Json v);
  const Json *find(std::string_view key) const;
  // The member, or null when there is none (or this is no object).
  const Json &operator[](std::string_view key) const;
  const std::vector<std::pair<std::string, Json>> &members() const { return members_; }

 private:
  explicit Json(Type t) : type_(t) {}

  Type type_ = Type::Null;
  bool bool_ = false;
  double number_ = 0.0;
  bool single_ = false;
  std::string string_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

// The document as text: objects one member a line, indented by two blanks a
// level; arrays of plain values on one line. Numbers that are not finite are
// written as null. Text is UTF-8 and kept as it is, but for the escapes JSON
// needs.
std::string toText(const Json &v);

// Reads a whole document (RFC 8259; surrounding blanks allowed). On failure
// nothing is returned and `error`, when given, says where and why.
std::optional<Json> parseJson(std::string_view text, std::string *error = nullptr);

}  // namespace records

// A JSON document written as it goes: objects, arrays, and values with their
// keys. Numbers are written so that they read back as the same value (a
// float as the shortest text of that float); not-a-number and infinities,
// which JSON cannot hold, become null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class Json {
 public:
  // pretty: one member or element a line, indented by two blanks; else all
  // on one line (a line of JSON Lines).
  explicit Json(bool pretty = true) : pretty_(pretty) {}

  Json &beginObject();
  Json &endObject();
  Json &beginArray();
  Json &endArray();
  // The key of the next value inside an object.
  Json &key(std::string_view name);

  Json &value(std::string_view text);
  Json &value(const char *text) { return value(std::string_view(text)); }
  Json &value(const std::string &text) { return value(std::string_view(text)); }
  Json &value(float number);
  Json &value(double number);
  Json &value(int number) { return value(int64_t{number}); }
  Json &value(uint32_t number) { return value(int64_t{number}); }
  Json &value(int64_t number);
  Json &value(bool flag);
  Json &null();
  template <class T>
  Json &value(const std::optional<T> &v) {
    return v ? value(*v) : null();
  }

  // key(name).value(v)
  template <class T>
  Json &member(std::string_view name, const T &v) {
    return key(name).value(v);
  }

  // The document so far, with a final line break once it is complete.
  std::string str() const;

 private:
  void beforeValue();
  void newline();
  Json &open(char c);
  Json &close(char c);

  bool pretty_;
  std::string out_;
  std::vector<bool> empty_;  // per open container: nothing in it yet
  bool afterKey_ = false;
};

// A JSON string literal of text (quotes and escapes included).
std::string jsonString(std::string_view text);

// The shortest decimal text that reads back as the same float ("0.6", not
// "0.60000002"), with a decimal point in every locale.
std::string shortestText(float number);
std::string shortestText(double number);

}  // namespace cli

// The JSON reader and writer of the records: documents read back as written,
// texts that are no JSON refused with where and why.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/json.h"

namespace {

using records::Json;
using records::parseJson;
using records::toText;

// The document holds one of each kind of value: a string with quotes, a backslash, a newline, a
// tab and a control byte, an integer, a negative number, a float, a large double, a boolean, a
// null, an array of floats and nested containers. Writing it and reading it back must give the
// same values.
TEST(RecordsJson, WrittenDocumentsReadBackTheSame) {
  Json doc = Json::object();
  doc.set("text", "Зазор \"S\", мм\\\n\t\x01");
  doc.set("int", 1234);
  doc.set("negative", -0.5);
  doc.set("float", 0.0512f);
  doc.set("large", 6.02e23);
  doc.set("yes", true);
  doc.set("nothing", Json());
  Json samples = Json::array();
  for (float v : {0.0f, 1.5f, 2.25f}) samples.push(v);
  doc.set("samples", samples);
  Json nested = Json::array();
  // A later check reads "a" back from the first item of "nested", so push must return the element
  // that is stored in the array.
  nested.push(Json::object()).set("a", 1);
  nested.push(Json::array());
  doc.set("nested", nested);

  const std::string text = toText(doc);
  // A float as its own shortest text, plain arrays on one line.
  EXPECT_NE(text.find("\"float\": 0.0512,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"samples\": [0, 1.5, 2.25]"), std::string::npos) << text;
  EXPECT_NE(text.find("\\u0001"), std::string::npos) << text;

  std::string error;
  const std::optional<Json> back = parseJson(text, &error);
  ASSERT_TRUE(back) << error;
  // Writing the parsed document again must match the first text byte for byte, so member order and
  // number formatting survive the round trip.
  EXPECT_EQ(toText(*back), text);
  EXPECT_EQ((*back)["text"].string(), "Зазор \"S\", мм\\\n\t\x01");
  EXPECT_EQ((*back)["int"].number(), 1234);
  // The number is narrowed back to float before comparing, because the double read from "0.0512"
  // need not equal 0.0512f widened to double.
  EXPECT_EQ(static_cast<float>((*back)["float"].number()), 0.0512f);
  EXPECT_TRUE((*back)["nothing"].isNull());
  // A member that is absent reads as null and does not fail.
  EXPECT_TRUE((*back)["missing"].isNull());
  EXPECT_EQ((*back)["nested"].items()[0]["a"].number(), 1);
}

TEST(RecordsJson, NumbersThatAreNotFiniteAreWrittenAsNull) {
  Json a = Json::array();
  a.push(std::numeric_limits<double>::quiet_NaN());
  a.push(std::numeric_limits<float>::infinity());
  // JSON has no NaN or infinity, so both are written as null; the writer ends its text with a
  // newline.
  EXPECT_EQ(toText(a), "[null, null]\n");
}

TEST(RecordsJson, EscapesAndSurrogatesAreRead) {
  const std::optional<Json> v = parseJson(R"(["\u0416\/", "\ud83d\ude00", 1e2, -0])");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->items()[0].string(), "Ж/");
  EXPECT_EQ(v->items()[1].string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(v->items()[2].number(), 100.0);
}

TEST(RecordsJson, TextsThatAreNoJsonAreRefused) {
  const char *cases[] = {"",           "{",         "[1,]",        "{\"a\" 1}",  "{\"a\":1,}",
                         "01",         "1.",        "1e",          "-",          "\"abc",
                         "\"a\nb\"",   "\"\\x\"",   "\"\\u12\"",   "[1] 2",      "nul",
                         "{1: 2}",     "1e999",     "\"\\ud800\\u0041\""};
  for (const char *text : cases) {
    std::string error;
    EXPECT_FALSE(parseJson(text, &error)) << text;
    // Every refusal must say where reading stopped, so its message contains "at byte".
    EXPECT_NE(error.find("at byte"), std::string::npos) << text;
  }
  // 200 nested arrays are balanced and still refused, so the reader keeps nesting below that
  // depth.
  std::string deep(200, '[');
  EXPECT_FALSE(parseJson(deep + std::string(200, ']')));
}

}  // namespace

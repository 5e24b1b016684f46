// The record's tolerance rule and verdict, its document read back, and the
// settings of section RECORDS.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "records/record.h"
#include "records/settings.h"

namespace {

using namespace records;

// The limit is the larger of the absolute part and the per-cent part. The per-cent part is taken
// of the reference, or of the span when the tolerance gives one. The deviation is measured against
// that limit.
TEST(RecordsTolerance, DeviationWithinTheLargerOfPercentAndAbsolute) {
  // For each case: the tolerance, the expected limit, the expected deviation in per cent (none
  // when there is nothing to divide by), and whether the reading counts as within.
  struct Case {
    Tolerance t;
    double reference, reading;
    double limit;
    std::optional<double> percent;
    bool within;
  };
  // Worked numbers. 2.039 against 2.0 deviates by 0.039, which is 1.95 % of 2.0 and inside 0.04.
  // 1.958 deviates by -0.042, which is -2.1 % and outside. 0.419 against 0.4 is 4.75 % but inside
  // the absolute 0.02. With a span of 16, the limit is 0.5 % of 16 = 0.08; a deviation of 0.07 is
  // 0.4375 % and inside, while -0.1 is -0.625 % and outside.
  const Case cases[] = {
      // 2 % of 2 mm = 0.04 mm beats 0.02 mm.
      {{2.0, 0.02}, 2.0, 2.039, 0.04, 1.95, true},
      {{2.0, 0.02}, 2.0, 1.958, 0.04, -2.1, false},
      // At 0.4 mm, 2 % is 0.008 mm: the absolute 0.02 mm holds.
      {{2.0, 0.02}, 0.4, 0.419, 0.02, 4.75, true},
      // A reference of 0 has no per cent; only the absolute part.
      {{2.0, 0.02}, 0.0, 0.015, 0.02, std::nullopt, true},
      {{2.0, 0.02}, 0.0, -0.025, 0.02, std::nullopt, false},
      // Exactly at the limit is within.
      {{5.0, 0.0}, 10.0, 10.5, 0.5, 5.0, true},
      // A current output: per cent of its span of 16 mA.
      {{0.5, 0.0, 16.0}, 4.0, 4.07, 0.08, 0.4375, true},
      {{0.5, 0.0, 16.0}, 20.0, 19.9, 0.08, -0.625, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.reference << " read as " << c.reading);
    const Assessment a = assess(c.t, c.reference, c.reading);
    // The deviation keeps its sign: reading minus reference.
    EXPECT_NEAR(a.deviation, c.reading - c.reference, 1e-12);
    EXPECT_NEAR(a.limit, c.limit, 1e-12);
    ASSERT_EQ(a.percent.has_value(), c.percent.has_value());
    if (c.percent) {
      EXPECT_NEAR(*a.percent, *c.percent, 1e-9);
    }
    EXPECT_EQ(a.within, c.within);
  }
  // A NaN reading must never be judged within.
  EXPECT_FALSE(assess({2.0, 0.02}, 1.0, std::numeric_limits<double>::quiet_NaN()).within);
}

// Builds one as-left reading of a channel, with source "operator"; every other field keeps its
// default.
Verification reading(const char *channel, double reference, double value) {
  Verification v;
  v.channel = channel;
  v.reference = reference;
  v.source = "operator";
  v.reading = value;
  return v;
}

// Two channels, S (2 % or 0.02) and W (5 % or 0.5), with no points yet. The fixed number keeps the
// written document the same on every run.
Record twoChannels() {
  Record r;
  r.calibration.number = "1234-20261209-01";
  r.calibration.channels = {{"S", "mm", {2.0, 0.02}, {}, {}, {}},
                            {"W", "um", {5.0, 0.5}, {}, {}, {}}};
  return r;
}

TEST(RecordsVerdict, FollowsTheReadingsAsLeft) {
  struct Case {
    const char *name;
    std::vector<Verification> asLeft;
    Verdict s, w, overall;
  };
  const Case cases[] = {
      {"no reading yet", {}, Verdict::Pending, Verdict::Pending, Verdict::Pending},
      {"S good, W not verified", {reading("S", 1.0, 1.01)}, Verdict::Pass,
       Verdict::Pending, Verdict::Pending},
      {"both good",
       {reading("S", 1.0, 1.01), reading("W", 20.0, 20.5)},
       Verdict::Pass, Verdict::Pass, Verdict::Pass},
      {"one S reading out of tolerance",
       {reading("S", 1.0, 1.01), reading("S", 3.0, 3.2),
        reading("W", 20.0, 20.5)},
       Verdict::Fail, Verdict::Pass, Verdict::Fail},
      {"W fails though S is not verified", {reading("W", 20.0, 22.0)}, Verdict::Pending,
       Verdict::Fail, Verdict::Fail},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record r = twoChannels();
    r.asLeft = c.asLeft;
    EXPECT_EQ(channelVerdict(r, r.calibration.channels[0]), c.s);
    EXPECT_EQ(channelVerdict(r, r.calibration.channels[1]), c.w);
    EXPECT_EQ(overallVerdict(r), c.overall);
  }
  EXPECT_STREQ(verdictText(Verdict::Pass), "годен");
  EXPECT_STREQ(verdictText(Verdict::Fail), "не годен");
  EXPECT_STREQ(verdictText(Verdict::Pending), "не определен");
}

// Every part of the calibration is filled in, so the round trip covers each field the writer
// knows.
TEST(RecordsDocument, ReadsBackWhatWasWritten) {
  Record r = twoChannels();
  Calibration &c = r.calibration;
  c.localTime = "2026-12-09T14:05:33+03:00";
  c.utcTime = "2026-12-09T11:05:33Z";
  c.operatorName = "Иванов И. И.";
  c.workstation = "стенд 1";
  c.program = "sentune 0.1.0";
  c.sensor = {1, 1234, "2.05", "COM1", 57600, 1};
  c.references = {{"bench", {}, {}, 0, 0}, {"e140", "E-140", "E140-SIM-0001", 30018.76, 15008}};
  c.table = TableFile{"/d/1234/09122026_1405.cf", "table.bin", 6144, 0xBEEF};
  Point p;
  p.n = 3;
  p.reference = 0.9f;
  p.source = "bench";
  p.voltage = 0.78;
  p.voltageTyped = true;
  p.asFound = 0.93;
  c.channels[0].points = {p};
  c.channels[0].coefficients = {{"Ks2", 1.0, 1.0}};
  c.channels[0].graph = Graph{0, 2.5f, 0, 6, {0.05f, 2.4f, {0.0f, 6.0f}}, Curve{0.1f, 2.3f, {1}}};
  r.asLeft = {{"S", "2026-12-09T14:10:00+03:00", 1.0, "operator", 1.004, std::nullopt, std::nullopt}};

  const std::string text = recordText(r);
  const std::optional<Json> doc = parseJson(text);
  ASSERT_TRUE(doc);
  // Readings as left and the verdict come last.
  const auto &members = doc->members();
  ASSERT_GE(members.size(), 2u);
  EXPECT_EQ(members[members.size() - 2].first, "asLeft");
  EXPECT_EQ(members.back().first, "verdict");
  // S passed with 1.004 against 1.0, but W has no reading, so the overall verdict stays
  // undetermined.
  EXPECT_EQ((*doc)["verdict"]["text"].string(), "не определен");
  EXPECT_EQ((*doc)["verdict"]["channels"]["S"].string(), "pass");
  // Each point and reading carries its assessment.
  const Json &point = (*doc)["channels"].items()[0]["points"].items()[0];
  // The reference is stored as a float, so the deviation uses 0.9f widened to double, with a loose
  // tolerance. 0.03 exceeds the larger of 0.018 (2 % of 0.9) and 0.02, so the point is outside.
  EXPECT_NEAR(point["deviation"].number(), 0.93 - 0.9f, 1e-6);
  // The default passed is true, so a missing "within" member would make this check fail rather
  // than pass.
  EXPECT_TRUE(point["within"].boolean(true) == false);
  EXPECT_TRUE((*doc)["asLeft"].items()[0]["within"].boolean());

  std::string error;
  const std::optional<Record> back = recordFromJson(*doc, &error);
  ASSERT_TRUE(back) << error;
  // Rebuilding the record from the document and writing it again must give the same text.
  EXPECT_EQ(recordText(*back), text);
}

// Each document is valid JSON but no record. In turn: not an object, a wrong format tag, a kind
// other than "tables", no number, and a sensor number given as a string.
TEST(RecordsDocument, OtherDocumentsAreNoRecords) {
  const char *cases[] = {
      "[]",
      R"({"format": "something else", "number": "1", "kind": "tables"})",
      R"({"format": "sentune-calibration-record/1", "number": "1", "kind": "repair"})",
      R"({"format": "sentune-calibration-record/1", "kind": "tables"})",
      R"({"format": "sentune-calibration-record/1", "number": "1", "kind": "tables",
          "sensor": {"number": "1234"}})",
  };
  for (const char *text : cases) {
    const std::optional<Json> doc = parseJson(text);
    ASSERT_TRUE(doc) << text;
    std::string error;
    EXPECT_FALSE(recordFromJson(*doc, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

// The file name carries the process id, so parallel runs do not share it. Values that are not
// numbers, negative, or a current per cent of 0 are rejected, and the defaults stay in their
// place. A workstation that is not set falls back to the host name.
TEST(RecordsSettings, SectionRecordsOverDefaults) {
  const std::string ini =
      (std::filesystem::temp_directory_path() / ("records_" + std::to_string(::getpid()) + ".ini"))
          .string();
  std::ofstream(ini) << "[RECORDS]\nOperator=Петров\nToleranceS=1.5\nToleranceSAbs=0\n"
                        "ToleranceW=abc\nToleranceV=-3\nToleranceVAbs=0.2\nToleranceI=0\n";
  const RecordSettings s = readRecordSettings(ini);
  EXPECT_EQ(s.operatorName, "Петров");
  EXPECT_EQ(s.workstation, hostName());
  EXPECT_EQ(s.gap.percent, 1.5);
  EXPECT_EQ(s.gap.absolute, 0.0);
  EXPECT_EQ(s.displacement.percent, 5.0) << "not a number: the default";
  EXPECT_EQ(s.velocity.percent, 5.0) << "negative: the default";
  EXPECT_EQ(s.velocity.absolute, 0.2);
  EXPECT_EQ(s.current.percent, 0.5) << "0 per cent would refuse every reading";
  // Removed before the second part, which needs a settings file that does not exist.
  std::filesystem::remove(ini);

  // Without a file, every value is a default, and the operator is the login name, which must not
  // be empty.
  const RecordSettings none = readRecordSettings("/nonexistent/x.ini");
  EXPECT_EQ(none.operatorName, loginName());
  EXPECT_FALSE(none.operatorName.empty());
  EXPECT_EQ(none.gap.percent, 2.0);
  EXPECT_EQ(none.gap.absolute, 0.02);
}

}  // namespace

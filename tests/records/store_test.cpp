// Where records lie and how they are written: numbers per sensor and day,
// never a record over another, readings added without touching what the
// record held, a journal that adds each reading to the newest record of its
// channel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "records/journal.h"
#include "records/store.h"

namespace {

using namespace records;
namespace fs = std::filesystem;

// Reads the file in binary, so comparisons see its exact bytes.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each channel gets one point, read as 1.1 against 1.0. The deviation of 0.1 exceeds the limit of
// 0.02, so every as-found point is outside.
Record sample(int32_t sensor, std::vector<std::string> channels) {
  Record r;
  r.calibration.sensor.number = sensor;
  r.calibration.operatorName = "Иванов";
  for (const std::string &c : channels) {
    Channel ch{c, "mm", {2.0, 0.02}, {}, {}, {}};
    Point p;
    p.n = 1;
    p.reference = 1.0;
    p.source = "bench";
    p.asFound = 1.1;
    ch.points.push_back(p);
    r.calibration.channels.push_back(ch);
  }
  return r;
}

// Only the date is set; the time of day stays zero.
std::tm day(int year, int month, int mday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  return t;
}

// Each process works in its own folder, named by its id. The folder is emptied before each test
// and removed after it.
class RecordsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("records_store_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The trailing slash matters: the store builds paths by appending to this text.
  std::string dataDir() const { return dir_.string() + "/"; }

  fs::path dir_;
};

// Record numbers are the sensor, the day and a two-digit sequence. The sequence starts at 01 for
// each sensor and each day. Going back to an earlier day goes on after its last number, so the
// fifth step gets 03.
TEST_F(RecordsStore, NumbersCountPerSensorAndDayAndNeverReplaceARecord) {
  const RecordStore store(dataDir());
  // Records of a sensor lie in a "records" folder inside the sensor's own folder under the data
  // directory.
  EXPECT_EQ(store.directory(1234), dataDir() + "1234/records");
  struct Step {
    int32_t sensor;
    std::tm day;
    const char *number;
  };
  const Step steps[] = {
      {1234, day(2026, 12, 9), "1234-20261209-01"}, {1234, day(2026, 12, 9), "1234-20261209-02"},
      {77, day(2026, 12, 9), "77-20261209-01"},     {1234, day(2026, 12, 10), "1234-20261210-01"},
      {1234, day(2026, 12, 9), "1234-20261209-03"},
  };
  for (const Step &s : steps) {
    Record r = sample(s.sensor, {"S"});
    std::string path;
    // create writes the assigned number into the record and returns the path of the new file.
    const WriteResult w = store.create(r, s.day, path);
    ASSERT_TRUE(w) << w.error;
    EXPECT_EQ(r.calibration.number, s.number);
    EXPECT_EQ(path, store.directory(s.sensor) + "/" + s.number + ".json");
    Record back;
    ASSERT_TRUE(readRecordFile(path, back));
    EXPECT_EQ(back.calibration.number, s.number);
  }
  // A file of another program under the next number stays as it is; the
  // record takes the number after it.
  const std::string taken = store.directory(1234) + "/1234-20261209-04.json";
  std::ofstream(taken) << "another program's record";
  Record r = sample(1234, {"S"});
  std::string path;
  ASSERT_TRUE(store.create(r, day(2026, 12, 9), path));
  EXPECT_EQ(r.calibration.number, "1234-20261209-05");
  EXPECT_EQ(readFile(taken), "another program's record");
  // Six files: the four records of sensor 1234 from the steps, the foreign file and the new
  // record. Sensor 77 has its own folder.
  EXPECT_EQ(recordFiles(store.directory(1234)).size(), 6u);
  // In the order of their numbers, whatever the width of the sequence.
  const std::vector<std::string> files = recordFiles(store.directory(1234));
  EXPECT_EQ(fs::path(files.front()).filename(), "1234-20261209-01.json");
  EXPECT_EQ(fs::path(files.back()).filename(), "1234-20261210-01.json");
  EXPECT_EQ(certificatePath(files.front()), store.directory(1234) + "/1234-20261209-01.pdf");
}

// newestRecordOf picks the record with the highest number that has the channel. Files that do not
// read as records are passed over.
TEST_F(RecordsStore, TheNewestRecordOfAChannelTakesItsReadings) {
  const RecordStore store(dataDir());
  const std::string dir = store.directory(1234);
  // The folder does not exist yet, and that gives no result instead of an error.
  EXPECT_EQ(newestRecordOf(dir, "S"), std::nullopt) << "no folder yet";
  struct Made {
    std::vector<std::string> channels;
    std::tm day;
  };
  const Made made[] = {{{"S"}, day(2026, 12, 9)},
                       {{"S", "W"}, day(2026, 12, 9)},
                       {{"W"}, day(2026, 12, 10)},
                       {{"Z"}, day(2026, 12, 10)}};
  std::vector<std::string> paths;
  for (const Made &m : made) {
    Record r = sample(1234, m.channels);
    paths.emplace_back();
    ASSERT_TRUE(store.create(r, m.day, paths.back()));
  }
  // A file of another program, numbered after them all.
  std::ofstream(dir + "/1234-20261211-01.json") << "another program's record";
  // S is in the first two records, so the second is newest. W is in the second and third, so the
  // third is newest. The foreign file has a later number but is no record.
  EXPECT_EQ(newestRecordOf(dir, "S"), paths[1]);
  EXPECT_EQ(newestRecordOf(dir, "W"), paths[2]);
  EXPECT_EQ(newestRecordOf(dir, "Z"), paths[3]);
  EXPECT_EQ(newestRecordOf(dir, "X"), std::nullopt);
}

// commitNew refuses to replace an existing file, leaves the old content in place and removes its
// temporary file.
TEST_F(RecordsStore, ACommitNewNeverReplacesAFile) {
  // What create relies on: the exclusive commit of the platform layer.
  const std::string path = dataDir() + "x.json";
  std::ofstream(path) << "first";
  platform::AtomicFile f;
  ASSERT_EQ(f.create(path), 0u);
  ASSERT_EQ(f.write("second", 6), 0u);
  EXPECT_EQ(f.commitNew(), platform::kErrFileExists);
  EXPECT_EQ(readFile(path), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file left";
}

// addVerification appends an as-left reading and rewrites only what follows the part the record
// already held, then the verdict.
TEST_F(RecordsStore, AReadingChangesNothingTheRecordHeld) {
  const RecordStore store(dataDir());
  Record r = sample(1234, {"S", "W"});
  std::string path;
  ASSERT_TRUE(store.create(r, day(2026, 12, 9), path));
  // A record as another writer laid it out (its own spacing): what it holds
  // stays byte for byte, whatever this writer would have made of it.
  std::string text = readFile(path);
  // The held part ends where the asLeft member starts, indented by two spaces.
  const size_t readings = text.find("\n  \"asLeft\": ");
  ASSERT_NE(readings, std::string::npos);
  std::string held = text.substr(0, readings);
  const size_t at = held.find("\"operator\": ");
  // Three extra spaces before the operator key give a layout this writer would never produce, so
  // rewriting the held part would show up.
  held.insert(at, "   ");
  std::ofstream(path, std::ios::trunc) << held << text.substr(readings);

  Record updated;
  // S read as 1.01 against 1.0 is inside 0.02. W read as 1.3 deviates by 0.3, outside its limit of
  // 0.02, so the record fails.
  ASSERT_TRUE(addVerification(path, {"S", "t1", 1.0, "operator", 1.01, {}, {}}, &updated));
  ASSERT_TRUE(addVerification(path, {"W", "t2", 1.0, "operator", 1.3, {}, {}}, &updated));
  const std::string now = readFile(path);
  // Every byte before the readings is unchanged.
  EXPECT_EQ(now.substr(0, held.size()), held);
  EXPECT_EQ(updated.asLeft.size(), 2u);
  EXPECT_EQ(overallVerdict(updated), Verdict::Fail);
  Record back;
  ASSERT_TRUE(readRecordFile(path, back));
  EXPECT_EQ(back.asLeft.size(), 2u);
  EXPECT_EQ(back.calibration.operatorName, "Иванов");
  const std::optional<Json> doc = parseJson(now);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["verdict"]["text"].string(), "не годен");

  // A channel the record does not have, and a record that is no record:
  // refused, nothing written.
  const WriteResult other = addVerification(path, {"Z", "t3", 1.0, "operator", 1.0, {}, {}});
  EXPECT_FALSE(other);
  EXPECT_NE(other.error.find("нет канала Z"), std::string::npos) << other.error;
  EXPECT_EQ(readFile(path), now);
  const std::string broken = dataDir() + "broken.json";
  // Half of a valid record is no JSON, so the reading is refused and the file is left as it was.
  std::ofstream(broken) << now.substr(0, now.size() / 2);
  const WriteResult b = addVerification(broken, {"S", "t", 1.0, "operator", 1.0, {}, {}});
  EXPECT_FALSE(b);
  EXPECT_NE(b.error.find("поврежден"), std::string::npos) << b.error;
  EXPECT_EQ(readFile(broken), now.substr(0, now.size() / 2));
}

// Under a data directory that is a regular file no folder can be created, so create reports
// path-not-found with its error message.
TEST_F(RecordsStore, AFolderThatCannotBeMadeIsReported) {
  // A Data directory that is a file: no folder can be made under it, for
  // root too.
  std::ofstream(dataDir() + "file") << "x";
  const RecordStore store(dataDir() + "file/");
  Record r = sample(1234, {"S"});
  std::string path;
  const WriteResult w = store.create(r, day(2026, 12, 9), path);
  EXPECT_FALSE(w);
  EXPECT_EQ(w.code, platform::kErrPathNotFound);
  EXPECT_NE(w.error.find("Не удалось записать протокол калибровки"), std::string::npos) << w.error;
}

// The callback is called once for each record the journal writes, with the record's path; here it
// returns an empty string.
TEST_F(RecordsStore, TheJournalAddsEachReadingToTheNewestRecordOfItsChannel) {
  std::vector<std::string> certified;
  Journal journal(dataDir(), RecordSettings{}, [&](const std::string &path, const Record &) {
    certified.push_back(path);
    return std::string();
  });
  const std::time_t now = std::time(nullptr);
  // With no record of sensor 1234 yet, a reading has nowhere to go and is refused.
  EXPECT_FALSE(journal.verify(1234, {"S", "", 1.0, "operator", 1.0, {}, {}}))
      << "no record yet: a reading before any calibration is no verification";
  ASSERT_TRUE(journal.write(sample(1234, {"S", "W"}), now));
  ASSERT_TRUE(journal.write(sample(1234, {"W"}), now));
  ASSERT_TRUE(journal.write(sample(99, {"S"}), now));
  // takeReport lists the records written since the last call, in order of writing; the first one
  // is marked created.
  Journal::Report report = journal.takeReport();
  ASSERT_EQ(report.entries.size(), 3u);
  EXPECT_TRUE(report.error.empty());
  const std::string first = report.entries[0].path, second = report.entries[1].path;
  EXPECT_TRUE(report.entries[0].created);
  EXPECT_EQ(certified.size(), 3u);

  // S exists only in the first record of sensor 1234, so its reading goes there. Both W readings
  // go to the second, newer record. 10.1 against 10.0 and 20.1 against 20.0 are within 5 %.
  EXPECT_TRUE(journal.verify(1234, {"S", "", 1.0, "operator", 1.001, {}, {}}));
  EXPECT_TRUE(journal.verify(1234, {"W", "", 10.0, "e140", 10.1, {}, {}}));
  EXPECT_TRUE(journal.verify(1234, {"W", "", 20.0, "e140", 20.1, {}, {}}));
  // No record of sensor 1234 has channel Z.
  EXPECT_FALSE(journal.isOpen(1234, "Z"));
  Record a, b;
  ASSERT_TRUE(readRecordFile(first, a));
  ASSERT_TRUE(readRecordFile(second, b));
  EXPECT_EQ(a.asLeft.size(), 1u) << "S only: W went to the newer record";
  EXPECT_EQ(b.asLeft.size(), 2u);
  // The first record never gets a W reading, so it stays Pending. The second has both W readings
  // within, so it passes.
  EXPECT_EQ(overallVerdict(a), Verdict::Pending) << "W of the first record never verified";
  EXPECT_EQ(overallVerdict(b), Verdict::Pass);

  // This report lists the records the readings went into, with their reading counts, not marked as
  // created.
  report = journal.takeReport();
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_FALSE(report.entries[0].created);
  EXPECT_EQ(report.entries[0].readings, 1);
  EXPECT_EQ(report.entries[1].readings, 2);
  EXPECT_EQ(report.entries[1].verdict, Verdict::Pass);
  // Taking the report empties it.
  EXPECT_TRUE(journal.takeReport().entries.empty());
}

}  // namespace

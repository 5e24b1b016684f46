/*
 * Tests the INI reader and writer against one file in a fresh temporary directory per test. Reads
 * fall back to a default, sections and keys match without regard to case, and values and integers
 * follow fixed parsing rules. Writes change only their own line and keep spacing, line ends, a
 * byte order mark, the file's mode and a symbolic link. put and get move the raw bytes of path_,
 * and entries lists the directory so a test can see that no temporary file is left beside the
 * target. Permission cases run the write in a forked child as an ordinary user, and one test
 * drives four threads at a single file.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::iniReadInt;
using platform::iniReadString;
using platform::iniWriteString;

namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so after the call tmpl holds the name of the
    // directory it made.
    std::string tmpl = (fs::temp_directory_path() / "ini_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "sentune.ini").string();
  }
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }

  // Binary mode sends the text unchanged, so \r\n and a byte order mark reach the file as given;
  // the temporary stream is closed at the end of the statement.
  void put(const std::string &text) const { std::ofstream(path_, std::ios::binary) << text; }
  // Returns the whole file byte for byte, or an empty string when it cannot be opened.
  std::string get() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Bare file names only; tests count them to show that a write left nothing beside the target.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename());
    return names;
  }

  fs::path dir_;
  std::string path_;
};

// A read of a missing file must not create it; the first write creates the section header and the
// key line, each ending in \n.
TEST_F(IniTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
  EXPECT_EQ(iniReadString(path_, "E140", "Rate", "30000"), "30000");
  EXPECT_EQ(iniReadInt(path_, "E140", "NM", 15008), 15008);
  EXPECT_FALSE(fs::exists(path_));

  ASSERT_TRUE(iniWriteString(path_, "SETTINGS", "IdStr", "rk.dll,1,9600,20,100"));
  EXPECT_EQ(get(), "[SETTINGS]\nIdStr=rk.dll,1,9600,20,100\n");
  EXPECT_EQ(iniReadString(path_, "SETTINGS", "IdStr", ""), "rk.dll,1,9600,20,100");
}

TEST_F(IniTest, SectionsAndKeysMatchWithoutRegardToCase) {
  put("[Settings]\nDeviceId=300\n");
  EXPECT_EQ(iniReadString(path_, "SETTINGS", "deviceid", ""), "300");
  EXPECT_EQ(iniReadInt(path_, "settings", "DEVICEID", 0), 300);

  ASSERT_TRUE(iniWriteString(path_, "sEtTiNgS", "DEVICEID", "44"));
  // A write whose spelling differs still finds the existing line and replaces only its value.
  EXPECT_EQ(get(), "[Settings]\nDeviceId=44\n") << "the file keeps its own spelling";
}

// Each case expects "-" when the key is not found: lines starting with ; or # are comments, the
// first of two duplicate keys wins, a line without '=' is no key, and a key above every section is
// found under no section name. Blanks around section names and keys are trimmed on both sides, so
// " b " and " K " find "[ B ]" and k. A section that appears again, here [a], continues [A]. A
// matching pair of quotes is stripped, and an unmatched one stays part of the value.
TEST_F(IniTest, ReadsValuesByThePrivateProfileRules) {
  put("top=outside any section\n"
      "[A]\n"
      "  spaced   =   value with inner  blanks  \t\n"
      "eq=a=b\n"
      ";hidden=comment\n"
      "#also=comment\n"
      "dup=first\n"
      "no equals sign\n"
      "dup=second\n"
      "empty=\n"
      "quoted=\"  kept blanks  \"\n"
      "single='x'\n"
      "half=\"x\n"
      "[ B ]\n"
      "k=b1\n"
      "[a]\n"
      "late=from the second A\n");
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"A", "spaced", "value with inner  blanks"},
      {"A", "eq", "a=b"},
      {"A", ";hidden", "-"},
      {"A", "#also", "-"},
      {"A", "hidden", "-"},
      {"A", "dup", "first"},
      {"A", "no equals sign", "-"},
      {"A", "empty", ""},
      {"A", "quoted", "  kept blanks  "},
      {"A", "single", "x"},
      {"A", "half", "\"x"},
      {"A", "top", "-"},
      {"", "top", "-"},
      {"B", "k", "b1"},
      {" b ", " K ", "b1"},
      {"A", "late", "from the second A"},
      {"C", "k", "-"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(iniReadString(path_, c.section, c.key, "-"), c.expected)
        << "[" << c.section << "] " << c.key;
  }
}

// The value is trimmed, its quotes removed, and then an optional sign and leading decimal digits
// are read up to the first other character. "0x10" stops at x and gives 0, and an empty value
// gives the default 77. Overlong numbers wrap to 32 bits: 4294967295 gives -1, and 99999999999 -
// 23 * 4294967296 = 1215752191.
TEST_F(IniTest, IntegersFollowTheLeadingDigits) {
  struct Case {
    const char *value;
    int expected;
  } cases[] = {
      {"12", 12},
      {"  -7  ", -7},
      {"+5", 5},
      {"15008abc", 15008},
      {"abc", 0},
      {"-", 0},
      {"0x10", 0},
      {"3.9", 3},
      {"", 77},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"4294967295", -1},
      {"99999999999", 1215752191},
      // Quotes go as they go for text: the same value, as text and as a number.
      {"\"42\"", 42},
      {"'-3'", -3},
      {"\"\"", 77},
  };
  for (const Case &c : cases) {
    // Each case rewrites the whole file, so no value is left over from an earlier case.
    put(std::string("[E140]\nNM=") + c.value + "\n");
    EXPECT_EQ(iniReadInt(path_, "E140", "NM", 77), c.expected) << '"' << c.value << '"';
  }
  EXPECT_EQ(iniReadInt(path_, "E140", "absent", -3), -3);
}

TEST_F(IniTest, WritesChangeOnlyTheirLine) {
  const std::string before =
      "; sentune settings\n"
      "\n"
      "[SETTINGS]\n"
      "IdStr = rk.dll,3,19200,20,100\n"
      "S1=0.1\n"
      "; trailing comment of SETTINGS\n"
      "\n"
      "[Unknown]\n"
      "x=1\n"
      "\n"
      "[E140]\n"
      "NM=15008\n";
  put(before);

  ASSERT_TRUE(iniWriteString(path_, "SETTINGS", "IdStr", "rk.dll,4,9600,20,100"));
  std::string expected = before;
  // 21 is the length of the old value rk.dll,3,19200,20,100, so only the value changes and the " =
  // " before it stays.
  expected.replace(expected.find("rk.dll,3,19200"), 21, "rk.dll,4,9600,20,100");
  EXPECT_EQ(get(), expected) << "spacing around '=' stays";

  ASSERT_TRUE(iniWriteString(path_, "SETTINGS", "S2", "0.2"));
  // 7 is the length of "S1=0.1\n": the new key goes right after the section's last key line, ahead
  // of the comment and blank line that end the section.
  expected.insert(expected.find("S1=0.1\n") + 7, "S2=0.2\n");
  EXPECT_EQ(get(), expected) << "a new key follows the section's last key";

  ASSERT_TRUE(iniWriteString(path_, "Extra", "k", "v"));
  // A new section is appended after a blank line, at the end of the file, even though [SETTINGS]
  // and [E140] exist.
  expected += "\n[Extra]\nk=v\n";
  EXPECT_EQ(get(), expected) << "a new section goes to the end";

  ASSERT_TRUE(iniWriteString(path_, "Empty", "k", "v"));
  expected += "\n[Empty]\nk=v\n";
  EXPECT_EQ(get(), expected);
}

TEST_F(IniTest, AValueWithBlanksInFrontKeepsItsLineWriteAfterWrite) {
  put("[A]\nk = 1\n");
  // The writer keeps the existing "k = " prefix and appends the value as given. The second,
  // identical write leaves the same line, while the reader trims the leading blanks and returns
  // just "v".
  ASSERT_TRUE(iniWriteString(path_, "A", "k", "  v"));
  ASSERT_TRUE(iniWriteString(path_, "A", "k", "  v"));
  EXPECT_EQ(get(), "[A]\nk =  v\n");
  EXPECT_EQ(iniReadString(path_, "A", "k", "-"), "v");
}

TEST_F(IniTest, ACarriageReturnEndingTheFileIsNoPartOfTheLastValue) {
  // The lone \r ends the last line rather than belonging to the value. An append first ends that
  // line with \n and then adds a blank line and the new section.
  put("[A]\nk='1'\r");
  EXPECT_EQ(iniReadString(path_, "A", "k", "-"), "1");
  ASSERT_TRUE(iniWriteString(path_, "B", "x", "2"));
  EXPECT_EQ(iniReadString(path_, "A", "k", "-"), "1") << "a write elsewhere keeps the value";
  EXPECT_EQ(get(), "[A]\nk='1'\r\n\n[B]\nx=2\n");
}

TEST_F(IniTest, KeepsLineEndsByteOrderMarkAndUtf8) {
  // The file uses \r\n and its last line has no line end. The byte order mark is not part of the
  // first section name, a replaced line keeps its \r\n, and an appended key first ends the last
  // line with \r\n and then uses \r\n itself.
  put("\xEF\xBB\xBF[A]\r\nname=Датчик\r\nlast=no line end");
  EXPECT_EQ(iniReadString(path_, "A", "name", ""), "Датчик");
  EXPECT_EQ(iniReadString(path_, "A", "last", ""), "no line end");

  ASSERT_TRUE(iniWriteString(path_, "A", "name", "вибрация"));
  EXPECT_EQ(get(), "\xEF\xBB\xBF[A]\r\nname=вибрация\r\nlast=no line end");

  ASSERT_TRUE(iniWriteString(path_, "A", "added", "1"));
  EXPECT_EQ(get(), "\xEF\xBB\xBF[A]\r\nname=вибрация\r\nlast=no line end\r\nadded=1\r\n");
}

TEST_F(IniTest, RoundTripsTextsWithEverythingAValueCanHold) {
  // Each value is written under its own key and read back unchanged: empty, several '=', a leading
  // ';', brackets, an inner tab and a control byte. None of them has blanks at either end.
  const std::vector<std::string> values = {
      "0.90", "", "a=b=c", "; not a comment here", "[not a section]", "Гц \t tab", "x\x01y"};
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string key = "K" + std::to_string(i);
    ASSERT_TRUE(iniWriteString(path_, "S", key, values[i])) << key;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(iniReadString(path_, "S", "K" + std::to_string(i), "-"), values[i]);
  }
}

TEST_F(IniTest, RefusesWhatWouldBreakTheFile) {
  put("[A]\nk=1\n");
  struct Case {
    const char *section, *key, *value;
  } cases[] = {
      {"A", "k", "two\nlines"}, {"A", "k", "cr\r"}, {"A", "", "v"},
      {"A", "a=b", "v"},        {"", "k", "v"},     {"A]", "k", "v"},
      {"A", "[k", "v"},         {"A", ";k", "v"},   {"A\nB", "k", "v"},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(iniWriteString(path_, c.section, c.key, c.value)) << c.section << "/" << c.key;
  }
  EXPECT_EQ(get(), "[A]\nk=1\n");
}

TEST_F(IniTest, KeepsModeAndSymbolicLink) {
  put("[A]\nk=1\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  const std::string link = (dir_ / "link.ini").string();
  fs::create_symlink(path_, link);

  // The write goes through the link: the link stays a link, its target gets the new content with
  // mode 0640 kept, and the directory holds only the file and the link.
  ASSERT_TRUE(iniWriteString(link, "A", "k", "2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(get(), "[A]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries().size(), 2u) << "no temporary file is left";
}

// Runs a write as an ordinary user in a child process: root may read and
// write anything, so permission tests give up root first. Returns the
// write's result, or nullopt when the child could not run it.
std::optional<bool> writeAsOrdinaryUser(const std::string &path, const std::string &value) {
  // The child exits 1 when the write succeeds, 0 when it is refused, and 3 when it cannot become
  // nobody.
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::geteuid() == 0) {
      const passwd *nobody = ::getpwnam("nobody");
      if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
        ::_exit(3);
      }
    }
    ::_exit(iniWriteString(path, "SETTINGS", "IdStr", value) ? 1 : 0);
  }
  int status = 0;
  // Any other exit code or a signal gives nullopt, so false means only that the write itself was
  // refused.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 1;
}

TEST_F(IniTest, PermissionFailuresKeepTheOldFile) {
  struct Case {
    const char *what;
    mode_t dirMode, fileMode;
  } cases[] = {{"read-only directory", 0555, 0666}, {"unreadable file", 0777, 0222}};
  const std::string before = "[SETTINGS]\nIdStr=rk.dll,1,9600,20,100\nS1=0.1\n";
  for (const Case &c : cases) {
    put(before);
    ASSERT_EQ(::chmod(path_.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), c.dirMode), 0);
    EXPECT_EQ(writeAsOrdinaryUser(path_, "changed"), std::optional<bool>(false)) << c.what;
    // Access is restored before get, so the fixture can read the file back and the next case can
    // rewrite it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(get(), before) << c.what;
    // One entry means the failed write left no temporary file behind.
    EXPECT_EQ(entries().size(), 1u) << c.what;
  }
}

TEST_F(IniTest, RelativePathIsWrittenBesideItsFile) {
  const fs::path home = fs::current_path();
  // Both results are captured and the working directory restored before any check, so a failing
  // expectation cannot leave the process in dir_.
  fs::current_path(dir_);
  const bool written = iniWriteString("sentune.ini", "A", "k", "v");
  const std::string read = iniReadString("sentune.ini", "A", "k", "");
  fs::current_path(home);
  EXPECT_TRUE(written);
  EXPECT_EQ(read, "v");
  EXPECT_EQ(get(), "[A]\nk=v\n");
  // A relative path puts the replacement's temporary file beside the target in the current
  // directory, and nothing else remains there.
  EXPECT_EQ(entries(), std::vector<std::string>{"sentune.ini"});
}

// With a directory where the file should be, the write fails, the read returns the default, and no
// other entry appears.
TEST_F(IniTest, WriteOverADirectoryFailsWithoutLeftovers) {
  fs::create_directory(path_);
  EXPECT_FALSE(iniWriteString(path_, "A", "k", "v"));
  EXPECT_EQ(iniReadString(path_, "A", "k", "def"), "def");
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(IniTest, SeveralKeysInOneWriteGiveWhatSeparateWritesGive) {
  const std::string before = "[Other]\nk=1\n\n[SETTINGS]\nS1=0.05\nS5=\n; end\n[E140]\nNM=64";
  // "s5" matches the empty "S5=" line, S2 is given twice and the later value wins, and [E140]'s
  // last line has no line end. The batch must produce exactly the bytes of four separate writes
  // applied to a copy.
  const platform::IniEntry entries[] = {
      {"S2", "0.40"}, {"s5", "2.30"}, {"S10", "6.05"}, {"S2", "0.41"}};
  const std::string separate = (dir_ / "separate.ini").string();
  std::ofstream(separate, std::ios::binary) << before;
  for (const platform::IniEntry &e : entries)
    ASSERT_TRUE(iniWriteString(separate, "SETTINGS", e.key, e.value));
  put(before);
  ASSERT_TRUE(platform::iniWriteStrings(path_, "SETTINGS", entries));
  std::ifstream in(separate, std::ios::binary);
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(get(), expected.str());

  const platform::IniEntry bad[] = {{"S3", "0.90"}, {"a=b", "v"}};
  // One key with '=' makes the whole batch fail, so S3 is not written either.
  EXPECT_FALSE(platform::iniWriteStrings(path_, "SETTINGS", bad));
  EXPECT_EQ(get(), expected.str()) << "one bad key writes nothing";

  const std::string none = (dir_ / "none.ini").string();
  // An empty batch succeeds without creating the file.
  EXPECT_TRUE(platform::iniWriteStrings(none, "SETTINGS", {}));
  EXPECT_FALSE(fs::exists(none)) << "no keys, no file";
}

TEST_F(IniTest, ConcurrentWritersOfOneFileLoseNothing) {
  put("[A]\n");
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Four threads each write 25 distinct keys into the same section at the same time.
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
        EXPECT_TRUE(iniWriteString(path_, "A", key, std::to_string(t * 1000 + k)));
      }
    });
  }
  for (std::thread &th : threads)
    th.join();
  // Every one of the 100 keys must read back with its value t * 1000 + k; for example, t2k7 holds
  // 2007.
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
      EXPECT_EQ(iniReadInt(path_, "A", key, -1), t * 1000 + k) << key;
    }
  }
}

}  // namespace

// The layers as docs/architecture.md draws them, kept by the sources: the
// dependency matrix is read from that page, and every include of every
// source under a project folder must keep to it. The checker itself is tried
// on small trees that break the rules one way each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/layers/include_rules.h"

namespace layers {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as one string; a file that cannot be opened yields an empty string, which
// the matrix parse then has to turn down on its own.
std::string readFile(const fs::path &p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the failure message, one line per violation and one per unlisted folder, so a failed
// expectation names every offending include at once; an empty result gives an empty string.
std::string describe(const ScanResult &r) {
  std::string text;
  for (const Violation &v : r.violations)
    text += v.file + ":" + std::to_string(v.line) + ": \"" + v.include + "\" reaches " + v.used +
            "/, which its folder may not use\n";
  for (const std::string &f : r.unlisted)
    text += f + "/ has a CMakeLists.txt but no row in the matrix\n";
  return text;
}

// Runs on the real tree: the page must parse, its uses must form layers, and no include or folder
// may break them.
TEST(Layers, TheSourcesKeepToTheMatrixOfArchitectureMd) {
  // The root from which both the architecture page is read and the folders are scanned, so page
  // and tree always come from the same checkout.
  const fs::path root = SENTUNE_SOURCE_DIR;
  std::string error;
  // ASSERT rather than EXPECT: without a matrix there is nothing to check the cycle or the scan
  // against.
  const std::optional<Matrix> m = parseMatrix(readFile(root / "docs" / "architecture.md"), error);
  ASSERT_TRUE(m) << "docs/architecture.md: " << error;
  EXPECT_EQ(findCycle(*m), "");
  // The scan runs even when a cycle was found, so one run reports both kinds of trouble.
  const ScanResult r = scanTree(root, *m);
  // Violations and unlisted folders are checked together so that a single message from describe
  // lists them all.
  EXPECT_TRUE(r.violations.empty() && r.unlisted.empty()) << describe(r);
  // Every layer of the program is there, so the scan above covered them.
  for (const char *f : {"platform", "ui", "link", "device", "adc", "resources", "dialogs",
                        "calibration", "search", "app", "sim"})
    EXPECT_EQ(m->uses.count(f), 1u) << f;
}

// A small project: low/ at the bottom, mid/ on it, top/ on both.
constexpr const char *kMatrix = R"(
Some text before.

| folder \ uses | low | mid | top |
|---|---|---|---|
| `low/` | · | | |
| `mid/` | x | · | |
| `top/` | x | x | · |

Some text after.
)";

// Each test gets a fresh tree of three folders under the temporary directory, parsed against
// kMatrix, and loses it again in TearDown.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests from sharing a
    // directory.
    root_ = fs::temp_directory_path() /
            ("layers_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run that stopped early may have left under the same name.
    fs::remove_all(root_);
    // An empty CMakeLists.txt is enough to make a directory a project folder for scanTree.
    for (const char *f : {"low", "mid", "top"})
      put(std::string(f) + "/CMakeLists.txt", "");
    put("low/l.h", "");
    // An include that keeps to the matrix (mid may use low), so the fixture alone yields no
    // violation.
    put("mid/a.h", "#include \"low/l.h\"\n");
    put("mid/sub/b.h", "");
    put("top/t.h", "");
    // Sits below an include/ subdirectory, so "only_in_top.h" is neither beside any source nor at
    // the root and can only be found by name.
    put("top/include/only_in_top.h", "");
    std::string error;
    // ASSERT inside SetUp ends the test before its body runs if kMatrix stops parsing.
    std::optional<Matrix> m = parseMatrix(kMatrix, error);
    ASSERT_TRUE(m) << error;
    matrix_ = *m;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes `content` to `rel` under the root, creating parent directories first; an existing file
  // is overwritten.
  void put(const std::string &rel, const std::string &content) {
    fs::create_directories((root_ / rel).parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any scan reads it.
    std::ofstream(root_ / rel) << content;
  }

  fs::path root_;
  Matrix matrix_;
};

// Each case adds its files to the fixture's tree, scans, and compares the violations in the order
// scanTree reports them; in the first case "l.h" is found neither beside top/t.cpp nor at the
// root, so it is taken as low/l.h, which top may use.
TEST_F(Tree, IncludesThatReachAFolderNotAllowedAreFound) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> found;  // "file:line -> folder"
  };
  const Case cases[] = {
      {"allowed: below, beside, own folder, system, unknown, commented out",
       {{"mid/a.cpp",
         "#include \"a.h\"\n#include \"low/l.h\"\n#include \"mid/sub/b.h\"\n"
         "#include <vector>\n#include \"gtest/gtest.h\"\n// #include \"top/t.h\"\n"},
        {"top/t.cpp", "  #  include \"mid/a.h\"\n#include \"l.h\"\n"}},
       {}},
      {"a folder path upwards",
       {{"low/l.cpp", "#include <string>\n#include \"mid/a.h\"\n"}},
       {"low/l.cpp:2 -> mid"}},
      {"a path relative to the file",
       {{"low/l.cpp", "#include \"../top/t.h\"\n"}},
       {"low/l.cpp:1 -> top"}},
      {"a bare name found only in another folder",
       {{"mid/m.cpp", "#include \"only_in_top.h\"\n"}},
       {"mid/m.cpp:1 -> top"}},
      {"a file deep inside a folder, a header file",
       {{"mid/sub/deep/x.h", "#include \"top/t.h\"\n"}},
       {"mid/sub/deep/x.h:1 -> top"}},
  };
  // The fixture's headers stay for every case; only each case's own files come and go.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto &[path, content] : c.files)
      put(path, content);
    const ScanResult r = scanTree(root_, matrix_);
    std::vector<std::string> found;
    for (const Violation &v : r.violations)
      found.push_back(v.file + ":" + std::to_string(v.line) + " -> " + v.used);
    EXPECT_EQ(found, c.found);
    EXPECT_TRUE(r.unlisted.empty());
    // Removing the case's files keeps one case's violations out of the next case's scan;
    // directories such as mid/sub/deep stay, but they hold no source.
    for (const auto &file : c.files)
      fs::remove(root_ / file.first);
  }
}

// A folder without a row is reported as unlisted, and its include of top/t.h is not counted as a
// violation.
TEST_F(Tree, AFolderWithoutARowIsFound) {
  put("extra/CMakeLists.txt", "");
  put("extra/e.cpp", "#include \"top/t.h\"\n");
  put("notes/readme.txt", "");  // no CMakeLists.txt: no project folder
  const ScanResult r = scanTree(root_, matrix_);
  EXPECT_EQ(r.unlisted, std::vector<std::string>{"extra"});
  EXPECT_TRUE(r.violations.empty());
}

// Each malformed table must be refused, and the error must contain the given fragment; only a
// fragment is compared so the rest of the wording may change.
TEST(Matrix, AMalformedOneIsRefused) {
  // A valid header for the two columns low and mid, to which the row cases add rows.
  const std::string head = "| folder \\ uses | low | mid |\n|---|---|---|\n";
  const struct {
    const char *name;
    std::string text;
    const char *says;  // part of the error
  } cases[] = {
      {"no table", "| folder | uses |\n|---|---|\n| `low/` | x |\n", "no table"},
      {"a doubled row", head + "| `low/` | · | |\n| `mid/` | x | · |\n| `mid/` | x | · |\n",
       "doubled"},
      {"a doubled column", "| folder \\ uses | low | low |\n|---|---|---|\n", "doubled"},
      {"a row without a column", head + "| `low/` | · | |\n| `mid/` | x | · |\n| `top/` | | |\n",
       "names no column"},
      {"a column without a row", head + "| `low/` | · | |\n", "has no row"},
      {"a cell neither x nor empty", head + "| `low/` | · | |\n| `mid/` | yes | · |\n", "reads"},
      {"no mark on the diagonal", head + "| `low/` | | |\n| `mid/` | x | · |\n", "reads"},
      {"too few cells", head + "| `low/` | · |\n| `mid/` | x | · |\n", "cells"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(parseMatrix(c.text, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// In the cyclic table low uses top, top uses mid and mid uses low, so the reported cycle starts at
// low and follows those uses back to it.
TEST(Matrix, ACycleIsFound) {
  std::string error;
  const std::optional<Matrix> layered = parseMatrix(kMatrix, error);
  ASSERT_TRUE(layered) << error;
  EXPECT_EQ(findCycle(*layered), "");
  const std::optional<Matrix> cyclic = parseMatrix(R"(| folder \ uses | low | mid | top |
|---|---|---|---|
| `low/` | · | | x |
| `mid/` | x | · | |
| `top/` | | x | · |
)",
                                                   error);
  ASSERT_TRUE(cyclic) << error;
  EXPECT_EQ(findCycle(*cyclic), "low -> top -> mid -> low");
}

}  // namespace
}  // namespace layers

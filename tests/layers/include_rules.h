// The dependency matrix of docs/architecture.md and the includes that keep to
// it: which folder's headers a source file may include. Used by layers_test
// on the project's own tree and on small trees of its own making.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace layers {

struct Matrix {
  std::vector<std::string> folders;                   // in the order of the rows
  std::map<std::string, std::set<std::string>> uses;  // a folder's own included
};

// The matrix in `markdown`: the table whose first header cell is
// "folder \ uses", one column per folder, one row per folder (`name/`), cells
// "x" (may use), "·" (itself, on the diagonal only) or empty. Nothing, with
// the reason in `error`, when there is no such table or it is malformed.
std::optional<Matrix> parseMatrix(const std::string &markdown, std::string &error);

// A cycle among the folders, as "a -> b -> a"; empty when the uses form
// layers.
std::string findCycle(const Matrix &matrix);

struct Violation {
  std::string file;     // relative to the root
  int line;             // 1-based
  std::string include;  // as written
  std::string used;     // the folder it reaches
};

struct ScanResult {
  std::vector<Violation> violations;
  std::vector<std::string> unlisted;  // project folders without a row
};

// Every quoted #include of the C and C++ files under the project folders of
// `root` (its directories with a CMakeLists.txt) that reaches a folder its
// own folder may not use. An include is looked up as the compiler does:
// beside the file, then from the root; a name found neither way is taken to
// be the header of that name (or ending in that path) in any project folder,
// and every such folder must be allowed. Names found nowhere (system and
// generated headers) are not the matrix's business.
ScanResult scanTree(const std::filesystem::path &root, const Matrix &matrix);

}  // namespace layers

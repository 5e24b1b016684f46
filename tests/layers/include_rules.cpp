/*
 * Checks the project's include layering against a markdown dependency matrix. parseMatrix finds
 * the table whose corner cell is the marker and records, for each row folder, the column folders
 * it may use; findCycle searches those uses depth-first for a cycle; scanTree walks the sources of
 * every listed project folder, resolves each quoted include to the folders it reaches and reports
 * each use the matrix does not allow, along with project folders the matrix lacks.
 */
#include "tests/layers/include_rules.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace layers {

namespace fs = std::filesystem;

namespace {

constexpr const char *kCorner = "folder \\ uses";
// Marks a folder's own cell on the diagonal.
constexpr const char *kSelf = "·";

std::string trim(const std::string &s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The cells of a table line "| a | b |".
std::vector<std::string> cellsOf(const std::string &line) {
  std::string inner = trim(line);
  // A line that does not start with '|' gives no cells, which ends a table.
  if (inner.empty() || inner.front() != '|') return {};
  inner.erase(0, 1);
  if (!inner.empty() && inner.back() == '|') inner.pop_back();
  std::vector<std::string> cells;
  std::stringstream in(inner);
  for (std::string cell; std::getline(in, cell, '|');)
    cells.push_back(trim(cell));
  // getline drops a trailing empty field, so "| a ||" would lose its last cell without this.
  if (!inner.empty() && inner.back() == '|') cells.push_back({});  // a last empty cell
  return cells;
}

// "`name/`" -> "name"; empty when the cell is not written so.
std::string rowFolder(const std::string &cell) {
  // The shortest accepted cell is backtick, one character, slash, backtick.
  if (cell.size() < 4 || cell.front() != '`' || cell.back() != '`') return {};
  std::string name = cell.substr(1, cell.size() - 2);
  if (name.back() != '/') return {};
  name.pop_back();
  return name;
}

bool isSource(const fs::path &p) {
  static const std::set<std::string> kExtensions = {".c", ".cc", ".cpp", ".cxx",
                                                    ".h", ".hh", ".hpp"};
  return kExtensions.count(p.extension().string()) != 0;
}

std::vector<std::string> projectFolders(const fs::path &root) {
  std::vector<std::string> folders;
  for (const fs::directory_entry &e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // Only visible folders with a CMakeLists.txt count; sorting gives a stable order.
    if (e.is_directory() && name.front() != '.' && fs::exists(e.path() / "CMakeLists.txt"))
      folders.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The top folder of a path inside root; empty for one outside.
std::string topFolderOf(const fs::path &root, const fs::path &p) {
  const fs::path rel = p.lexically_normal().lexically_relative(root);
  // A path outside root starts with ".." once made relative.
  if (rel.empty() || *rel.begin() == "..") return {};
  return rel.begin()->string();
}

bool endsWith(const fs::path &path, const fs::path &tail) {
  auto p = std::distance(path.begin(), path.end());
  auto t = std::distance(tail.begin(), tail.end());
  // Compares whole components, so "a/rk.h" matches "src/a/rk.h" but not "src/ba/rk.h".
  return t <= p && std::equal(tail.begin(), tail.end(), std::next(path.begin(), p - t));
}

}  // namespace

std::optional<Matrix> parseMatrix(const std::string &markdown, std::string &error) {
  std::vector<std::string> lines;
  std::stringstream in(markdown);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);

  size_t at = 0;
  // Skips every line before the header row.
  while (at < lines.size() && (cellsOf(lines[at]).empty() || cellsOf(lines[at])[0] != kCorner))
    ++at;
  if (at == lines.size()) {
    error = std::string("no table whose first header cell is \"") + kCorner + "\"";
    return std::nullopt;
  }
  const std::vector<std::string> header = cellsOf(lines[at]);
  std::vector<std::string> columns(header.begin() + 1, header.end());
  for (size_t c = 0; c < columns.size(); ++c) {
    // Each column name must be non-empty and appear once.
    if (columns[c].empty() || std::count(columns.begin(), columns.end(), columns[c]) > 1) {
      error = "column " + std::to_string(c + 1) + " (\"" + columns[c] + "\") is empty or doubled";
      return std::nullopt;
    }
  }

  Matrix m;
  // at += 2 steps over the header and its separator line; the table ends at the first line with no
  // cells.
  for (at += 2; at < lines.size() && !cellsOf(lines[at]).empty(); ++at) {
    const std::vector<std::string> cells = cellsOf(lines[at]);
    const std::string folder = rowFolder(cells[0]);
    const std::string where = "line " + std::to_string(at + 1) + ": ";
    const auto column = std::find(columns.begin(), columns.end(), folder);
    if (folder.empty() || column == columns.end()) {
      error = where + "row " + cells[0] + " names no column";
      return std::nullopt;
    }
    if (m.uses.count(folder) != 0) {
      error = where + "row " + cells[0] + " is doubled";
      return std::nullopt;
    }
    // Checked after the folder so that the message can name the row.
    if (cells.size() != header.size()) {
      error = where + std::to_string(cells.size()) + " cells, the header has " +
              std::to_string(header.size());
      return std::nullopt;
    }
    std::set<std::string> &uses = m.uses[folder];
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string &cell = cells[c + 1];
      const bool diagonal = columns[c] == folder;
      // The diagonal must hold exactly the marker and any other cell only x or nothing; an x under
      // a row's own folder fails.
      if (diagonal != (cell == kSelf) || (!diagonal && cell != "x" && !cell.empty())) {
        error = where + "cell " + columns[c] + " of " + folder + " reads \"" + cell +
                "\"; x, empty, or · on the diagonal only";
        return std::nullopt;
      }
      // The diagonal marker is stored too, so every folder may use itself.
      if (!cell.empty()) uses.insert(columns[c]);
    }
    m.folders.push_back(folder);
  }
  // Every column has a row, so uses.at in findCycle and scanTree finds each folder the table
  // names.
  for (const std::string &c : columns) {
    if (m.uses.count(c) == 0) {
      error = "column " + c + " has no row";
      return std::nullopt;
    }
  }
  return m;
}

std::string findCycle(const Matrix &matrix) {
  enum class Mark { None, OnPath, Done };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path;
  std::string cycle;
  // Depth-first search with three marks: reaching a folder still on the path closes a cycle,
  // written from that folder round to itself, as in a -> b -> a.
  const std::function<bool(const std::string &)> visit = [&](const std::string &f) {
    mark[f] = Mark::OnPath;
    path.push_back(f);
    for (const std::string &g : matrix.uses.at(f)) {
      // The diagonal self use is not a cycle.
      if (g == f) continue;
      if (mark[g] == Mark::OnPath) {
        for (auto it = std::find(path.begin(), path.end(), g); it != path.end(); ++it)
          cycle += *it + " -> ";
        cycle += g;
        return true;
      }
      if (mark[g] == Mark::None && visit(g)) return true;
    }
    path.pop_back();
    mark[f] = Mark::Done;
    return false;
  };
  for (const std::string &f : matrix.folders) {
    // Stops at the first cycle found.
    if (mark[f] == Mark::None && visit(f)) return cycle;
  }
  return {};
}

ScanResult scanTree(const fs::path &rootIn, const Matrix &matrix) {
  const fs::path root = fs::absolute(rootIn).lexically_normal();
  ScanResult result;
  std::vector<fs::path> sources;
  for (const std::string &folder : projectFolders(root)) {
    // Folders missing from the matrix are reported and not scanned, so every scanned file's folder
    // has a row.
    if (matrix.uses.count(folder) == 0) {
      result.unlisted.push_back(folder);
      continue;
    }
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root / folder)) {
      if (e.is_regular_file() && isSource(e.path())) sources.push_back(e.path());
    }
  }
  std::sort(sources.begin(), sources.end());

  // The folders a quoted include of `file` reaches; empty for one outside the project.
  const auto reached = [&](const fs::path &file, const std::string &include) {
    // Resolves beside the including file first, then from the root, then by any source whose path
    // ends in the include; only the last can reach several folders.
    const fs::path beside = file.parent_path() / include;
    if (fs::is_regular_file(beside)) return std::set<std::string>{topFolderOf(root, beside)};
    if (fs::is_regular_file(root / include))
      return std::set<std::string>{topFolderOf(root, root / include)};
    std::set<std::string> folders;
    for (const fs::path &s : sources) {
      if (endsWith(s, fs::path(include).lexically_normal())) folders.insert(topFolderOf(root, s));
    }
    return folders;
  };

  // Only quoted includes match; angle-bracket includes are not checked.
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const fs::path &file : sources) {
    const std::string folder = topFolderOf(root, file);
    const std::set<std::string> &allowed = matrix.uses.at(folder);
    std::ifstream in(file);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      for (const std::string &used : reached(file, m[1].str())) {
        // An empty folder means the include resolved outside the project, which is always allowed.
        if (!used.empty() && allowed.count(used) == 0)
          result.violations.push_back(
              {file.lexically_relative(root).string(), lineNo, m[1].str(), used});
      }
    }
  }
  return result;
}

}  // namespace layers

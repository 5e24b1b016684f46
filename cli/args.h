// The command line of qvzctl: a command, its operands and options, in any
// order ("qvzctl --json scan --all" and "qvzctl scan --all --json" are the
// same). Options take their value as "--name value" or "--name=value"; "--"
// ends the options.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Args {
  std::string command;                        // empty when none was given
  std::vector<std::string> operands;          // after the command, in order
  std::map<std::string, std::string> values;  // options with a value, by name without "--"
  std::set<std::string> flags;                // options without a value

  bool has(const std::string &flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> value(const std::string &name) const;
};

// Parses argv[1..]. On failure the message says what is wrong.
std::optional<Args> parseArgs(int argc, const char *const *argv, std::string &error);

// The options a command accepts besides the target and --json/--help: a
// message for the first other one used, empty when all apply.
std::string checkOptions(const Args &args, std::initializer_list<std::string_view> allowed);

// Whole numbers as a script writes them: decimal digits only, within lo-hi.
std::optional<long long> parseInteger(std::string_view text, long long lo, long long hi);

}  // namespace cli

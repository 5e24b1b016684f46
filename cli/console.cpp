/*
 * Writes one prefixed, flushed message line to the error stream.
 */
#include "cli/console.h"

#include <ostream>

namespace cli {

void Console::message(const std::string &text) const {
  err << "qvzctl: " << text << '\n' << std::flush;
}

}  // namespace cli

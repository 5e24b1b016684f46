// Prompts of the commands that take values one by one at Enter (calibrate,
// verify).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/console.h"

namespace cli {

// A line from standard input; nothing at its end. While it is awaited, and
// when both ends are a terminal, `live` redraws the prompt with the sensor's
// present reading (with the echo off, so that keys do not break the line);
// the line stays on the screen with the last reading and what was typed.
std::optional<std::string> promptLine(const Console &console, const std::string &prompt,
                                      const std::function<std::string()> &live);

}  // namespace cli

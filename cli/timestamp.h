// Times as logs and scripts want them.
#pragma once

#include <chrono>
#include <string>

namespace cli {

// RFC 3339 in UTC with milliseconds: "2026-05-01T12:34:56.789Z".
std::string rfc3339(std::chrono::system_clock::time_point t);

// "1 мин 05 с", "12 с": a duration for people.
std::string durationText(std::chrono::milliseconds d);

}  // namespace cli

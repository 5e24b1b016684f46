#include "cli/timestamp.h"

#include <cstdio>
#include <ctime>

namespace cli {

std::string rfc3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // Floor division, so that times before 1970 keep a positive millisecond.
  time_t seconds = static_cast<time_t>(ms / 1000);
  long milli = static_cast<long>(ms % 1000);
  if (milli < 0) {
    milli += 1000;
    --seconds;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];  // room for any int the compiler can imagine in the fields
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milli);
  return text;
}

std::string durationText(std::chrono::milliseconds d) {
  const long long s = (d.count() + 999) / 1000;
  char text[40];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld ч %02lld мин", s / 3600, s % 3600 / 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%lld мин %02lld с", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld с", s);
  }
  return text;
}

}  // namespace cli

/*
 * Reads the RECORDS section of an ini file into RecordSettings. The operator and workstation names
 * fall back to the login name and the host name. Each tolerance keeps the value it already has
 * unless its key holds a valid number.
 */
#include "records/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/ini.h"

namespace records {

namespace {

constexpr const char *kSection = "RECORDS";

// A decimal number with a point, in any locale; `otherwise` for anything else.
double readNumber(const std::string &ini, const char *key, double otherwise, bool zeroAllowed) {
  const std::string text = platform::iniReadString(ini, kSection, key, "");
  double v = 0;
  // from_chars ignores the locale and must use up the whole text; "0,5" stops at the comma and
  // gives `otherwise`, and so do negatives, infinities and NaN.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
      !std::isfinite(v) || v < 0 || (v == 0 && !zeroAllowed))
    return otherwise;
  return v;
}

void readTolerance(const std::string &ini, const char *key, const char *absKey, Tolerance &t) {
  // A percentage of 0 is refused, but an absolute allowance of 0 is accepted.
  t.percent = readNumber(ini, key, t.percent, false);
  if (absKey) t.absolute = readNumber(ini, absKey, t.absolute, true);
}

}  // namespace

const Tolerance &RecordSettings::tolerance(Family f) const {
  switch (f) {
    case Family::Gap: return gap;
    case Family::Displacement: return displacement;
    case Family::Velocity: return velocity;
    case Family::Current: break;
  }
  // Current, and any value outside the enumerators, gives the current tolerance.
  return current;
}

RecordSettings readRecordSettings(const std::string &iniPath) {
  RecordSettings s;
  s.operatorName = platform::iniReadString(iniPath, kSection, "Operator", "");
  if (s.operatorName.empty()) s.operatorName = loginName();
  s.workstation = platform::iniReadString(iniPath, kSection, "Workstation", "");
  if (s.workstation.empty()) s.workstation = hostName();
  readTolerance(iniPath, "ToleranceS", "ToleranceSAbs", s.gap);
  readTolerance(iniPath, "ToleranceW", "ToleranceWAbs", s.displacement);
  readTolerance(iniPath, "ToleranceV", "ToleranceVAbs", s.velocity);
  // The current tolerance has no absolute key, so its absolute value stays as it is.
  readTolerance(iniPath, "ToleranceI", nullptr, s.current);
  return s;
}

std::string programText(const std::string &program) {
  return program + " " + SENTUNE_VERSION;
}

// The effective user's passwd entry comes first, then USER, and the result is empty when neither
// gives a name.
std::string loginName() {
  if (const passwd *pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  const char *user = std::getenv("USER");
  return user ? user : "";
}

std::string hostName() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps its last byte zero, so the name stays terminated
  // even when it is cut short; a failed call gives an empty name.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace records

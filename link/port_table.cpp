#include "link/port_table.h"

#include <algorithm>

#include "platform/process.h"

namespace rk {
namespace {

constexpr uint32_t kLineTimeMask = 0xFFFFFF;

uint32_t usersOf(const RkSharedPortEntry &entry) {
  return std::min<uint32_t>(entry.Count, kMaxPortUsers);
}

void removeAt(RkSharedPortEntry &entry, uint32_t i) {
  const uint32_t count = usersOf(entry);
  for (uint32_t j = i + 1; j < count; ++j)
    entry.Users[j - 1] = entry.Users[j];
  entry.Users[count - 1] = {};
  entry.Count = static_cast<uint8_t>(count - 1);
}

uint32_t lineTimeUnits(int64_t ns) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ns / kLineTimeUnitNs) & kLineTimeMask);
}

}  // namespace

void setLastByteTime(RkSharedPortEntry &entry, int64_t ns) {
  const uint32_t units = lineTimeUnits(ns);
  for (int i = 0; i < 3; ++i)
    entry.LastByteTime[i] = static_cast<uint8_t>(units >> (8 * i));
}

int64_t silentFor(const RkSharedPortEntry &entry, int64_t nowNs) {
  const uint32_t last = entry.LastByteTime[0] | entry.LastByteTime[1] << 8 |
                        static_cast<uint32_t>(entry.LastByteTime[2]) << 16;
  // Both times were cut down to whole units: one unit less than their
  // difference is never more than the time that passed.
  const uint32_t units = (lineTimeUnits(nowNs) - last) & kLineTimeMask;
  return units == 0 ? 0 : (static_cast<int64_t>(units) - 1) * kLineTimeUnitNs;
}

void dropStaleUsers(RkSharedPortEntry &entry) {
  entry.Count = static_cast<uint8_t>(usersOf(entry));
  for (uint32_t i = 0; i < entry.Count;) {
    if (platform::processAlive(entry.Users[i].ProcessId)) {
      ++i;
    } else {
      removeAt(entry, i);
    }
  }
}

bool registerUser(RkSharedPortEntry &entry, uint32_t handle, uint32_t pid) {
  if (entry.Count >= kMaxPortUsers) return false;
  entry.Users[entry.Count] = {handle, pid};
  ++entry.Count;
  return true;
}

void unregisterUser(RkSharedPortEntry &entry, uint32_t handle, uint32_t pid) {
  const uint32_t count = usersOf(entry);
  for (uint32_t i = 0; i < count; ++i) {
    if (entry.Users[i].Handle == handle && entry.Users[i].ProcessId == pid) {
      removeAt(entry, i);
      return;
    }
  }
}

}  // namespace rk

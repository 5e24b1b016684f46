// The area that ties the connections of different processes on one port
// together: a named shared-memory area holding the port table (16 entries,
// one per port, each listing the processes that have the port open) and,
// after it, when each port's line last carried a byte. A port's entry and
// its time are read and changed only while its port mutex is held.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rk {

inline constexpr uint32_t kPortCount = 16;
inline constexpr uint32_t kMaxPortUsers = 8;

#pragma pack(push, 1)
struct RkSharedPortUser {
  uint32_t Handle;     // the port descriptor in the registering process
  uint32_t ProcessId;  // the registering process
};

struct RkSharedPortEntry {
  uint32_t Count;  // registered users, 0 to 8, packed at the front of Users
  RkSharedPortUser Users[kMaxPortUsers];
};

// Its 1088 bytes are what other programs that share the ports know and map.
struct RkSharedPortTable {
  RkSharedPortEntry Ports[kPortCount];
};

// What follows the table in the same area: when the line of each port last
// carried a byte, in ns of the monotonic clock (platform/sleep.h: the
// system's, the same in every process); 0 until it has.
struct RkSharedLineTimes {
  int64_t LastByteNs[kPortCount];
};

struct RkSharedArea {
  RkSharedPortTable Table;
  RkSharedLineTimes Lines;
};
#pragma pack(pop)

static_assert(sizeof(RkSharedPortEntry) == 68);
static_assert(offsetof(RkSharedPortEntry, Count) == 0);
static_assert(offsetof(RkSharedPortEntry, Users) == 4);
static_assert(sizeof(RkSharedPortTable) == 1088);
static_assert(offsetof(RkSharedArea, Lines) == 1088);
static_assert(sizeof(RkSharedArea) == 1088 + 8 * kPortCount);

// Drops the pairs of processes that no longer exist.
void dropStaleUsers(RkSharedPortEntry &entry);

// Adds the pair; false when the entry already has kMaxPortUsers.
bool registerUser(RkSharedPortEntry &entry, uint32_t handle, uint32_t pid);

// Removes the first pair equal to (handle, pid), moving later pairs forward.
void unregisterUser(RkSharedPortEntry &entry, uint32_t handle, uint32_t pid);

}  // namespace rk

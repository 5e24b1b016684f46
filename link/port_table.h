// The table that ties the connections of different processes on one port
// together: a named shared-memory area of 16 entries, one per port, each
// listing the processes that have the port open and telling when the line
// last carried a byte. An entry is read and changed only while its port
// mutex is held.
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

// The table keeps its size of 1088 bytes, which other users of it rely on,
// and every byte of it had a use: the one room is the first word of an
// entry, whose user count never exceeds 8. Its low byte stays the count; the
// three above carry the time of the line's last byte.
struct RkSharedPortEntry {
  uint8_t Count;  // registered users, packed at the front of Users
  // When the line last carried a byte: the monotonic clock (platform/sleep.h)
  // in units of kLineTimeUnitNs, modulo 2^24, least significant byte first.
  uint8_t LastByteTime[3];
  RkSharedPortUser Users[kMaxPortUsers];
};

struct RkSharedPortTable {
  RkSharedPortEntry Ports[kPortCount];
};
#pragma pack(pop)

static_assert(sizeof(RkSharedPortEntry) == 68);
static_assert(offsetof(RkSharedPortEntry, LastByteTime) == 1);
static_assert(offsetof(RkSharedPortEntry, Users) == 4);
static_assert(sizeof(RkSharedPortTable) == 1088);

// 10 us: 24 bits of it run for 167 s before they wrap.
inline constexpr int64_t kLineTimeUnitNs = 10000;

// Records ns as the time the line last carried a byte. It must have passed:
// the field cannot tell a time to come.
void setLastByteTime(RkSharedPortEntry &entry, int64_t ns);

// How long the line has been silent at nowNs, never more than it has: exact
// to 20 us for up to 167 s; after a longer silence, which the field cannot
// tell, any value up to 167 s (so a caller waiting for a silence shorter than
// that waits at most once, and rarely, in vain).
int64_t silentFor(const RkSharedPortEntry &entry, int64_t nowNs);

// Drops the pairs of processes that no longer exist.
void dropStaleUsers(RkSharedPortEntry &entry);

// Adds the pair; false when the entry already has kMaxPortUsers.
bool registerUser(RkSharedPortEntry &entry, uint32_t handle, uint32_t pid);

// Removes the first pair equal to (handle, pid), moving later pairs forward.
void unregisterUser(RkSharedPortEntry &entry, uint32_t handle, uint32_t pid);

}  // namespace rk

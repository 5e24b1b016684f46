// The Windows platform layer on its own, run under Wine: named mutexes and
// their abandonment, shared memory, processes, files read and replaced
// whole, texts and names.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/ipc_name.h"
#include "platform/named_mutex.h"
#include "platform/port_map.h"
#include "platform/process.h"
#include "platform/serial_port.h"
#include "platform/shared_memory.h"
#include "platform/sleep.h"

namespace {

using platform::LockResult;

// A name of this run's own, so that runs at once never meet.
std::string uniqueName(const std::string &base) {
  // Process id plus the tick count keeps two runs, or two tests of one run, from opening the same
  // named object.
  return base + "." + std::to_string(::GetCurrentProcessId()) + "." +
         std::to_string(::GetTickCount64());
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Windows gives a mutex to a thread, so b has to lock on another thread: on this one it would only
// count as a further recursive take by the owner.
TEST(NamedMutex, RecursiveAndExclusive) {
  const std::string name = uniqueName("RK_TEST_MUTEX");
  platform::NamedMutex a, b;
  ASSERT_EQ(a.open(name), 0u);
  ASSERT_EQ(b.open(name), 0u);
  EXPECT_EQ(a.lock(0), LockResult::Acquired);
  // Taken twice, it must be released twice before anyone else can have it.
  EXPECT_EQ(a.lock(0), LockResult::Acquired) << "its owner takes it again";
  // Waits 50 ms and gives up, since a still holds it.
  std::thread([&] { EXPECT_EQ(b.lock(50), LockResult::TimedOut); }).join();
  a.unlock();
  std::thread([&] { EXPECT_EQ(b.lock(0), LockResult::TimedOut) << "still held once"; }).join();
  a.unlock();
  std::thread([&] {
    EXPECT_EQ(b.lock(0), LockResult::Acquired);
    b.unlock();
  }).join();
}

// The thread ends without unlocking, so the system marks the mutex abandoned; the next waiter owns
// it and is told so.
TEST(NamedMutex, AThreadThatEndsHoldingItAbandonsIt) {
  const std::string name = uniqueName("RK_TEST_MUTEX");
  platform::NamedMutex a, b;
  ASSERT_EQ(a.open(name), 0u);
  ASSERT_EQ(b.open(name), 0u);
  std::thread([&] {
    ASSERT_EQ(a.lock(platform::NamedMutex::kInfinite), LockResult::Acquired);
  }).join();
  EXPECT_EQ(b.lock(1000), LockResult::Abandoned);
  // obtained() treats Abandoned as holding the lock, which is why b must unlock it next.
  EXPECT_TRUE(platform::obtained(LockResult::Abandoned));
  b.unlock();
  EXPECT_EQ(b.lock(0), LockResult::Acquired) << "released normally after the take-over";
  b.unlock();
}

TEST(NamedMutex, NotOpenFails) {
  platform::NamedMutex m;
  EXPECT_FALSE(m.isOpen());
  EXPECT_EQ(m.lock(0), LockResult::Failed);
}

// The init callback runs only for the caller that created the mapping: the second open finds it
// and leaves the bytes alone, so initialised stays 1.
TEST(SharedMemory, TheCreatorKnowsItAndOthersSeeTheSameBytes) {
  const std::string name = uniqueName("RK_TEST_SHM");
  platform::SharedMemory a, b;
  bool created = false;
  int initialised = 0;
  auto init = [&](void *p) {
    ++initialised;
    static_cast<char *>(p)[0] = 'x';
  };
  ASSERT_EQ(a.openOrCreate(name, 1088, init, &created), 0u);
  EXPECT_TRUE(created);
  ASSERT_EQ(b.openOrCreate(name, 1088, init, &created), 0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(initialised, 1);
  const auto *pa = static_cast<const char *>(a.data());
  auto *pb = static_cast<char *>(b.data());
  EXPECT_EQ(pb[0], 'x');
  EXPECT_EQ(pb[1087], 0) << "zero-filled";
  pb[100] = 'y';
  EXPECT_EQ(pa[100], 'y');
  // a is not the sole user while b still has the mapping open.
  EXPECT_TRUE(a.markUser());
  EXPECT_FALSE(a.soleUser()) << "the system removes it with its last handle";
}

// A mapping made shorter by a version that knew a shorter layout is joined
// for what it has, if that is at least what the caller cannot do without.
// (The system may round the mapping up to whole pages: then the longer view
// succeeds, over bytes every view shares.)
TEST(SharedMemory, MappingOfAShorterLayoutIsJoinedForWhatItHas) {
  const std::string name = uniqueName("RK_TEST_SHM");
  platform::SharedMemory old, current, tooShort;
  bool created = true;
  // Stands in for the older, 1088-byte layout; the next open asks for 1216 bytes but accepts 1088
  // at the least.
  ASSERT_EQ(old.openOrCreate(name, 1088, {}, &created), 0u);
  ASSERT_EQ(current.openOrCreate(name, 1216, {}, &created, 1088), 0u);
  EXPECT_FALSE(created);
  EXPECT_TRUE(current.size() == 1088 || current.size() == 1216) << current.size();
  static_cast<char *>(current.data())[1087] = 'c';
  EXPECT_EQ(static_cast<const char *>(old.data())[1087], 'c') << "one mapping";
  // 65536 bytes at the least is more than a 1088-byte mapping holds even after rounding to whole
  // pages, so the open fails and leaves the object closed.
  EXPECT_NE(tooShort.openOrCreate(name, 2 * 65536, {}, &created, 65536), 0u)
      << "never a view beyond the mapping";
  EXPECT_FALSE(tooShort.isOpen());
}

// Closing the only handle removes the mapping, so the second open creates it afresh and finds a
// zero byte where 'x' was.
TEST(SharedMemory, GoneWithItsLastHandle) {
  const std::string name = uniqueName("RK_TEST_SHM");
  bool created = false;
  {
    platform::SharedMemory a;
    ASSERT_EQ(a.openOrCreate(name, 64, {}, &created), 0u);
    static_cast<char *>(a.data())[0] = 'x';
  }
  platform::SharedMemory b;
  ASSERT_EQ(b.openOrCreate(name, 64, {}, &created), 0u);
  EXPECT_TRUE(created);
  EXPECT_EQ(static_cast<char *>(b.data())[0], 0);
}

TEST(Process, AliveWhileRunning) {
  EXPECT_TRUE(platform::processAlive(platform::currentProcessId()));
  EXPECT_EQ(platform::currentProcessId(), ::GetCurrentProcessId());
  // Process id 0 is never reported alive.
  EXPECT_FALSE(platform::processAlive(0));
  // A child that has ended is not alive, though a handle to it is still open.
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  char cmd[] = "cmd.exe /c exit 0";
  ASSERT_TRUE(::CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
  ::WaitForSingleObject(pi.hProcess, 20000);
  EXPECT_FALSE(platform::processAlive(pi.dwProcessId));
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  EXPECT_NE(platform::executablePath().find("platform_win_test.exe"), std::string::npos);
}

// GetTempPathA returns the directory with a trailing backslash, so the unique name can be appended
// as it is.
std::string scratch(const std::string &what) {
  char dir[MAX_PATH];
  ::GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + uniqueName(what);
}

bool exists(const std::string &path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Files of the directory whose names begin with "RK" and end in ".tmp".
int temporaryFiles(const std::string &dir) {
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA((dir + "\\RK*.tmp").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    ++n;
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
  return n;
}

TEST(AtomicFile, NewReplacedAndLeftWholeOnFailure) {
  const std::string dir = scratch("rk-atomic");
  ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
  const std::string target = dir + "\\table.bin";
  // With no file there yet, the write simply creates it.
  EXPECT_EQ(platform::writeFileAtomically(target, "new", 3), 0u) << "no old file";
  EXPECT_EQ(contents(target), "new");
  // The old file's attributes stay with the new content.
  ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(platform::writeFileAtomically(target, "newer", 5), 0u) << "over the old file";
  EXPECT_EQ(contents(target), "newer");
  EXPECT_NE(::GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  {
    // Not committed: the old file stays, the temporary file goes.
    platform::AtomicFile file;
    // create() makes the temporary file at once, before anything is written or committed.
    ASSERT_EQ(file.create(target), 0u);
    EXPECT_EQ(temporaryFiles(dir), 1);
    ASSERT_EQ(file.write("lost", 4), 0u);
  }
  EXPECT_EQ(contents(target), "newer");
  // Leaving the scope without commit() removes the temporary file and leaves the target untouched.
  EXPECT_EQ(temporaryFiles(dir), 0);
  platform::AtomicWriteStep step{};
  // Both a directory and a path through a missing directory fail at the first step, reported
  // through step.
  EXPECT_NE(platform::writeFileAtomically(dir, "x", 1, &step), 0u) << "a directory";
  EXPECT_EQ(step, platform::AtomicWriteStep::Create);
  EXPECT_NE(platform::writeFileAtomically(dir + "\\no-such-dir\\x", "x", 1, &step), 0u);
  EXPECT_EQ(step, platform::AtomicWriteStep::Create);
  platform::AtomicFile unused;
  // commit() without a successful create() reports an invalid handle.
  EXPECT_EQ(unused.commit(), platform::kErrInvalidHandle) << "nothing created";
  ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileA(target.c_str());
  EXPECT_EQ(temporaryFiles(dir), 0);
  // RemoveDirectoryA succeeds only on an empty directory, so this proves no file was left in it.
  EXPECT_TRUE(::RemoveDirectoryA(dir.c_str())) << "nothing left behind";
}

TEST(File, ReadsAndReportsTheEnd) {
  const std::string path = scratch("rk-file");
  writeText(path, "12345");
  platform::File f;
  ASSERT_EQ(f.openForReading(path), 0u);
  uint64_t size = 0;
  EXPECT_EQ(f.size(size), 0u);
  EXPECT_EQ(size, 5u);
  // Reading three bytes, then three more of the five, leaves the second readAll two short, so it
  // fails with end-of-file.
  char buf[8] = {};
  EXPECT_EQ(f.readAll(buf, 3), 0u);
  EXPECT_EQ(std::string(buf, 3), "123");
  EXPECT_EQ(f.readAll(buf, 3), platform::kErrHandleEof);
  // Preset to 7 so that the 0 shows readSome really wrote it.
  size_t got = 7;
  EXPECT_EQ(f.readSome(buf, 3, got), 0u);
  // The failed readAll still used up the last two bytes, so readSome finds the end.
  EXPECT_EQ(got, 0u) << "at the end";
  // Others may read it meanwhile.
  platform::File g;
  // A second reader can open the file while f still has it open.
  EXPECT_EQ(g.openForReading(path), 0u);
  f.close();
  g.close();
  ::DeleteFileA(path.c_str());
  EXPECT_FALSE(exists(path));
  // A closed File can be opened again; the deleted path then reports not found.
  EXPECT_EQ(f.openForReading(path), platform::kErrFileNotFound);
  char temp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, temp);
  EXPECT_NE(f.openForReading(temp), 0u) << "a directory is no file to read";
}

TEST(Errors, TheSystemsCodesAndMessages) {
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::lastErrorCode(), platform::kErrFileNotFound);
  ::SetLastError(0);
  // An error value of 0 is turned into kErrIoDevice, so a failure is never reported as success.
  EXPECT_EQ(platform::lastErrorCode(), platform::kErrIoDevice) << "a failure is never 0";
  const std::string text = platform::systemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  // The system's message is returned without its trailing line break.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(platform::systemErrorText(0xDEAD0000u), "") << "a code without a message";
}

TEST(Names, PortsAndNamedObjects) {
  // The "\\.\COM" form is used for every port number, also those above 9; port 0 gives an empty
  // path.
  EXPECT_EQ(platform::comDevicePath(1), "\\\\.\\COM1");
  EXPECT_EQ(platform::comDevicePath(16), "\\\\.\\COM16");
  EXPECT_EQ(platform::comDevicePath(0), "");
  ::_putenv("RK_IPC_SUFFIX=.a\\b");
  // The suffix from RK_IPC_SUFFIX is appended with its backslash turned into an underscore; an
  // empty variable adds nothing.
  EXPECT_EQ(platform::ipcName("RK_MUTEX_COM0"), "RK_MUTEX_COM0.a_b");
  ::_putenv("RK_IPC_SUFFIX=");
  EXPECT_EQ(platform::ipcName("RK_SHARED_COMS"), "RK_SHARED_COMS");
}

TEST(SerialPort, MissingPortsAndHolders) {
  std::unique_ptr<platform::SerialPort> port;
  // A port that does not exist and an empty name both report not found and leave port null.
  EXPECT_EQ(platform::openSerialPort("\\\\.\\COM200", port), platform::kErrFileNotFound);
  EXPECT_EQ(platform::openSerialPort("", port), platform::kErrFileNotFound);
  EXPECT_FALSE(port);
  // A holder that is gone cannot lend its handle.
  EXPECT_NE(platform::joinSerialPort("\\\\.\\COM1", 0xFFFFFFF0u, 4, port), 0u);
  EXPECT_FALSE(port);
  EXPECT_TRUE(platform::isSupportedBaud(57600));
  EXPECT_FALSE(platform::isSupportedBaud(0));
}

TEST(Sleep, UntilADeadline) {
  const int64_t start = platform::monotonicNs();
  // 30000000 ns is 30 ms past the start.
  platform::sleepUntilNs(start + 30000000);
  EXPECT_GE(platform::monotonicNs(), start + 30000000) << "never woken before the deadline";
  // A zero sleep must simply return.
  platform::sleepMs(0);
}

}  // namespace

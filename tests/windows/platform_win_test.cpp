// The Windows platform layer on its own, run under Wine: named mutexes and
// their abandonment, shared memory, processes, files, texts and names.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_io.h"
#include "platform/ipc_name.h"
#include "platform/named_mutex.h"
#include "platform/port_map.h"
#include "platform/process.h"
#include "platform/serial_port.h"
#include "platform/shared_memory.h"
#include "platform/sleep.h"
#include "platform/temp_file.h"

namespace {

using platform::LockResult;

// A name of this run's own, so that runs at once never meet.
std::string uniqueName(const std::string &base) {
  return base + "." + std::to_string(::GetCurrentProcessId()) + "." +
         std::to_string(::GetTickCount64());
}

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(NamedMutex, RecursiveAndExclusive) {
  const std::string name = uniqueName("RK_TEST_MUTEX");
  platform::NamedMutex a, b;
  ASSERT_EQ(a.open(name), 0u);
  ASSERT_EQ(b.open(name), 0u);
  EXPECT_EQ(a.lock(0), LockResult::Acquired);
  EXPECT_EQ(a.lock(0), LockResult::Acquired) << "its owner takes it again";
  std::thread([&] { EXPECT_EQ(b.lock(50), LockResult::TimedOut); }).join();
  a.unlock();
  std::thread([&] { EXPECT_EQ(b.lock(0), LockResult::TimedOut) << "still held once"; }).join();
  a.unlock();
  std::thread([&] {
    EXPECT_EQ(b.lock(0), LockResult::Acquired);
    b.unlock();
  }).join();
}

TEST(NamedMutex, AThreadThatEndsHoldingItAbandonsIt) {
  const std::string name = uniqueName("RK_TEST_MUTEX");
  platform::NamedMutex a, b;
  ASSERT_EQ(a.open(name), 0u);
  ASSERT_EQ(b.open(name), 0u);
  std::thread([&] {
    ASSERT_EQ(a.lock(platform::NamedMutex::kInfinite), LockResult::Acquired);
  }).join();
  EXPECT_EQ(b.lock(1000), LockResult::Abandoned);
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
  EXPECT_TRUE(a.markUser());
  EXPECT_FALSE(a.soleUser()) << "the system removes it with its last handle";
}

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

TEST(TempFile, UniqueExclusiveInTheTemporaryDirectory) {
  std::string a, b;
  platform::File fa, fb;
  ASSERT_EQ(platform::createTempFile("RK", a, fa), 0u);
  ASSERT_EQ(platform::createTempFile("RK", b, fb), 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(platform::tempDirectory() + "\\RK", 0), 0u) << a;
  // Not shared: nobody else opens it while it is open.
  HANDLE other = ::CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(fa.writeAll("abc", 3), 0u);
  EXPECT_EQ(fa.sync(), 0u);
  EXPECT_EQ(fa.close(), 0u);
  fb.close();
  EXPECT_EQ(contents(a), "abc");
  EXPECT_EQ(platform::removeFile(a), 0u);
  EXPECT_EQ(platform::removeFile(b), 0u);
  EXPECT_EQ(platform::removeFile(a), platform::kErrFileNotFound);
}

TEST(File, ReadsAndReportsTheEnd) {
  const std::string path = platform::tempDirectory() + "\\" + uniqueName("rk-file");
  writeText(path, "12345");
  platform::File f;
  ASSERT_EQ(f.openForReading(path), 0u);
  uint64_t size = 0;
  EXPECT_EQ(f.size(size), 0u);
  EXPECT_EQ(size, 5u);
  char buf[8] = {};
  EXPECT_EQ(f.readAll(buf, 3), 0u);
  EXPECT_EQ(std::string(buf, 3), "123");
  EXPECT_EQ(f.readAll(buf, 3), platform::kErrHandleEof);
  size_t got = 7;
  EXPECT_EQ(f.readSome(buf, 3, got), 0u);
  EXPECT_EQ(got, 0u) << "at the end";
  // Others may read it meanwhile.
  platform::File g;
  EXPECT_EQ(g.openForReading(path), 0u);
  f.close();
  g.close();
  platform::removeFile(path);
  EXPECT_EQ(f.openForReading(path), platform::kErrFileNotFound);
  EXPECT_NE(f.openForReading(platform::tempDirectory()), 0u) << "a directory is no file to read";
}

TEST(ReplaceFile, ReplacesCreatesAndFailsWhole) {
  const std::string dir = platform::tempDirectory() + "\\";
  const std::string target = dir + uniqueName("rk-target");
  const std::string fresh = dir + uniqueName("rk-fresh");
  writeText(fresh, "new");
  ASSERT_EQ(platform::replaceFile(fresh, target), 0u) << "no old file";
  EXPECT_EQ(contents(target), "new");
  writeText(fresh, "newer");
  ASSERT_EQ(platform::replaceFile(fresh, target), 0u) << "over the old file";
  EXPECT_EQ(contents(target), "newer");
  EXPECT_EQ(::GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
  writeText(fresh, "lost");
  EXPECT_NE(platform::replaceFile(fresh, dir + "no-such-dir\\x"), 0u);
  EXPECT_EQ(::GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << "from goes either way";
  EXPECT_EQ(contents(target), "newer");
  platform::removeFile(target);
}

TEST(Errors, TheSystemsCodesAndMessages) {
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::lastErrorCode(), platform::kErrFileNotFound);
  ::SetLastError(0);
  EXPECT_EQ(platform::lastErrorCode(), platform::kErrIoDevice) << "a failure is never 0";
  const std::string text = platform::systemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(platform::systemErrorText(0xDEAD0000u), "") << "a code without a message";
}

TEST(Names, PortsAndNamedObjects) {
  EXPECT_EQ(platform::comDevicePath(1), "\\\\.\\COM1");
  EXPECT_EQ(platform::comDevicePath(16), "\\\\.\\COM16");
  EXPECT_EQ(platform::comDevicePath(0), "");
  ::_putenv("RK_IPC_SUFFIX=.a\\b");
  EXPECT_EQ(platform::ipcName("RK_MUTEX_COM0"), "RK_MUTEX_COM0.a_b");
  ::_putenv("RK_IPC_SUFFIX=");
  EXPECT_EQ(platform::ipcName("RK_SHARED_COMS"), "RK_SHARED_COMS");
}

TEST(SerialPort, MissingPortsAndHolders) {
  std::unique_ptr<platform::SerialPort> port;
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
  platform::sleepUntilNs(start + 30000000);
  EXPECT_GE(platform::monotonicNs(), start + 30000000) << "never woken before the deadline";
  platform::sleepMs(0);
}

}  // namespace

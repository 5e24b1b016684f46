// The operating-system layer: code pages, port map, named objects, processes,
// temporary files, file replacement and serial ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/ipc_name.h"
#include "platform/named_mutex.h"
#include "platform/port_map.h"
#include "platform/process.h"
#include "platform/serial_port.h"
#include "platform/shared_memory.h"
#include "platform/temp_file.h"
#include "tests/support/rk_test_env.h"

namespace {

// The reference conversion sizes its output at four bytes per input byte, more than any single
// CP1251 character needs in UTF-8, and trims the result to what iconv wrote.
std::string iconvToUtf8(const std::string &in) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  std::string out(in.size() * 4, '\0');
  char *src = const_cast<char *>(in.data());
  char *dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string uniqueName(const std::string &what) {
  // The process id in the name keeps concurrent test runs from sharing named objects.
  return platform::ipcName("rk-platform-test-" + what + "-" + std::to_string(::getpid()));
}

TEST(Cp1251, EveryByteAgreesWithIconv) {
  // Every byte from 1 to 255 except 0x98 must convert to the same UTF-8 as iconv produces and
  // convert back to itself.
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned in the code page
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = platform::cp1251ToUtf8(one);
    EXPECT_EQ(utf8, iconvToUtf8(one)) << "byte " << b;
    EXPECT_EQ(platform::utf8ToCp1251(utf8), one) << "byte " << b;
  }
}

TEST(Cp1251, UnmappableAndBrokenInput) {
  EXPECT_EQ(platform::utf8ToCp1251("a\xE2\x82"), "a?") << "cut sequence";
  // The literal is split because "\xFFb" would be read as one hex escape; 0xFF is no valid UTF-8
  // lead byte and becomes '?'.
  EXPECT_EQ(platform::utf8ToCp1251("\xFF"
                                   "b"),
            "?b");
  // A character that CP1251 cannot represent becomes a single '?'.
  EXPECT_EQ(platform::utf8ToCp1251("日"), "?");
  EXPECT_EQ(platform::utf8ToCp1251("Ёж №1"),
            "\xA8\xE6 \xB9"
            "1");
}

// The lookup order is RK_COMn, then the file named by RK_PORTS, then the built-in table. File keys
// ignore case and blanks, while comments and broken lines are skipped. The defaults expected here
// are ttyS0 to ttyS3 for COM1 to COM4, ttyUSB0 to ttyUSB7 for COM5 to COM12, and ttyACM1 for
// COM14; COM17 gets no path at all.
TEST(PortMap, EnvironmentThenFileThenDefaults) {
  const std::string file = platform::tempDirectory() + "/rk-ports-" + std::to_string(::getpid());
  {
    std::ofstream out(file);
    out << "# bench ports\n\n  com7 = /dev/ttyBench7  \nCOM8=/dev/ttyBench8\nbroken line\n";
    // The length 21 keeps the embedded NUL, and the expectation for COM3 is the default
    // /dev/ttyS2, so this line must not be taken.
    out << std::string("COM3\0x=/dev/ttyWrong\n", 21);  // a NUL byte ends no name
  }
  ::setenv("RK_PORTS", file.c_str(), 1);
  ::setenv("RK_COM8", "/dev/fromEnv", 1);
  ::unsetenv("RK_COM1");
  ::unsetenv("RK_COM7");
  ::unsetenv("RK_COM14");
  EXPECT_EQ(platform::comDevicePath(7), "/dev/ttyBench7");
  EXPECT_EQ(platform::comDevicePath(8), "/dev/fromEnv");
  EXPECT_EQ(platform::comDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(platform::comDevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(platform::comDevicePath(4), "/dev/ttyS3");
  EXPECT_EQ(platform::comDevicePath(5), "/dev/ttyUSB0");
  EXPECT_EQ(platform::comDevicePath(12), "/dev/ttyUSB7");
  EXPECT_EQ(platform::comDevicePath(14), "/dev/ttyACM1");
  EXPECT_EQ(platform::comDevicePath(17), "");
  ::unsetenv("RK_COM8");
  ::unsetenv("RK_PORTS");
  ::unlink(file.c_str());
}

TEST(IpcName, SuffixFromTheEnvironment) {
  // ipcName adds a leading '/' and the suffix that the test environment sets.
  EXPECT_EQ(platform::ipcName("RK_MUTEX_COM0"), "/RK_MUTEX_COM0" + rktest::ipcSuffix());
  EXPECT_FALSE(rktest::ipcSuffix().empty()) << "tests run with a private suffix";
}

TEST(SharedMemory, CreatorInitialisesOthersJoin) {
  const std::string name = uniqueName("shm");
  platform::SharedMemory a, b;
  bool created = false;
  // The creator's initialiser runs on zero-filled memory. The second opener, b, finds the object,
  // reports created as false and never runs its own initialiser.
  ASSERT_EQ(a.openOrCreate(
                name, 64, [](void *p) { static_cast<char *>(p)[1] = 'x'; }, &created),
            0u);
  EXPECT_TRUE(created);
  EXPECT_EQ(static_cast<char *>(a.data())[0], 0) << "zero-filled";
  EXPECT_EQ(static_cast<char *>(a.data())[1], 'x');
  ASSERT_EQ(b.openOrCreate(
                name, 64, [](void *p) { static_cast<char *>(p)[1] = 'y'; }, &created),
            0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(static_cast<char *>(b.data())[1], 'x') << "a joiner never initialises";
  platform::SharedMemory::unlink(name);
}

// Named objects outlive their processes: one left by a version with a smaller
// layout is replaced, not refused for ever.
TEST(SharedMemory, ObjectTooSmallForUsIsReplaced) {
  const std::string name = uniqueName("small");
  platform::SharedMemory old, current;
  // The 40-byte object is smaller than the 48 bytes requested with no minimum given, so it is
  // replaced: created is true, the new initialiser runs, and a later opener joins the replacement.
  ASSERT_EQ(old.openOrCreate(name, 40, [](void *p) { static_cast<char *>(p)[0] = 'o'; }), 0u);
  bool created = false;
  ASSERT_EQ(current.openOrCreate(
                name, 48, [](void *p) { static_cast<char *>(p)[0] = 'n'; }, &created),
            0u);
  EXPECT_TRUE(created);
  EXPECT_EQ(static_cast<char *>(current.data())[0], 'n');
  platform::SharedMemory joiner;
  ASSERT_EQ(joiner.openOrCreate(name, 48, nullptr, &created), 0u);
  EXPECT_FALSE(created) << "the replacement is the object later users join";
  EXPECT_EQ(static_cast<char *>(joiner.data())[0], 'n');
  platform::SharedMemory::unlink(name);
}

// One made by a version that knew a shorter layout, long enough for what
// the caller cannot do without, is joined as it is and mapped for what it has.
TEST(SharedMemory, ObjectOfAShorterLayoutIsJoinedForWhatItHas) {
  const std::string name = uniqueName("shorter");
  platform::SharedMemory old, current;
  ASSERT_EQ(old.openOrCreate(name, 40, [](void *p) { static_cast<char *>(p)[0] = 'o'; }), 0u);
  bool created = true;
  // The last argument, 32, is the smallest size this caller accepts. The 40-byte object meets it,
  // so it is joined without initialising, mapped at 40 bytes, and a write through current shows
  // through old.
  ASSERT_EQ(current.openOrCreate(
                name, 48, [](void *p) { static_cast<char *>(p)[0] = 'n'; }, &created, 32),
            0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(current.size(), 40u);
  EXPECT_EQ(static_cast<char *>(current.data())[0], 'o');
  static_cast<char *>(current.data())[39] = 'c';
  EXPECT_EQ(static_cast<char *>(old.data())[39], 'c') << "one object";
  platform::SharedMemory::unlink(name);
}

// Many processes create one named mutex at the same moment; each must get
// a working mutex (a half-made one would fail or deadlock).
TEST(NamedMutex, RaceFreeCreationAcrossProcesses) {
  const std::string name = uniqueName("race");
  const std::string counterName = uniqueName("counter");
  platform::SharedMemory counter;
  // The counter is mapped before fork, so all six children share it. Its unguarded
  // read-then-increment reaches 6 * 200 = 1200 only if the mutex serialises every child.
  ASSERT_EQ(counter.openOrCreate(counterName, sizeof(int)), 0u);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      platform::NamedMutex m;
      // Exit code 2 means open failed and 3 means a lock failed; the parent expects 0 from every
      // child.
      if (m.open(name) != 0) ::_exit(2);
      for (int k = 0; k < 200; ++k) {
        if (!platform::obtained(m.lock(platform::NamedMutex::kInfinite))) ::_exit(3);
        int *c = static_cast<int *>(counter.data());
        const int v = *c;
        *c = v + 1;
        m.unlock();
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(*static_cast<int *>(counter.data()), 6 * 200);
  platform::SharedMemory::unlink(name);
  platform::SharedMemory::unlink(counterName);
}

TEST(NamedMutex, RecursiveTimedAndAbandonedByAThread) {
  const std::string name = uniqueName("mutex");
  platform::NamedMutex m;
  ASSERT_EQ(m.open(name), 0u);
  // The same thread and handle may lock twice, and a second unlock is still owed.
  EXPECT_EQ(m.lock(0), platform::LockResult::Acquired);
  EXPECT_EQ(m.lock(0), platform::LockResult::Acquired) << "the owner may take it again";
  m.unlock();
  // Another thread with its own handle times out at once and after 30 ms, while the one remaining
  // lock is still held.
  std::thread other([&] {
    platform::NamedMutex same;
    ASSERT_EQ(same.open(name), 0u);
    EXPECT_EQ(same.lock(0), platform::LockResult::TimedOut);
    EXPECT_EQ(same.lock(30), platform::LockResult::TimedOut);
  });
  other.join();
  m.unlock();

  // A thread that ends while holding it abandons it.
  std::thread holder([&] { EXPECT_EQ(m.lock(0), platform::LockResult::Acquired); });
  holder.join();
  EXPECT_EQ(m.lock(1000), platform::LockResult::Abandoned);
  m.unlock();
  EXPECT_EQ(m.lock(0), platform::LockResult::Acquired) << "consistent again";
  m.unlock();
  platform::SharedMemory::unlink(name);
}

// A pseudo-terminal tells its speed like any serial device, and has no
// low-latency mode: its driver refuses the serial-info call with ENOTTY, and
// the port is left as it is without an error.
TEST(SerialPort, PseudoTerminalTellsItsSpeedAndHasNoLowLatencyMode) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::unique_ptr<platform::SerialPort> port;
  ASSERT_EQ(platform::openSerialPort(::ptsname(master), port), 0u);
  for (const uint32_t baud : {9600u, 115200u}) {
    ASSERT_EQ(port->configure(baud), 0u);
    EXPECT_EQ(port->lineBaud(), baud);
  }
  // Starts at Set so the test can see setLowLatency overwrite it with NotOffered.
  platform::LowLatency result = platform::LowLatency::Set;
  EXPECT_EQ(port->setLowLatency(result), 0u);
  EXPECT_EQ(result, platform::LowLatency::NotOffered);
  EXPECT_EQ(port->lineBaud(), 115200u) << "the line is as it was";
  port.reset();
  ::close(master);
}

TEST(Process, AliveAndEnded) {
  EXPECT_TRUE(platform::processAlive(platform::currentProcessId()));
  // Process 1 exists for the whole life of the system.
  EXPECT_TRUE(platform::processAlive(1));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Not yet reaped: a zombie holds nothing and counts as ended.
  for (int i = 0; i < 1000 && platform::processAlive(static_cast<uint32_t>(child)); ++i) {
    ::usleep(10000);
  }
  EXPECT_FALSE(platform::processAlive(static_cast<uint32_t>(child)));
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(platform::processAlive(static_cast<uint32_t>(child)));
  // Id 0 never counts as a live process.
  EXPECT_FALSE(platform::processAlive(0));
  EXPECT_NE(platform::executablePath().find("platform_test"), std::string::npos);
}

TEST(TempFile, UniqueExclusivePrivate) {
  std::string a, b;
  int fa = -1, fb = -1;
  ASSERT_EQ(platform::createTempFile("RK", a, fa), 0u);
  ASSERT_EQ(platform::createTempFile("RK", b, fb), 0u);
  // Two calls give different names, both under tempDirectory() with the RK prefix, and the file is
  // open with mode 0600.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(platform::tempDirectory() + "/RK", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::fstat(fa, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::close(fa);
  ::close(fb);
  ::unlink(a.c_str());
  ::unlink(b.c_str());
}

TEST(TempFile, MissingDirectoryIsAnError) {
  ::setenv("TMPDIR", "/nonexistent-rk-dir", 1);
  std::string path;
  int fd = -1;
  EXPECT_EQ(platform::createTempFile("RK", path, fd), platform::kErrFileNotFound);
  ::unsetenv("TMPDIR");
}

TEST(Errors, TranslationAndTexts) {
  struct Case {
    int err;
    uint32_t code;
  } cases[] = {{ENOENT, 2},      {ENODEV, 2},    {EBUSY, 5},
               {EWOULDBLOCK, 5}, {EACCES, 1314}, {EPERM, 1314},
               {EIO, 1117},      {ENOSPC, 112},  {0, 0}};
  // Each errno must map to the code in the table, and every nonzero code must have some text.
  for (const Case &c : cases) {
    EXPECT_EQ(platform::codeFromErrno(c.err), c.code) << c.err;
    if (c.code != 0) {
      EXPECT_FALSE(platform::systemErrorText(c.code).empty()) << c.code;
    }
  }
  // An errno without its own code becomes kErrnoBase + errno, and its text still names it as a
  // system error. A code that nothing produces, 4242, has empty text.
  const uint32_t odd = platform::codeFromErrno(EXDEV);
  EXPECT_EQ(odd, platform::kErrnoBase + EXDEV);
  EXPECT_NE(platform::systemErrorText(odd).find("системная ошибка"), std::string::npos);
  EXPECT_EQ(platform::systemErrorText(4242), "");
}

}  // namespace

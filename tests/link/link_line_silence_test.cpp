// The silence before every request on a shared line. Modbus RTU separates
// frames by at least 3.5 characters of silence (1.75 ms above 19200 bit/s);
// a sensor that has not yet seen the line silent after its reply loses the
// next request. The sensor here is qvzsim on a pseudo-terminal, as strict as
// a real one: it counts every request that begins too soon as a collision.
// The users are real processes on librk.so (rk_port_helper), reading and
// writing back to back as fast as the line lets them, with real timing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qvzsim.h"
#include "tests/support/child_process.h"
#include "tests/support/rk_test_env.h"

namespace {

using namespace std::chrono_literals;
using rktest::ChildProcess;

constexpr uint32_t kBaud = 115200;
constexpr uint32_t kFirstRegister = 1100;  // the table image: any value is kept

struct Case {
  const char *name;
  int processes;
  int threads;        // of each process
  int exchangePairs;  // of each thread: a write and its read-back
};

// COM1: a line whose sensor (address 1) is as strict as a real one.
class StrictLine : public ::testing::Test {
 protected:
  void SetUp() override {
    qvzsim::LineOptions strict;
    strict.strictSilence = true;
    ASSERT_TRUE(line.start(strict)) << line.error();
    qvzsim::SensorOptions o;
    o.baud = kBaud;
    ASSERT_TRUE(line.addSensor(o)) << line.error();
    rktest::mapComPort(1, line.slavePath());
  }

  qvzsim::Line line;
};

class LineSilenceTest : public StrictLine, public ::testing::WithParamInterface<Case> {};
using LineSilenceOnATableAlone = StrictLine;

TEST_P(LineSilenceTest, NoRequestBeginsBeforeTheLineWasSilent) {
  const Case &c = GetParam();
  // Poll interval 5 ms: a reply of known length ends at the first poll after
  // its last byte, often well within 1.75 ms of it. A lost request costs a
  // reply time-out of 100 ms and is retried.
  std::vector<std::unique_ptr<ChildProcess>> users;
  for (int p = 0; p < c.processes; ++p) {
    users.push_back(std::make_unique<ChildProcess>(
        rktest::executableDirectory() + "/rk_port_helper", std::vector<std::string>{}));
    ASSERT_EQ(users.back()->ask("open 0 " + std::to_string(kBaud) + " 5 100"), "0");
  }
  for (int p = 0; p < c.processes; ++p) {
    const uint32_t reg = kFirstRegister + 2 * static_cast<uint32_t>(p * c.threads);
    users[static_cast<size_t>(p)]->send("burst 0 1 " + std::to_string(reg) + " " +
                                        std::to_string(c.exchangePairs) + " " +
                                        std::to_string(c.threads));
  }
  uint32_t failed = 0, wrong = 0;
  for (auto &user : users) {
    std::istringstream report(user->readLine(300s));
    uint32_t f = ~0u, w = ~0u;
    report >> f >> w;
    ASSERT_TRUE(report) << "no report from process " << user->pid();
    failed += f;
    wrong += w;
  }
  const qvzsim::LineCounters counters = line.counters();
  const uint32_t exchanges = 2u * static_cast<uint32_t>(c.processes * c.threads * c.exchangePairs);
  // A reply that the simulator itself held up for a frame silence (its
  // thread not run in time on a busy machine) looks ended to the library,
  // whose next attempt may then meet the rest of it: such a collision is the
  // simulator's doing.
  EXPECT_EQ(counters.collisions - counters.stalledCollisions, 0u)
      << "of " << counters.frames << " requests heard (" << counters.stalledCollisions
      << " more with replies the simulator held up)";
  EXPECT_EQ(failed, 0u) << "of " << exchanges << " exchanges";
  EXPECT_EQ(wrong, 0u);
  EXPECT_GE(counters.replies, exchanges);
}

INSTANTIATE_TEST_SUITE_P(Users, LineSilenceTest,
                         ::testing::Values(Case{"OneProcess", 1, 1, 100},
                                           Case{"FourThreads", 1, 4, 25},
                                           Case{"EightProcesses", 8, 1, 25}),
                         [](const auto &test) { return std::string(test.param.name); });

// An area of the table alone (1088 bytes), made by a library that knew no
// times after it, is joined as it is: the users register in it, and each
// process still keeps the silence for its own threads.
TEST_F(LineSilenceOnATableAlone, JoinedAsItIsAndThreadsKeepTheSilence) {
  // The users get a suffix of their own, whose area is made here first.
  const std::string suffix = rktest::ipcSuffix();
  const std::string own = suffix + ".table-alone";
  const std::string name = "/RK_SHARED_COMS" + own;
  struct Unlink {
    std::string suffix;
    ~Unlink() {
      for (const char *object : {"/RK_SHARED_COMS", "/RK_MUTEX_COM0", "/TRANSFER_MUTEX_NAME"})
        ::shm_unlink((object + suffix).c_str());
    }
  } unlinkAtEnd{own};
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 1088), 0);
  void *table = ::mmap(nullptr, 1088, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(table, MAP_FAILED);
  const auto count = [table] {
    uint32_t v = ~0u;
    std::memcpy(&v, table, sizeof v);  // COM1's entry
    return v;
  };
  const auto size = [fd] {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
  };

  ::setenv("RK_IPC_SUFFIX", own.c_str(), 1);
  ChildProcess a(rktest::executableDirectory() + "/rk_port_helper", {});
  ChildProcess b(rktest::executableDirectory() + "/rk_port_helper", {});
  ::setenv("RK_IPC_SUFFIX", suffix.c_str(), 1);
  EXPECT_EQ(a.ask("open 0 " + std::to_string(kBaud) + " 5 100"), "0");
  EXPECT_EQ(b.ask("open 0 " + std::to_string(kBaud) + " 5 100"), "0");
  EXPECT_EQ(count(), 2u) << "both registered in the area made before them";

  a.send("burst 0 1 " + std::to_string(kFirstRegister) + " 25 4");
  std::istringstream report(a.readLine(300s));
  uint32_t failed = ~0u, wrong = ~0u;
  report >> failed >> wrong;
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(wrong, 0u);
  const qvzsim::LineCounters counters = line.counters();
  EXPECT_EQ(counters.collisions - counters.stalledCollisions, 0u)
      << "of " << counters.frames << " requests heard";
  EXPECT_EQ(b.ask("close 0"), "0");
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(size(), 1088) << "left as it was made";

  ::munmap(table, 1088);
  ::close(fd);
}

}  // namespace

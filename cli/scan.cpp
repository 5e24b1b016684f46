/*
 * Implements qvzctl scan: scanPlanOf turns options into a ScanPlan of ports, speed rows, an
 * address range and probe timing, and runScan starts one PortScan thread per port. Each worker
 * opens its port at each speed row through rk and probes every address with a kReadHolding
 * exchange. On a reply it closes the port and lets the device model identify the sensor. Finds,
 * messages and progress pass to the main thread through Shared, whose mutex guards all of it
 * except the atomic stop flag. The main thread drains Shared every 200 ms and draws progress;
 * after joining, it reports the finds sorted.
 */
#include "cli/scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <tuple>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/interrupts.h"
#include "cli/json.h"
#include "cli/port_info.h"
#include "cli/session.h"
#include "cli/target.h"
#include "cli/timestamp.h"
#include "device/qvz2.h"
#include "device/speed_table.h"
#include "link/rk.h"
#include "platform/port_map.h"

namespace cli {

namespace {

constexpr int kComCount = 16;
constexpr int kMaxAddress = 247;
constexpr uint16_t kDialogAttempts = 3;  // the default parameter block's
constexpr auto kProgressPeriod = std::chrono::milliseconds(200);
constexpr auto kLongScan = std::chrono::milliseconds(30000);  // worth a hint about --timeout

// "1,3,5-8" or "COM1,COM3-COM5": COM numbers, ascending, each once.
std::optional<std::vector<int>> parsePorts(const std::string &text, std::string &error) {
  std::vector<int> coms;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    // For the last item, comma is npos and substr takes the rest of the text.
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    // A dash is searched for only when the item does not start with '/', so a device path
    // containing '-' is passed whole to comNumberOf instead of being split as a range.
    const size_t dash = item.find('-', item.starts_with('/') ? item.size() : 0);
    const auto first = comNumberOf(item.substr(0, dash));
    const auto last = dash == std::string::npos ? first : comNumberOf(item.substr(dash + 1));
    // Unknown items and reversed ranges such as "5-3" are rejected; "3-5" adds 3, 4 and 5.
    if (!first || !last || *last < *first) {
      error = "--ports: \"" + item + "\" не порт: ожидается COM1-COM16, 1-16 или диапазон 1-4";
      return std::nullopt;
    }
    for (int c = *first; c <= *last; ++c)
      coms.push_back(c);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Overlapping items collapse; for example "1,3-5,4" gives 1, 3, 4, 5.
  std::sort(coms.begin(), coms.end());
  coms.erase(std::unique(coms.begin(), coms.end()), coms.end());
  return coms;
}

std::optional<std::vector<int>> parseSpeeds(const std::string &text, std::string &error) {
  std::vector<int> rows;
  // "all" takes every row of the speed table in table order.
  if (text == "all") {
    for (int i = 0; i < device::kSpeedRows; ++i)
      rows.push_back(i);
    return rows;
  }
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    const auto baud = parseInteger(item, 1, 1000000);
    // A baud that parses but is not in the table gives -1 and is rejected like text.
    const int row = baud ? device::speedRowOf(static_cast<uint32_t>(*baud)) : -1;
    if (row < 0) {
      error = "--speeds: \"" + item +
              "\" не скорость датчика (1200 2400 4800 9600 19200 38400 "
              "57600 или all)";
      return std::nullopt;
    }
    rows.push_back(row);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Row indices come out ascending without repeats, whatever order the list gave them in.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// A sensor found, with what it says about itself.
struct Find {
  int com = 0;
  std::string device;
  uint32_t baud = 0;
  int address = 0;
  std::string id;  // the identification string sentune would store
  // True only when the configuration read succeeded and the type is a QVZ kind. Then type, number
  // and firmware are set; otherwise error says why.
  bool identified = false;
  int type = 0;
  int32_t number = 0;
  std::string firmware;
  std::string error;  // why it could not be identified
};

// What the workers share with the main thread, under `mutex`.
struct Shared {
  std::mutex mutex;
  std::vector<Find> finds;            // not yet printed
  std::vector<std::string> messages;  // not yet printed
  // Counts every find, including those already moved out of finds and printed.
  int foundTotal = 0;
  // Set by the main thread on an interrupt and read by the workers without the mutex.
  std::atomic<bool> stop{false};
};

// A port's progress, copied out by state(); remainingMs estimates the rest of this port's plan.
struct PortState {
  int row = -1;  // being probed, -1 before the first
  int address = 0;
  uint32_t remainingMs = 0;
  // Set only by run after scan returns, so it marks a worker that will post nothing more.
  bool done = false;
};

// The thread runs on this object, so a PortScan must not move while running; runScan keeps each
// one in a unique_ptr. plan_ and shared_ are references that must outlive join().
class PortScan {
 public:
  PortScan(int com, const ScanPlan &plan, Shared &shared)
      : com_(com), plan_(plan), shared_(shared), device_(platform::comDevicePath(com)) {}

  void start() { thread_ = std::thread(&PortScan::run, this); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  int com() const { return com_; }
  // Returns a copy taken under the mutex, so the caller never touches state_ directly.
  PortState state() {
    std::lock_guard<std::mutex> guard(shared_.mutex);
    return state_;
  }

 private:
  // rk numbers ports from 0, so COM1 is port 0.
  uint32_t port() const { return static_cast<uint32_t>(com_ - 1); }

  // Starts from rk's default parameter block and overrides only the baud, poll interval, reply
  // timeout and attempts with this row's probe timing.
  uint32_t open(int row) {
    const ProbeTiming t = probeTiming(plan_, row);
    RkParamBlock block{};
    block.Size = sizeof block;
    RK_GetDefaultParamBlock(&block);
    block.BaudRate = device::speedTable[row].baud;
    block.PollInterval = t.pollMs;
    block.ReplyTimeout = t.timeoutMs;
    block.Attempts = t.attempts;
    return RK_Open(port(), &block);
  }

  void publish(const std::vector<int> &rows, size_t rowIndex, int address) {
    // Combinations left after this one, each at the cost of a silent probe.
    const int row = rows[rowIndex];
    // For example, with --timeout 50 each silent probe costs 55 ms. At address 2 of 0-6 on the
    // first of two rows, (6-2)*55 + 7*55 = 605 ms remain.
    uint64_t ms = static_cast<uint64_t>(plan_.to - address) * silentProbeMs(plan_, row);
    for (size_t i = rowIndex + 1; i < rows.size(); ++i)
      ms += static_cast<uint64_t>(plan_.to - plan_.from + 1) * silentProbeMs(plan_, rows[i]);
    std::lock_guard<std::mutex> guard(shared_.mutex);
    state_.row = row;
    state_.address = address;
    // The value is capped so a very long plan does not wrap when cast to 32 bits.
    state_.remainingMs = static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
  }

  void say(const std::string &text) {
    std::lock_guard<std::mutex> guard(shared_.mutex);
    // Messages carry a "COMn (device): " prefix, and the device part is omitted when the map gives
    // no path.
    shared_.messages.push_back("COM" + std::to_string(com_) +
                               (device_.empty() ? "" : " (" + device_ + ")") + ": " + text);
  }

  void found(Find f) {
    std::lock_guard<std::mutex> guard(shared_.mutex);
    shared_.finds.push_back(std::move(f));
    ++shared_.foundTotal;
  }

  // Who answered: the device model reads its identification and
  // configuration at the timing sentune would use with it. Not at the
  // probe's: rk ends a reply one poll interval after its last byte, and the
  // few milliseconds of a --timeout probe would cut a long reply short
  // whenever a busy machine delays the bytes that long.
  Find identify(int row, int address) {
    Find f;
    f.com = com_;
    f.device = device_;
    f.baud = device::speedTable[row].baud;
    f.address = address;
    f.id = idStringFor(com_, f.baud);
    device::TQVZ2 dev("", {f.id, static_cast<uint8_t>(address)});
    const uint32_t r = dev.read(device::TQVZ2::Read::Configuration);
    const device::MeasurementRecord rec = dev.snapshot();
    // There are three outcomes: no answer to the configuration read, an answer from a device of no
    // QVZ type, or an identified sensor.
    if (r != RK_OK) {
      f.error = resultText(r);
    } else if (rec.sensorKind() == 0) {
      f.error = "тип " + shortestText(rec.inputs.sensorType) + " не тип датчика QVZ";
    } else {
      f.identified = true;
      f.type = rec.sensorKind();
      f.number = rec.config.sensorNumber;
      f.firmware = firmwareText(rec.ident);
    }
    return f;
  }

  void run() {
    scan();
    std::lock_guard<std::mutex> guard(shared_.mutex);
    // remainingMs drops to 0 so the progress line's longest estimate ignores finished ports.
    state_.done = true;
    state_.remainingMs = 0;
  }

  // The speeds this port can be tried at: all of the plan's, unless other
  // programs use it through rk already. rk then keeps the line at the speed
  // its first user set, and a probe "at another speed" would run at that one.
  std::vector<int> speedRows() {
    const PortInfo info = inspectPort(com_, device_);
    // Without a shared flock from other rk users, the whole plan applies, even when the port is
    // held in another way.
    if (info.lock != "shared") return plan_.speedRows;
    std::string users;
    for (const Holder &h : info.holders) {
      if (h.lock == "shared")
        users += (users.empty() ? "" : ", ") + h.command + " (pid " + std::to_string(h.pid) + ")";
    }
    // Reads the line's current speed from the node itself, without changing it.
    const std::optional<uint32_t> baud = lineSpeed(info.path);
    const int row = baud ? device::speedRowOf(*baud) : -1;
    const bool planned =
        std::find(plan_.speedRows.begin(), plan_.speedRows.end(), row) != plan_.speedRows.end();
    if (row < 0 || !planned) {
      say("порт уже открыт через rk (" + users + ") на скорости " +
          (baud ? std::to_string(*baud) : std::string("?")) +
          " бит/с, которой нет в списке: пропущен");
      // An unreadable speed, or one outside the plan, leaves no rows, so scan tries nothing on
      // this port.
      return {};
    }
    say("порт уже открыт через rk (" + users + "): линия на " + std::to_string(*baud) +
        " бит/с, поиск только на этой скорости");
    return {row};
  }

  void scan() {
    // 8 registers take 16 bytes.
    uint8_t reply[16];
    const std::vector<int> rows = speedRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = rows[i];
      // stop is checked between rows and between addresses, so an interrupt ends a worker after
      // its current exchange.
      if (shared_.stop) return;
      uint32_t r = open(row);
      // A failed open ends this port's whole scan, not just this row.
      if (r != RK_OK) return refused(r);
      for (int address = plan_.from; address <= plan_.to && !shared_.stop; ++address) {
        publish(rows, i, address);
        // Any result other than RK_OK counts as no sensor at this address.
        if (RK_Exchange(port(), static_cast<uint32_t>(address), device::kReadHolding, 0, 8,
                        reply) != RK_OK)
          continue;
        RK_Close(port());  // the device model opens the port itself
        found(identify(row, address));
        // Without --all, the first find ends this port.
        if (!plan_.all) return;
        // The port is reopened at the same row so the loop continues from the next address.
        if ((r = open(row)) != RK_OK) return refused(r);
      }
      RK_Close(port());
    }
  }

  void refused(uint32_t r) {
    // A missing device gets its own wording; every other failure uses rk's result text.
    if (r == RK_SYS_FILE_NOT_FOUND) {
      say("нет такого порта");
    } else {
      say(resultText(r));
    }
  }

  int com_;
  const ScanPlan &plan_;
  Shared &shared_;
  std::string device_;
  PortState state_;  // under shared_.mutex
  std::thread thread_;
};

void printFind(Console &console, const Find &f) {
  console.out << "COM" << f.com << "  " << f.device << "  " << f.baud << " бит/с  адрес "
              << f.address << "  ";
  if (f.identified) {
    console.out << "тип " << f.type << "  номер " << f.number << "  версия " << f.firmware;
  } else {
    console.out << "не опознан (" << f.error << ")";
  }
  // The identification string is printed on every line, identified or not, so it can be copied
  // into an INI.
  console.out << "  IdStr=\"" << f.id << "\"\n" << std::flush;
}

void writeJson(Console &console, const std::vector<Find> &finds) {
  Json j;
  j.beginArray();
  for (const Find &f : finds) {
    j.beginObject().member("com", f.com).member("device", f.device).member("baud", f.baud);
    j.member("address", f.address);
    if (f.identified) {
      j.member("type", f.type).member("number", f.number).member("firmware", f.firmware);
    } else {
      // An unidentified find keeps the same keys, with null type, number and firmware plus an
      // error.
      j.key("type").null().key("number").null().key("firmware").null().member("error", f.error);
    }
    j.member("id", f.id).endObject();
  }
  j.endArray();
  console.out << j.str() << std::flush;
}

// Characters of UTF-8 text cut to `columns`.
std::string fitted(const std::string &text, int columns) {
  // Counts characters by skipping continuation bytes and cuts before the first character past
  // columns. For example, 3 columns of "абвг" gives "абв", which is 6 bytes.
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++n > columns) return text.substr(0, i);
  }
  return text;
}

// Lists each running port with the baud and address under probe, such as "COM3 57600/5", then the
// find count. Because ports run in parallel, the remaining time is the largest estimate among
// them.
std::string progressLine(std::vector<std::unique_ptr<PortScan>> &scans, int found) {
  std::string line;
  uint32_t left = 0;
  for (auto &s : scans) {
    const PortState st = s->state();
    if (st.done) continue;
    line += "COM" + std::to_string(s->com());
    if (st.row >= 0) {
      line +=
          " " + std::to_string(device::speedTable[st.row].baud) + "/" + std::to_string(st.address);
    }
    line += "  ";
    left = std::max(left, st.remainingMs);
  }
  line += "| найдено " + std::to_string(found);
  // Nothing to say before the workers have planned their ports.
  if (left > 0) line += " | осталось до " + durationText(std::chrono::milliseconds(left));
  return line;
}

}  // namespace

ProbeTiming probeTiming(const ScanPlan &plan, int row) {
  if (!plan.timeoutMs) {
    // Without --timeout, the table's poll step and timeout are used with the dialog's three
    // attempts.
    return {device::speedTable[row].stepMs, device::speedTable[row].timeoutMs, kDialogAttempts};
  }
  const uint32_t t = *plan.timeoutMs;
  // With --timeout t there is one attempt and poll t/10, kept within 1-10 ms; for example 50 gives
  // 5, 3 gives 1 and 500 gives 10.
  return {std::clamp<uint32_t>(t / 10, 1, 10), t, 1};
}

uint32_t silentProbeMs(const ScanPlan &plan, int row) {
  const ProbeTiming t = probeTiming(plan, row);
  // The cost of an address that never answers is whole polls past the timeout, times attempts. For
  // example, timeout 50 and poll 5 give (10+1)*5 = 55 ms per attempt.
  return t.attempts * (t.timeoutMs / t.pollMs + 1) * t.pollMs;
}

std::optional<ScanPlan> scanPlanOf(const Args &args, std::string &error) {
  ScanPlan plan;
  if (const auto ports = args.value("ports")) {
    auto coms = parsePorts(*ports, error);
    if (!coms) return std::nullopt;
    plan.coms = std::move(*coms);
  } else {
    // By default, only COM numbers whose mapped device path exists are scanned.
    for (int com = 1; com <= kComCount; ++com) {
      const std::string path = platform::comDevicePath(com);
      std::error_code ec;
      if (!path.empty() && std::filesystem::exists(path, ec)) plan.coms.push_back(com);
    }
  }
  auto rows = parseSpeeds(args.value("speeds").value_or("all"), error);
  if (!rows) return std::nullopt;
  plan.speedRows = std::move(*rows);
  if (const auto range = args.value("addresses")) {
    const size_t dash = range->find('-');
    const auto from = parseInteger(range->substr(0, dash), 0, kMaxAddress);
    // A single number such as "5" gives from = to = 5.
    const auto to =
        dash == std::string::npos ? from : parseInteger(range->substr(dash + 1), 0, kMaxAddress);
    if (!from || !to || *to < *from) {
      error = "--addresses " + *range + ": ожидается ОТ-ДО, адреса от 0 до 247, например 1-247";
      return std::nullopt;
    }
    plan.from = static_cast<int>(*from);
    plan.to = static_cast<int>(*to);
  }
  if (const auto t = args.value("timeout")) {
    const auto ms = parseInteger(*t, 1, 10000);
    if (!ms) {
      error = "--timeout " + *t + ": ожидаются миллисекунды от 1 до 10000";
      return std::nullopt;
    }
    plan.timeoutMs = static_cast<uint32_t>(*ms);
  }
  // --all keeps a port searching after a find; it has nothing to do with which ports are chosen.
  plan.all = args.has("all");
  return plan;
}

int runScan(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"ports", "speeds", "addresses", "all", "timeout"});
      !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (!args.operands.empty()) {
    console.message("scan не принимает аргументов");
    return kUsage;
  }
  std::string error;
  const auto plan = scanPlanOf(args, error);
  if (!plan) {
    console.message(error);
    return kUsage;
  }
  // An empty port list returns kNoSensor before any thread starts.
  if (plan->coms.empty()) {
    console.message("нет ни одного порта: ни одно устройство COM1-COM16 не существует");
    return kNoSensor;
  }

  // The hint is shown only on a terminal and without --timeout, when one port's silent cost over
  // all rows and addresses passes 30 s. The figure it prints is the first row's cost per address.
  if (console.errTerminal && !plan->timeoutMs) {
    uint64_t ms = 0;
    for (const int row : plan->speedRows)
      ms += static_cast<uint64_t>(plan->to - plan->from + 1) * silentProbeMs(*plan, row);
    if (ms > static_cast<uint64_t>(kLongScan.count())) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "адрес без датчика ждет ответа до %.1f с (три попытки, как в диалоге "
                    "поиска); --timeout 50 ждет 50 мс один раз",
                    silentProbeMs(*plan, plan->speedRows.front()) / 1000.0);
      console.message(text);
    }
  }
  Interrupts interrupts;  // before the workers, which inherit the blocked signals
  Shared shared;
  // unique_ptr keeps each PortScan at a fixed address while its thread runs on it.
  std::vector<std::unique_ptr<PortScan>> scans;
  for (const int com : plan->coms)
    scans.push_back(std::make_unique<PortScan>(com, *plan, shared));
  const auto started = std::chrono::steady_clock::now();
  for (auto &s : scans)
    s->start();

  std::vector<Find> all;
  bool drawn = false;
  // Pending finds and messages are swapped out under the lock and printed after it is released, so
  // workers never wait on console output. The progress line is erased first so text does not land
  // on it.
  const auto flush = [&] {
    std::vector<Find> finds;
    std::vector<std::string> messages;
    int found = 0;
    {
      std::lock_guard<std::mutex> guard(shared.mutex);
      finds.swap(shared.finds);
      messages.swap(shared.messages);
      found = shared.foundTotal;
    }
    if (drawn && (!finds.empty() || !messages.empty())) {
      console.err << "\r\033[K" << std::flush;
      drawn = false;
    }
    for (const std::string &m : messages)
      console.message(m);
    for (Find &f : finds) {
      if (!args.has("json")) printFind(console, f);
      all.push_back(std::move(f));
    }
    return found;
  };
  for (;;) {
    // Draining comes before the done check, and once more after join, so anything posted just
    // before a worker finished is still printed.
    const int found = flush();
    bool done = true;
    for (auto &s : scans)
      done = done && s->state().done;
    if (done) break;
    if (console.errTerminal) {
      console.err << "\r\033[K" << fitted(progressLine(scans, found), console.columns - 1)
                  << std::flush;
      drawn = true;
    }
    // Waits up to 200 ms. An interrupt only sets stop, and the loop still runs until every worker
    // reports done.
    if (interrupts.wait(kProgressPeriod)) shared.stop = true;
  }
  for (auto &s : scans)
    s->join();
  flush();
  if (drawn) console.err << "\r\033[K" << std::flush;
  // The document in port order, whatever order the finds came in.
  std::stable_sort(all.begin(), all.end(), [](const Find &a, const Find &b) {
    return std::tie(a.com, a.baud, a.address) < std::tie(b.com, b.baud, b.address);
  });
  // JSON goes out only after every worker has finished, as one sorted document.
  if (args.has("json")) writeJson(console, all);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  console.message(std::string(shared.stop ? "поиск прерван" : "поиск окончен") + ": найдено " +
                  std::to_string(all.size()) + " за " + durationText(took));
  // An empty result returns kNoSensor, including after an interrupt; any find gives kDone.
  return all.empty() ? kNoSensor : kDone;
}

}  // namespace cli

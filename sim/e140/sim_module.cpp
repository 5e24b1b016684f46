/*
 * Simulates an E-140 converter module behind the adc::E140Module interface. The program's calls
 * and a clock thread share state under mutex_. The calls open the device, set parameters, start
 * acquisition and post one read request; the clock thread completes that request once enough time
 * has passed at the configured rate, fills it from source_ and signals its completionFd. The same
 * thread checks the control file every kControlPeriod and applies changed settings. Process-wide
 * counters of opens, slot-0 opens and delivered blocks are read through e140sim_counters.
 */
#include "sim_module.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "e140sim.h"

namespace e140sim {
namespace {

// The module's converter clock: a rate is this clock divided by a whole
// number, which limits it to 244 Hz - 100 kHz.
constexpr double kClockKHz = 16000.0;
// With the 16000 kHz clock, divider 160 gives 100 kHz and divider 65535 gives about 0.244 kHz, the
// limits named above.
constexpr double kMinDivider = 160.0;
constexpr double kMaxDivider = 65535.0;

constexpr auto kControlPeriod = std::chrono::milliseconds(100);
// Samples the module buffers while no read is pending; older ones are lost.
constexpr double kBufferSeconds = 4.0;

// These tallies cover every module instance in the process and are updated with relaxed ordering.
std::atomic<uint64_t> openCount{0};
std::atomic<uint64_t> searchCount{0};
std::atomic<uint64_t> blockCount{0};

std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Returns nullopt only when the file cannot be opened; a read error ends the loop and returns what
// was read so far.
std::optional<std::string> readWhole(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[1024];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

SimModule::SimModule()
    : controlPath_(environment("SENTUNE_E140_CONTROL")),
      settings_(settingsFromEnvironment()),
      source_(settings_.seed) {
  // The control file counts from the start, before the program's first call.
  if (const std::optional<std::string> text = changedControlText()) applyControl(*text);
  // The thread starts last, after settings_ and the first control text are in place, because run()
  // reads them under the lock.
  clock_ = std::thread(&SimModule::run, this);
}

SimModule::~SimModule() = default;

bool SimModule::fail(std::string text) {
  lastError_ = std::move(text);
  return false;
}

bool SimModule::openDevice(uint16_t slot) {
  const std::lock_guard lock(mutex_);
  openCount.fetch_add(1, std::memory_order_relaxed);
  // An open of slot 0 is also counted in searchCount, whatever its outcome.
  if (slot == 0) searchCount.fetch_add(1, std::memory_order_relaxed);
  if (!settings_.present || slot != settings_.slot) {
    return fail("модуль E-140 не отвечает в слоте " + std::to_string(slot));
  }
  opened_ = true;
  return true;
}

bool SimModule::closeDevice() {
  const std::lock_guard lock(mutex_);
  // Closing drops the configuration and any pending request, whose completionFd is then never
  // written.
  opened_ = configured_ = running_ = false;
  pending_ = nullptr;
  return true;
}

bool SimModule::release() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    pending_ = nullptr;
  }
  // The thread is woken so that it sees quit_, and it is joined before the object deletes itself;
  // nothing may use the module after release.
  wake_.notify_all();
  clock_.join();
  delete this;
  return true;
}

bool SimModule::cancelInput() {
  const std::lock_guard lock(mutex_);
  pending_ = nullptr;
  return true;
}

bool SimModule::lastError(char *text, size_t size) {
  if (text == nullptr || size == 0) return false;
  const std::lock_guard lock(mutex_);
  size_t n = std::min(lastError_.size(), size - 1);
  // Never cut a UTF-8 sequence in two.
  while (n > 0 && n < lastError_.size() && (static_cast<uint8_t>(lastError_[n]) & 0xC0) == 0x80) {
    --n;
  }
  std::memcpy(text, lastError_.data(), n);
  text[n] = '\0';
  return true;
}

bool SimModule::setParameters(adc::E140Parameters *parameters) {
  const std::lock_guard lock(mutex_);
  if (!opened_) return fail("модуль E-140 не открыт");
  if (settings_.failure == Failure::Parameters) {
    return fail("модуль E-140 отклонил параметры ввода (имитация сбоя)");
  }
  if (parameters == nullptr || parameters->channelCount == 0 ||
      parameters->channelCount > adc::kMaxChannels) {
    return fail("модуль E-140: недопустимое число каналов");
  }
  const double wanted = parameters->rateKHz;
  if (!std::isfinite(wanted) || wanted <= 0.0) {
    return fail("модуль E-140: недопустимая частота ввода");
  }
  // Example: 3 kHz asked gives 16000/3 = 5333.3, rounded to 5333, which makes the rate about
  // 3.0002 kHz. 200 kHz asked clamps the divider to 160, which gives 100 kHz.
  const double divider = std::clamp(std::round(kClockKHz / wanted), kMinDivider, kMaxDivider);
  parameters->rateKHz = kClockKHz / divider;
  // One frame holds one sample per channel at rateKHz samples per millisecond; for example, 4
  // channels at 100 kHz give 0.04 ms.
  parameters->frameIntervalMs = parameters->channelCount / parameters->rateKHz;
  rateHz_ = parameters->rateKHz * 1000.0;
  // Only the first channel entry is kept, and deliver hands it to the signal source.
  channel_ = parameters->channels[0];
  configured_ = true;
  running_ = false;
  // Reconfiguring stops acquisition and drops any pending read, so startAcquisition must be called
  // again.
  pending_ = nullptr;
  return true;
}

bool SimModule::startAcquisition() {
  {
    const std::lock_guard lock(mutex_);
    if (!opened_) return fail("модуль E-140 не открыт");
    if (settings_.failure == Failure::Start) {
      return fail("модуль E-140 не запустил ввод (имитация сбоя)");
    }
    if (!configured_) return fail("модуль E-140: параметры ввода не заданы");
    running_ = true;
    // The start time and consumed_ = 0 fix the timeline that blockDue and deliver measure against.
    started_ = Clock::now();
    consumed_ = 0;
  }
  // The clock thread is notified after the lock is released, so that it recomputes its wake time
  // with a pending read in view.
  wake_.notify_all();
  return true;
}

bool SimModule::stopAcquisition() {
  const std::lock_guard lock(mutex_);
  running_ = false;
  pending_ = nullptr;
  return true;
}

bool SimModule::readBlock(adc::E140Request *request) {
  {
    const std::lock_guard lock(mutex_);
    if (!opened_ || !running_) return fail("модуль E-140: ввод не запущен");
    if (request == nullptr || request->buffer == nullptr || request->samples == 0) {
      return fail("модуль E-140: пустой запрос чтения");
    }
    // Only one read may be outstanding; a second one is refused until the first is completed or
    // cleared.
    if (pending_ != nullptr) return fail("модуль E-140: чтение уже запущено");
    request->transferred = 0;
    // The request is written later by the clock thread, so its buffer must stay valid until
    // deliver completes it or close, stop, cancel or reconfiguration clears pending_.
    pending_ = request;
  }
  wake_.notify_all();
  return true;
}

bool SimModule::readDescription(uint8_t *description) {
  const std::lock_guard lock(mutex_);
  if (!opened_) return fail("модуль E-140 не открыт");
  if (settings_.failure == Failure::Description) {
    return fail("модуль E-140: описание не прочитано (имитация сбоя)");
  }
  // The description buffer must hold adc::kDescriptionSize bytes. Zeroing it first leaves unset
  // fields and string ends as zero.
  std::memset(description, 0, adc::kDescriptionSize);
  static constexpr char kMaker[] = "qvzsim";
  static constexpr char kName[] = "E-140";
  std::memcpy(description, kMaker, sizeof kMaker);
  std::memcpy(description + adc::kModuleNameAt, kName, sizeof kName);
  std::memcpy(description + adc::kSerialNumberAt, settings_.serial.data(),
              std::min(settings_.serial.size(), adc::kSerialNumberSize - 1));
  for (int r = 0; r < kRanges; ++r) {
    // Each range gets one 8-byte double in the offset table and one in the scale table, at a
    // stride of 8.
    std::memcpy(description + adc::kOffsetCorrectionAt + 8 * r, &kOffsetCorrection[r],
                sizeof(double));
    std::memcpy(description + adc::kScaleCorrectionAt + 8 * r, &kScaleCorrection[r],
                sizeof(double));
  }
  return true;
}

// The clock thread: reads the control file now and then and completes the
// pending read once the acquisition has run long enough to fill it.
void SimModule::run() {
  pthread_setname_np(pthread_self(), "e140sim");
  // The lock is held throughout, except while the control file is read and while waiting, so the
  // program's calls run between steps.
  std::unique_lock lock(mutex_);
  Clock::time_point nextControl = Clock::now() + kControlPeriod;
  while (!quit_) {
    const Clock::time_point now = Clock::now();
    if (!controlPath_.empty() && now >= nextControl) {
      // The file is read without the lock so that slow file access does not hold up the program's
      // calls; applyControl needs the lock again.
      lock.unlock();
      const std::optional<std::string> text = changedControlText();
      lock.lock();
      if (text) applyControl(*text);
      nextControl = now + kControlPeriod;
      // The loop starts over and reads the clock afresh, since the new settings may have unplugged
      // the module and cleared the request.
      continue;
    }
    Clock::time_point wake = controlPath_.empty() ? Clock::time_point::max() : nextControl;
    if (pending_ != nullptr && running_) {
      const Clock::time_point due = blockDue();
      // A block already due is delivered at once, and the loop starts over to compute the next
      // wake time.
      if (now >= due) {
        deliver();
        continue;
      }
      wake = std::min(wake, due);
    }
    if (wake == Clock::time_point::max()) {
      // With no control file and no pending read, the thread sleeps until a call notifies it.
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, wake);
    }
  }
}

std::optional<std::string> SimModule::changedControlText() {
  if (controlPath_.empty()) return std::nullopt;
  struct stat st {};
  Stamp stamp;
  if (::stat(controlPath_.c_str(), &st) == 0) {
    // If stat fails, the stamp keeps its default value; a file that disappears then reads as no
    // text, and the settings stay as they are.
    stamp = {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
             st.st_size};
  }
  if (stamp == controlStamp_) return std::nullopt;
  controlStamp_ = stamp;
  return readWhole(controlPath_);
}

void SimModule::applyControl(const std::string &text) {
  Settings next = settings_;
  applyControlText(next, text);
  // Only the change from present to absent resets the device. Setting present back does not reopen
  // it, so the program must call openDevice again.
  if (settings_.present && !next.present) {
    // Unplugged: the device is gone with whatever it was doing.
    opened_ = configured_ = running_ = false;
    pending_ = nullptr;
    lastError_ = "нет связи с модулем E-140";
  }
  settings_ = next;
}

SimModule::Clock::time_point SimModule::blockDue() const {
  // Example: at 100 kHz, with 200000 samples consumed and a 50000-sample request, the block is due
  // 2.5 s after the start.
  const double seconds = static_cast<double>(consumed_ + pending_->samples) / rateHz_;
  return started_ +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void SimModule::deliver() {
  // A reader that falls far behind loses the oldest samples, as the module's
  // buffer overflows.
  const double produced = std::chrono::duration<double>(Clock::now() - started_).count() * rateHz_;
  const double backlog = produced - static_cast<double>(consumed_ + pending_->samples);
  // Example: at 1 kHz the buffer holds 4000 samples. If 10000 samples were produced beyond where
  // this request would end, consumed_ skips those 10000, and the block ends at the newest sample.
  if (backlog > kBufferSeconds * rateHz_) consumed_ += static_cast<uint64_t>(backlog);

  source_.generate(settings_, channel_, rateHz_, consumed_, pending_->buffer, pending_->samples);
  pending_->transferred = pending_->samples;
  consumed_ += pending_->samples;
  const int fd = pending_->completionFd;
  pending_ = nullptr;
  blockCount.fetch_add(1, std::memory_order_relaxed);
  const uint64_t one = 1;
  // The 8-byte value 1 is written to the request's completionFd under the lock, after pending_ is
  // cleared, so a new readBlock is accepted as soon as the reader wakes.
  const ssize_t written = ::write(fd, &one, sizeof one);
  static_cast<void>(written);  // a full counter is signalled already
}

}  // namespace e140sim

extern "C" {

__attribute__((visibility("default"))) adc::E140Module *e140_create(const char *name) {
  // Only the name "e140" creates a module; it stays alive until release() deletes it.
  if (name == nullptr || std::strcmp(name, "e140") != 0) return nullptr;
  try {
    return new e140sim::SimModule();
  } catch (...) {
    return nullptr;  // no exception crosses the library's boundary
  }
}

__attribute__((visibility("default"))) void e140sim_counters(E140SimCounters *counters) {
  if (counters == nullptr) return;
  // The counts cover every module in the process and are never reset here.
  counters->opens = e140sim::openCount.load();
  counters->searches = e140sim::searchCount.load();
  counters->blocks = e140sim::blockCount.load();
}
}

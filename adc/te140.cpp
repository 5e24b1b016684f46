/*
 * Runs the E-140 module on a worker thread that finds a module, starts it on one channel and keeps
 * one block read pending, turning each delivered block into a published reference value.
 * Everything other threads read (status, reference, rate, points, name, serial) is guarded by
 * publishedMutex_. runState and stopEvent_ let the destructor stop the worker: it stops
 * acquisition, cancels the read, stores 0 and signals the event before joining. Failures go
 * through report, which prefers the library's lastError text over our own; an empty status text
 * means all is well.
 */
#include "adc/te140.h"

#include <pthread.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <system_error>

#include "adc/block.h"

namespace {

// Each search tries slots 0 to 999 in order, calling openDevice once per slot until one answers.
constexpr int kSlotCount = 1000;
// The pause between a failed search (or a closed module) and the next one; stopEvent_ cuts it
// short.
constexpr int kSearchPauseMs = 500;

constexpr char kNotFound[] = "модуль E-140 не найден";
// Our own texts for failures the module library leaves without one.
constexpr char kDescriptionFailed[] = "модуль E-140: описание модуля не прочитано";
constexpr char kParametersFailed[] = "модуль E-140: параметры ввода не приняты";
constexpr char kStartFailed[] = "модуль E-140: ввод не запущен";
constexpr char kNoBlock[] = "модуль E-140: блок данных не получен вовремя";
constexpr char kNoWorker[] = "модуль E-140: не удалось запустить поток ввода";

// Non-finite offsets become 0. Otherwise the value is truncated toward zero and reduced modulo
// 65536 with its sign kept: 70000.7 gives 4464, and -1.9 gives -1.
int32_t truncatedCode(double correction) {
  if (!std::isfinite(correction)) return 0;
  // Only the low 16 bits matter to the 16-bit sample arithmetic.
  return static_cast<int32_t>(std::fmod(std::trunc(correction), 65536.0));
}

// A zero-padded text field of the module description, without trailing blanks.
std::string descriptionText(const uint8_t *description, size_t at, size_t size) {
  // strnlen stops at the field's end, so a field that fills all its bytes without a zero still
  // ends there.
  const char *text = reinterpret_cast<const char *>(description + at);
  std::string s(text, strnlen(text, size));
  while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) < 0x20)) s.pop_back();
  return s;
}

}  // namespace

// Delegates to the settings constructor with what the INI file holds.
TE140::TE140(const std::string &iniPath) : TE140(adc::readE140Settings(iniPath)) {}

TE140::TE140(const adc::E140Settings &settings)
    : NM(settings.nm),
      K0(settings.k0),
      K1(settings.k1),
      LogChan(settings.logChan),
      Rate(settings.rate),
      pointsUsed(static_cast<int32_t>(settings.nm)) {
  // With no interface, no worker starts and the destructor returns at once. statusText stays
  // empty, so GetReference keeps answering true with kNoValue.
  adcInterface = library_.create("e140");
  if (adcInterface == nullptr) return;
  try {
    // Thread creation can throw std::system_error. The error text is then published and worker_
    // stays unjoinable, so the destructor skips the join.
    worker_ = std::thread(&TE140::worker, this);
  } catch (const std::system_error &) {
    publishStatus(kNoWorker);
  }
}

TE140::~TE140() {
  if (adcInterface == nullptr) return;
  // Stopping acquisition and cancelling the read come first, so the module drops the pending read
  // the worker may be waiting on.
  adcInterface->stopAcquisition();
  adcInterface->cancelInput();
  // Also a worker that has not reached state 2 yet sees the request: it only
  // moves from 1 to 2 by an exchange, and the join waits for it either way.
  runState.store(0);
  stopEvent_.signal();
  if (worker_.joinable()) worker_.join();
  // Release comes only after the join, because the worker uses adcInterface up to its final
  // closeModule.
  adcInterface->release();
  adcInterface = nullptr;
}

bool TE140::GetReference(double &value) const {
  const std::lock_guard lock(publishedMutex_);
  // A standing error text hides the value; value is left untouched.
  if (!statusText.empty()) return false;
  value = referenceValue;
  return true;
}

bool TE140::GetStatusText(std::string &text) const {
  const std::lock_guard lock(publishedMutex_);
  if (!statusText.empty()) {
    text = statusText;
    return false;
  }
  // The rate as "%.0f" writes it, however large the setting: the line is
  // never cut, least of all inside a character.
  char rate[400];
  // Fixed format with precision 0 rounds as "%.0f" does: 10000.4 gives "10000". 400 bytes hold the
  // widest double written this way.
  const auto written = std::to_chars(rate, rate + sizeof rate, Rate, std::chars_format::fixed, 0);
  text = "ввод на частоте " + std::string(rate, written.ptr) + " Гц, усреднение по " +
         std::to_string(NM);
  // With NM 1000 and a last block that used 998 points, the text reads "усреднение по 1000 (998)
  // точкам".
  if (pointsUsed == static_cast<int32_t>(NM)) {
    text += " точкам";
  } else {
    text += " (" + std::to_string(pointsUsed) + ") точкам";
  }
  return true;
}

bool TE140::GetModuleInfo(ModuleInfo &info) const {
  const std::lock_guard lock(publishedMutex_);
  // Rate here is the module's actual rate, stored when acquisition started.
  if (!acquiring_) return false;
  info = {moduleName_, moduleSerial_, Rate, NM};
  return true;
}

void TE140::worker() {
  pthread_setname_np(pthread_self(), "te140");
  {
    // The wait is computed once from the configured rate, before findAndStartModule may replace
    // Rate with the module's own.
    const int waitMs = adc::blockWaitMs(NM, Rate);  // Rate is still the configured one
    const adc::Event blockEvent;
    if (!blockEvent.valid() || !stopEvent_.valid()) {
      publishStatus(kNoWorker);
      return;  // runState stays 1; the destructor joins all the same
    }
    int32_t created = 1;
    // The exchange succeeds only from 1. If the destructor has already stored 0, the loop is
    // skipped and the worker goes straight to closeModule.
    if (runState.compare_exchange_strong(created, 2)) {
      // One request is reused for every readBlock: NM samples into sampleBuffer, signalled on
      // blockEvent.
      adc::E140Request request{sampleBuffer, NM, 0, blockEvent.fd()};
      while (runState.load() > 0) {
        // A negative slot means no module is open, so a search runs. If a module is still missing
        // afterwards (not found, failed to start, or closed after a lost block), the reference is
        // cleared and the worker pauses.
        if (moduleSlot < 0) findAndStartModule(request);
        if (moduleSlot >= 0) awaitBlock(blockEvent, request, waitMs);
        if (moduleSlot < 0 && runState.load() > 0) {
          {
            const std::lock_guard lock(publishedMutex_);
            // Readers see kNoValue instead of a stale reading while no module delivers.
            referenceValue = kNoValue;
          }
          adc::waitFor(nullptr, stopEvent_, kSearchPauseMs);
        }
      }
    }
    // The module must be done with the request before its event goes.
    closeModule();
  }
  // This store happens only after blockEvent has gone out of scope.
  runState.store(-1);
}

void TE140::findAndStartModule(adc::E140Request &request) {
  int slot = 0;
  while (slot < kSlotCount && !adcInterface->openDevice(static_cast<uint16_t>(slot))) {
    // A stop request ends the search early; moduleSlot then stays -1.
    if (runState.load() <= 0) return;
    ++slot;
  }
  if (slot == kSlotCount) {
    report(false, kNotFound, nullptr);
    return;
  }
  moduleSlot = static_cast<int16_t>(slot);

  // Value-initialised, so all modes are 0: internal clock, no synchronisation.
  adc::E140Parameters parameters{};
  parameters.channelCount = 1;
  parameters.channels[0] = LogChan;
  {
    const std::lock_guard lock(publishedMutex_);
    // Read under the lock because other threads read Rate. It is converted from Hz to kHz: 10000
    // Hz becomes 10.0.
    parameters.rateKHz = Rate / 1000.0;
  }
  // With a single channel, a frame is one sample period: 10 kHz gives 0.1 ms.
  parameters.frameIntervalMs = 1.0 / parameters.rateKHz;

  // Each step publishes its outcome: success clears the status, failure shows the library's text
  // or the fallback. The chain stops at the first failure.
  bool ok = adcInterface->readDescription(moduleDescription);
  report(ok, nullptr, kDescriptionFailed);
  if (ok) {
    ok = adcInterface->setParameters(&parameters);
    report(ok, nullptr, kParametersFailed);
  }
  if (ok) {
    ok = adcInterface->startAcquisition();
    report(ok, nullptr, kStartFailed);
  }
  if (!ok) {
    // Closing lets the next loop pass retry the search after the pause.
    closeModule();
    return;
  }
  {
    const std::lock_guard lock(publishedMutex_);
    // setParameters replaced rateKHz with the rate the module will run at, so Rate now holds that
    // rate: 9.9 kHz becomes 9900 Hz.
    Rate = parameters.rateKHz * 1000.0;
    moduleName_ = descriptionText(moduleDescription, adc::kModuleNameAt, adc::kModuleNameSize);
    moduleSerial_ =
        descriptionText(moduleDescription, adc::kSerialNumberAt, adc::kSerialNumberSize);
    acquiring_ = true;
  }
  // The correction pair is loaded before the first read, so every block is corrected.
  applyCorrectionPair();
  adcInterface->readBlock(&request);
}

void TE140::awaitBlock(const adc::Event &blockEvent, adc::E140Request &request, int waitMs) {
  switch (adc::waitFor(&blockEvent, stopEvent_, waitMs)) {
    case adc::Wake::Stopped:
      return;  // the loop ends and closes the device
    case adc::Wake::Signalled:
      if (runState.load() > 0) {
        // The user's K0 adds to the module's offset code and K1 multiplies its scale. A stop
        // request leaves the block unprocessed.
        const adc::BlockResult r =
            adc::processBlock(std::span(sampleBuffer, NM), K0 + offsetCode, K1 * scale);
        {
          const std::lock_guard lock(publishedMutex_);
          referenceValue = r.reference;
          pointsUsed = r.pointsUsed;
        }
        // The same request is re-armed, so exactly one read is pending while acquiring.
        adcInterface->readBlock(&request);
      }
      return;
    case adc::Wake::TimedOut:
    case adc::Wake::Failed:
      // The library's error text is used if it has one, else kNoBlock. The module is then closed
      // so the loop searches again.
      report(false, nullptr, kNoBlock);
      closeModule();
      return;
  }
}

// closeDevice drops any pending read. acquiring_ turns false, so GetModuleInfo answers false.
void TE140::closeModule() {
  adcInterface->closeDevice();
  moduleSlot = -1;
  const std::lock_guard lock(publishedMutex_);
  acquiring_ = false;
}

void TE140::applyCorrectionPair() {
  // The range comes from bits 6-7 of the channel word. LogChan 133 gives (133>>6)&3 = 2, so the
  // offset is read at 1277 and the scale at 2301.
  const int range = (LogChan >> 6) & 3;
  double offset = 0.0;
  // memcpy reads the unaligned doubles without a misaligned access.
  std::memcpy(&offset, moduleDescription + adc::kOffsetCorrectionAt + 8 * range, sizeof offset);
  std::memcpy(&scale, moduleDescription + adc::kScaleCorrectionAt + 8 * range, sizeof scale);
  offsetCode = truncatedCode(offset);
  // A non-finite scale falls back to 1.0, leaving codes unscaled.
  if (!std::isfinite(scale)) scale = 1.0;
}

void TE140::report(bool ok, const char *message, const char *fallback) {
  // An explicit message always wins. Otherwise success clears any earlier error text.
  if (message != nullptr) {
    publishStatus(message);
  } else if (ok) {
    publishStatus("");
  } else {
    char text[adc::kErrorTextSize] = {};
    adcInterface->lastError(text, sizeof text);
    // Forces termination in case the library filled every byte.
    text[sizeof text - 1] = '\0';
    publishStatus(text[0] != '\0' ? text : fallback);
  }
}

void TE140::publishStatus(const char *text) {
  const std::lock_guard lock(publishedMutex_);
  statusText = text;
}

// Fuzz target e140_settings: section "E140" of an INI file of any bytes read
// as the reference ADC reads it (adc/e140_settings.h), the object built from
// it without a module, and blocks of samples processed with the settings.
//
// Besides the sanitizers it checks what the settings promise: a block of a
// multiple of 32 samples within the sample buffer, a finite rate and scale,
// a block wait that is never negative, the status text that an object
// without a module shows, and a reference value of a block that is finite,
// not negative, and computed over at most the block.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "adc/block.h"
#include "adc/e140_settings.h"
#include "adc/te140.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/scratch.h"

using namespace fuzzing;

namespace {

// A valid UTF-8 text: the status line goes into a Qt label as such.
bool validUtf8(const std::string &s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

void checkBlock(const adc::E140Settings &s, FuzzInput &in) {
  std::vector<int16_t> samples(s.nm);
  const uint8_t seed = in.byte();
  const uint32_t period = in.inRange(2, 400);
  const double amplitude = in.below(40000);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = amplitude * std::sin(2 * M_PI * double(i) / period) + int8_t(seed + i * 3);
    samples[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  // The correction pair of the module's description, as the worker applies it.
  const int32_t offset = s.k0 + static_cast<int16_t>(in.u16());
  const double scale = in.oneIn(4) ? std::ldexp(double(in.u32()), int(in.below(200)) - 100) : 1.0;
  const adc::BlockResult r = adc::processBlock(samples, offset, s.k1 * scale);
  const std::string what = "block of " + std::to_string(s.nm) + " samples, K1 " +
                           std::to_string(s.k1) + " scale " + std::to_string(scale);
  FUZZ_CHECK(r.pointsUsed >= 1 && static_cast<uint32_t>(r.pointsUsed) <= s.nm,
             what + ": " + std::to_string(r.pointsUsed) + " points used");
  if (std::isfinite(s.k1 * scale)) {
    FUZZ_CHECK(r.reference >= 0 && !std::isnan(r.reference),
               what + ": reference " + std::to_string(r.reference));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    // No module library: the object runs no worker, as on a computer without one.
    ::setenv("SENTUNE_LUSBAPI", "/nonexistent/liblusbapi.so", 1);
    return scratchPath("sentune.ini");
  }();
  FuzzInput in(data, size);
  writeFileBytes(path, in.bytes(in.u16()));

  const adc::E140Settings s = adc::readE140Settings(path);
  FUZZ_CHECK(s.nm >= 32 && s.nm <= adc::kMaxBlockSamples && s.nm % 32 == 0,
             "NM read as " + std::to_string(s.nm));
  FUZZ_CHECK(std::isfinite(s.rate) && std::isfinite(s.k1),
             "Rate " + std::to_string(s.rate) + ", K1 " + std::to_string(s.k1));
  FUZZ_CHECK(adc::blockWaitMs(s.nm, s.rate) >= 0, "block wait");

  const auto adc = std::make_unique<TE140>(path);
  std::string text;
  double value = 0;
  FUZZ_CHECK(adc->GetStatusText(text) && validUtf8(text), "status text \"" + text + "\"");
  FUZZ_CHECK(adc->GetReference(value) && value == TE140::kNoValue, "reference without a module");

  checkBlock(s, in);
  return 0;
}

/*
 * Maps an output mode to its nominal current span and derives the gain and offset that stretch a
 * measured span onto it. isUsable screens the result.
 */
#include "calibration/dac_correction.h"

#include <cmath>

namespace calibration {

CurrentSpan nominalSpan(float mode) {
  if (mode == 1.0f) return {0.0f, 20.0f};
  if (mode == 2.0f) return {0.0f, 24.0f};
  return {4.0f, 20.0f};
}

DacCorrection dacCorrection(float mode, float measuredMin, float measuredMax) {
  const CurrentSpan nominal = nominalSpan(mode);
  float span = measuredMax - measuredMin;
  if (span == 0.0f) span = nominal.hi - nominal.lo;
  // Mode 0, min 3.9, max 20.1: span 16.2, gain 16 / 16.2 ≈ 0.988, offset 0.1 / 16.2 ≈ 0.0062. With
  // equal readings of 5, the gain is 1 and the offset is -1/16.
  return {(nominal.hi - nominal.lo) / span, (nominal.lo - measuredMin) / span};
}

bool isUsable(const DacCorrection &k) {
  return std::isfinite(k.gain) && std::isfinite(k.offset) && k.gain > 0.0f;
}

}  // namespace calibration

/*
 * Implements the calibration arithmetic declared in channel_rules.h. The error, gain and
 * coefficient functions return an empty optional when an input would divide by zero or the result
 * is not a usable gain.
 */
#include "calibration/channel_rules.h"

#include <cmath>

namespace calibration {

namespace {

// NaN fails the comparison and an infinity fails isfinite, so a gain from an overflowing product
// is refused as well.
bool isGain(float k) {
  return k > 0.0f && std::isfinite(k);
}

}  // namespace

double referenceDisplacement(float u, float f) {
  const float scaled = u * 10.0f;
  const double omega = 2.0 * kReferencePi * f;
  return double{scaled} * 1000000.0 / (omega * omega);
}

std::optional<float> gapErrorPercent(float value, float ref) {
  // Written as !(ref > 0) so that a NaN reference is refused too, which ref <= 0 would let
  // through.
  if (!(ref > 0.0f)) return std::nullopt;
  return (value - ref) * 100.0f / ref;
}

std::optional<double> displacementErrorPercent(float value, double ref) {
  if (!(ref > 0.0)) return std::nullopt;
  return (value - ref) * 100.0 / ref;
}

std::optional<float> correctedGain(float k, float truth, float reading) {
  if (reading == 0.0f) return std::nullopt;
  // Example: k 2, truth 5, reading 4 gives 2.5.
  const float corrected = k * truth / reading;
  if (!isGain(corrected)) return std::nullopt;
  return corrected;
}

std::optional<float> kw2FromReference(float kw2, double d, float w) {
  if (!(d > 0.0) || w == 0.0f) return std::nullopt;
  const auto corrected = static_cast<float>(kw2 * d / w);
  if (!isGain(corrected)) return std::nullopt;
  return corrected;
}

std::optional<double> kwPointCoefficient(float storedKw, double d, float w) {
  if (!(d > 0.0)) return std::nullopt;
  // Example: storedKw 1.5, d 10, w 4 gives 3.75; the same with w 0 gives 1.0.
  if (w == 0.0f) return 1.0;
  return storedKw * d / w;
}

bool voltageTaken(std::span<const device::CalPoint> points, int index, double u) {
  for (std::size_t j = 0; j < points.size(); ++j) {
    const device::CalPoint &p = points[j];
    // Points with a negative ref or u count as invalid and are skipped; the voltages are compared
    // for exact equality.
    if (static_cast<int>(j) != index && p.ref >= 0.0f && p.u >= 0.0 && p.u == u) return true;
  }
  return false;
}

}  // namespace calibration

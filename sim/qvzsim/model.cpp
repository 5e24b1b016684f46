/*
 * Evaluates a saturating gap curve, its derivative and its inverse, draws one sensor's small
 * deviations from a seed, builds the factory table image and interpolates in equally spaced
 * tables. factoryTable samples gap() for the S table and slope() at gap() for the Kw table, so
 * those two must stay consistent with voltage(). Negative gaps count as zero throughout.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "register_map.h"

namespace qvzsim {

double GapCurve::voltage(double gapMm) const {
  // A negative gap reads as zero, so the voltage never falls below u0 and rises toward u0 +
  // amplitude at large gaps.
  return u0 + amplitude * (1.0 - std::exp(-std::max(gapMm, 0.0) / length));
}

double GapCurve::slope(double gapMm) const {
  // This is the derivative of voltage(); for the nominal curve at zero gap it is 2.45 / 2.6, about
  // 0.94 V/mm.
  return amplitude / length * std::exp(-std::max(gapMm, 0.0) / length);
}

double GapCurve::gap(double v) const {
  // rest is exp(-g / length) solved from voltage(). A rest of zero or below, where the log has no
  // value, also takes the kMaxGap branch. A voltage below u0 gives a rest above 1 and a negative
  // log, which the clamp turns into 0.
  const double rest = 1.0 - (v - u0) / amplitude;
  if (rest <= std::exp(-kMaxGap / length)) return kMaxGap;
  return std::clamp(-length * std::log(rest), 0.0, kMaxGap);
}

Spread makeSpread(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // Small deviations either way: a fresh sensor reads within a few percent in
  // its working range, and calibration has something to correct.
  auto dev = [&](double lo, double hi) {
    const double u = unit(rng);
    // The magnitude lies between lo and hi and the sign is u's. For example, u = -0.5 with
    // 0.004..0.012 gives -(0.004 + 0.008 * 0.5) = -0.008.
    return (u < 0 ? -1.0 : 1.0) * (lo + (hi - lo) * std::abs(u));
  };
  Spread s;
  // The order of the draws fixes which number each field gets, so reordering these lines changes
  // every sensor made from a given seed.
  s.curve.amplitude = kNominalCurve.amplitude * (1.0 + dev(0.004, 0.012));
  s.curve.length = kNominalCurve.length * (1.0 + dev(0.004, 0.012));
  for (auto &a : s.axisSensitivity)
    a = 1.0 + dev(0.01, 0.04);
  for (auto &g : s.dacGain)
    g = 1.0 + dev(0.005, 0.02);
  for (auto &o : s.dacOffset)
    o = dev(0.02, 0.15);
  return s;
}

std::array<float, 1536> factoryTable() {
  std::array<float, 1536> t{};
  const int n = regs::kTableSamples;
  for (int i = 0; i < n; ++i) {
    // Sample 0 falls at the range minimum and sample n-1 at its maximum, with steps of range / (n
    // - 1).
    const double us = kGapTableMinUs + i * double(kGapTableMaxUs - kGapTableMinUs) / (n - 1);
    t[regs::kGapTable + i] = static_cast<float>(kNominalCurve.gap(us));
    const double uk = kKwTableMinUs + i * double(kKwTableMaxUs - kKwTableMinUs) / (n - 1);
    // Kw is the reference slope over the curve's slope at the gap this voltage means, so
    // displacement() turns Uw into um. Kw is 1 where the slope is 0.5 V/mm.
    t[regs::kKwTable + i] =
        static_cast<float>(kReferenceSlope / kNominalCurve.slope(kNominalCurve.gap(uk)));
  }
  t[regs::kTail] = 1.0f;  // table format
  t[regs::kKs2] = 1.0f;
  t[regs::kKw2] = 1.0f;
  t[regs::kGapMinUs] = kGapTableMinUs;
  t[regs::kGapMaxUs] = kGapTableMaxUs;
  t[regs::kKwMinUs] = kKwTableMinUs;
  t[regs::kKwMaxUs] = kKwTableMaxUs;
  return t;
}

double interpolate(std::span<const float> table, double lo, double hi, double x) {
  if (table.empty()) return 0.0;
  const size_t last = table.size() - 1;
  // !(hi > lo) also catches a NaN bound.
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(x)) return table[0];
  // For example, with 11 samples over 0..2.5 and x = 0.6, pos is 2.4, i is 2 and f is 0.4: the
  // result is table[2] + 0.4 * (table[3] - table[2]).
  const double pos = std::clamp((x - lo) / (hi - lo) * double(last), 0.0, double(last));
  const size_t i = std::min(static_cast<size_t>(pos), last);
  // At the top sample there is no next one to blend with.
  if (i == last) return table[last];
  const double f = pos - double(i);
  return table[i] + f * (double(table[i + 1]) - double(table[i]));
}

}  // namespace qvzsim

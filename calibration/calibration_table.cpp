/*
 * Keeps the S and Kw calibration sets and their computed tables consistent. setCalPoint checks one
 * point, stores it and then refits with buildTable after each accepted change. buildTable fits a
 * natural spline through the set's valid points and samples it into the set's table and voltage
 * range. viewOf gives both functions one SetView of references into whichever set is meant, so the
 * same code writes either set. lookupKw reads a stored table image apart from the data being
 * edited.
 */
#include "calibration/calibration_table.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "calibration/spline.h"

namespace calibration {

using device::CalibrationData;
using device::CalPoint;
using device::kTableSize;

namespace {

constexpr double kLowerLimit = 0.0;
constexpr double kGapUpperLimit = 6.0;  // mm
constexpr double kKwUpperLimit = 1000.0;
constexpr float kFlatMinUs = 0.0f;  // range of the table of a single point, V
constexpr float kFlatMaxUs = 2.5f;

// x and y in buildTable are sized for the S set, so they can hold the valid points of either set.
static_assert(device::kKwPoints <= device::kGapPoints);

// A cleared S point has u -1 and a cleared Kw point also gets ref -1, so either drops out of the
// fit.
bool isValid(const CalPoint &p) {
  return p.ref >= 0.0f && p.u >= 0.0;
}

// Finite and representable as a float32, as every stored voltage and sample is.
bool isFiniteFloat(double v) {
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

struct SetView {
  std::span<CalPoint> points;
  std::array<float, kTableSize> &samples;
  float &minUs;
  float &maxUs;
  double upperLimit;
};

SetView viewOf(CalibrationData &cal, bool kw) {
  if (kw)
    return {cal.kwPoints, cal.kwComputed, cal.kwComputedMinUs, cal.kwComputedMaxUs, kKwUpperLimit};
  return {cal.gapPoints, cal.gapComputed, cal.gapComputedMinUs, cal.gapComputedMaxUs,
          kGapUpperLimit};
}

}  // namespace

bool setCalPoint(CalibrationData &cal, int index, double u, bool kw, double y, float gap) {
  SetView set = viewOf(cal, kw);
  if (index < 0 || static_cast<size_t>(index) >= set.points.size()) return false;

  CalPoint next = set.points[static_cast<size_t>(index)];
  next.u = u;
  if (kw) {
    next.ref = u >= 0.0 ? gap : -1.0f;
    next.y = y;
  } else {
    next.y = next.ref;
  }

  // The checks run only for a point that will be valid, so clearing one (u -1.0) at an index
  // inside the set is always stored and refits the set.
  if (isValid(next)) {
    if (!isFiniteFloat(next.u) || !isFiniteFloat(next.y)) return false;
    for (size_t j = 0; j < set.points.size(); ++j) {
      if (j != static_cast<size_t>(index) && isValid(set.points[j]) && set.points[j].u == next.u) {
        return false;
      }
    }
  }
  set.points[static_cast<size_t>(index)] = next;
  buildTable(cal, kw);
  return true;
}

void buildTable(CalibrationData &cal, bool kw) {
  SetView set = viewOf(cal, kw);
  std::array<double, device::kGapPoints> x{};
  std::array<double, device::kGapPoints> y{};
  size_t k = 0;
  for (const CalPoint &p : set.points) {
    if (!isValid(p)) continue;
    x[k] = p.u;
    y[k] = p.y;
    ++k;
  }

  if (k >= 2) {
    const int m = static_cast<int>(k) - 1;
    const SplineTable table =
        BuildCubicSpline(m, std::span(x.data(), k), std::span(y.data(), k), 0.0, 0.0);
    // The range is kept in float32, compared with the knots in float64.
    float lo = static_cast<float>(x[0]);
    float hi = lo;
    for (size_t j = 1; j < k; ++j) {
      if (lo > x[j]) lo = static_cast<float>(x[j]);
      if (x[j] > hi) hi = static_cast<float>(x[j]);
    }
    // 749 steps span lo to hi, so sample 749 lands on the highest voltage; for example, 0.5..2.0 V
    // gives a step of about 0.002 V.
    const double step = (hi - lo) / static_cast<float>(kTableSize - 1);
    for (int i = 0; i < kTableSize; ++i) {
      double v = EvaluateSpline(m, table, lo + i * step);
      if (v < kLowerLimit) {
        v = kLowerLimit;
      } else if (v > set.upperLimit) {
        v = set.upperLimit;
      }
      set.samples[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    set.minUs = lo;
    set.maxUs = hi;
  } else if (k == 1) {
    set.minUs = kFlatMinUs;
    set.maxUs = kFlatMaxUs;
    set.samples.fill(static_cast<float>(y[0]));
  } else {
    // With no valid point only entry 0 changes; the range fields and the other samples keep their
    // old values.
    set.samples[0] = device::kNoCurveMarker;
  }
}

float lookupKw(const device::TableImage &tables, float u) {
  const std::array<float, kTableSize> &table = tables.kwTable;
  const float lo = tables.tableTail.kwTableMinUs;
  const float hi = tables.tableTail.kwTableMaxUs;
  float v = table[0];
  if (u >= hi) {
    v = table[kTableSize - 1];
  } else if (u >= lo && hi > u && hi > lo) {
    // The index scale is 750 per range, rounded to the nearest sample.
    const float scaled = (u - lo) * static_cast<float>(kTableSize) / (hi - lo);
    // For example, lo 0, hi 3 and u 1.5 give 375 + 0.5, so index 375; u just below 3 gives about
    // 750.5, which is capped to 749.
    const double position = scaled + 0.5;
    const int last = kTableSize - 1;
    const int idx = position < last ? static_cast<int>(position) : last;
    v = table[static_cast<size_t>(idx)];
  }
  // A NaN sample also fails the comparison and yields 1.0.
  return v > 0.0f ? v : 1.0f;
}

}  // namespace calibration

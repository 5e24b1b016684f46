/*
 * Builds the parts of a calibration record from device data: the head with the sensor's identity,
 * one channel per measured quantity with its points, as-found readings, coefficients before and
 * after, and graph curves, and the list of reference sources. addPointReferences inspects only the
 * channels already in the calibration, so it finds just the sources of channels added before it
 * runs.
 */
#include "records/build.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/store.h"

namespace records {

namespace {

// A negative reference or voltage marks an unused slot of the point set; such points are left out
// of the record.
bool valid(const device::CalPoint &p) {
  return p.ref >= 0.0f && p.u >= 0.0;
}

// NaN or infinite readings become an absent as-found value rather than a number.
std::optional<double> finite(float v) {
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

Curve curve(float minUs, float maxUs, const std::array<float, device::kTableSize> &samples) {
  return {minUs, maxUs, std::vector<float>(samples.begin(), samples.end())};
}

}  // namespace

SensorInfo sensorInfo(const device::MeasurementRecord &rec) {
  SensorInfo s;
  s.type = rec.sensorKind();
  s.number = rec.config.sensorNumber;
  char firmware[16];
  // The minor number is zero-padded to two digits: major 2, minor 5 gives "2.05".
  std::snprintf(firmware, sizeof firmware, "%d.%02d", rec.ident.firmwareMajor,
                rec.ident.firmwareMinor);
  s.firmware = firmware;
  s.port = rec.portText;
  // atoi yields 0 when the speed text does not start with digits.
  s.baud = std::atoi(rec.speedText.c_str());
  s.address = rec.address;
  return s;
}

Calibration startCalibration(Kind kind, const device::MeasurementRecord &rec,
                             const RecordSettings &settings, std::time_t now,
                             const std::string &program) {
  Calibration c;
  c.kind = kind;
  c.localTime = localTimeText(now);
  c.utcTime = utcTimeText(now);
  c.operatorName = settings.operatorName;
  c.workstation = settings.workstation;
  c.program = program;
  c.sensor = sensorInfo(rec);
  return c;
}

Channel gapChannel(const device::CalibrationData &cal, const device::TableImage &before,
                   float ks2After, const Tolerance &t) {
  Channel ch{"S", "mm", t, {}, {}, {}};
  for (int i = 0; i < device::kGapPoints; ++i) {
    const device::CalPoint &p = cal.gapPoints[i];
    if (!valid(p)) continue;
    const device::PointFound &f = cal.gapFound[i];
    Point pt;
    // Numbering follows the slot, not the count kept: if slot 2 is invalid, the points are
    // numbered 1, 3 and so on.
    pt.n = i + 1;
    pt.reference = p.ref;
    pt.source = "bench";
    pt.voltage = p.u;
    pt.voltageTyped = f.voltageTyped;
    pt.asFound = finite(f.reading);
    ch.points.push_back(pt);
  }
  ch.coefficients.push_back({"Ks2", before.tableTail.ks2, ks2After});
  // The graph's axis ranges are fixed here, and the before-curve always comes from the table the
  // sensor held.
  Graph g{0.0f, 2.5f, 0.0f, 6.0f, curve(before.tableTail.gapTableMinUs,
                                         before.tableTail.gapTableMaxUs, before.gapTable), {}};
  // The computed curve is added only when its first sample counts as computed; otherwise the graph
  // holds only the before-curve.
  if (device::isComputed(cal.gapComputed[0]))
    g.computed = curve(cal.gapComputedMinUs, cal.gapComputedMaxUs, cal.gapComputed);
  ch.graph = std::move(g);
  return ch;
}

Channel kwChannel(const device::CalibrationData &cal, const device::TableImage &before,
                  float kw2After, const Tolerance &t) {
  Channel ch{"W", "um", t, {}, {}, {}};
  for (int i = 0; i < device::kKwPoints; ++i) {
    const device::CalPoint &p = cal.kwPoints[i];
    if (!valid(p)) continue;
    const device::PointFound &f = cal.kwFound[i];
    Point pt;
    pt.n = i + 1;
    pt.reference = f.reference;
    // addPointReferences matches these exact source strings, so they must stay in step with it.
    pt.source = f.referenceTyped ? "operator" : "e140";
    pt.voltage = p.u;
    pt.voltageTyped = f.voltageTyped;
    // Negative volts and a non-positive frequency leave those fields at their defaults.
    if (f.referenceVolts >= 0) pt.referenceVolts = f.referenceVolts;
    if (f.frequency > 0) pt.frequency = f.frequency;
    pt.gap = p.ref;
    pt.value = p.y;
    pt.asFound = finite(f.reading);
    ch.points.push_back(pt);
  }
  ch.coefficients.push_back({"Kw2", before.tableTail.kw2, kw2After});
  Graph g{0.5f, 2.0f, 0.1f, 5.1f, curve(before.tableTail.kwTableMinUs,
                                         before.tableTail.kwTableMaxUs, before.kwTable), {}};
  if (device::isComputed(cal.kwComputed[0]))
    g.computed = curve(cal.kwComputedMinUs, cal.kwComputedMaxUs, cal.kwComputed);
  ch.graph = std::move(g);
  return ch;
}

void addPointReferences(Calibration &c, const Reference &e140) {
  bool bench = false, module = false, typed = false;
  for (const Channel &ch : c.channels) {
    for (const Point &p : ch.points) {
      bench = bench || p.source == "bench";
      module = module || p.source == "e140";
      typed = typed || p.source == "operator";
    }
  }
  // Each source is listed at most once, in the order bench, module, operator, however many points
  // use it.
  if (bench) c.references.push_back({"bench", {}, {}, 0, 0});
  if (module) c.references.push_back(e140);
  if (typed) c.references.push_back({"operator", {}, {}, 0, 0});
}

Channel currentChannel(const CurrentCalibration &c, const Tolerance &t) {
  Tolerance ofSpan = t;
  // The tolerance span is the mode's current range: 4-20 mA gives 16.
  ofSpan.span = c.high - c.low;
  Channel ch{"I2", "mA", ofSpan, {}, {}, {}};
  Point low;
  low.n = 1;
  low.reference = c.low;
  low.source = "ammeter";
  low.asFound = c.readingLow;
  // The high point copies the low one, so it shares its source; only the number, reference and
  // reading differ.
  Point high = low;
  high.n = 2;
  high.reference = c.high;
  high.asFound = c.readingHigh;
  ch.points = {low, high};
  ch.coefficients = {{"gain", c.gainBefore, c.gainAfter}, {"offset", c.offsetBefore, c.offsetAfter}};
  return ch;
}

Channel axisChannel(const AxisCalibration &a, const Tolerance &t) {
  Channel ch{a.axis, "mm/s", t, {}, {}, {}};
  Point p;
  p.n = 1;
  p.reference = a.referenceVelocity;
  p.source = a.source;
  p.referenceVolts = a.referenceVolts;
  p.frequency = a.frequency;
  p.asFound = a.readingBefore;
  ch.points.push_back(p);
  ch.coefficients.push_back({"tare", a.tareBefore, a.tareAfter});
  return ch;
}

}  // namespace records

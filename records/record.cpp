/*
 * Turns a calibration record into its JSON document and back, and judges readings against a
 * channel's tolerance. Writing goes from recordText through calibrationJson (channelJson,
 * pointJson, curveJson), then one verificationJson per as-left reading, then verdictJson, and ends
 * in toText. Reading goes through recordFromJson, which builds From readers over each object; they
 * all share one `ok` flag and fill in defaults for missing members. The deviations, limits and
 * verdicts in the document are recomputed by assess each time a record is written and are never
 * read back, so they always follow the current tolerances.
 */
#include "records/record.h"

#include <algorithm>
#include <cmath>

namespace records {

namespace {

// Relative slack for a deviation that equals its limit but for rounding.
constexpr double kLimitSlack = 1e-9;

// Writes an absent value as null rather than leaving the member out, so members such as asFound,
// errorPercent and after are always present.
Json optional(const std::optional<double> &v) {
  return v ? Json(*v) : Json();
}

// Samples are pushed as float, so each is written with the shortest text that reads back as the
// same float.
Json curveJson(const Curve &c) {
  Json o = Json::object();
  o.set("minUs", c.minUs);
  o.set("maxUs", c.maxUs);
  Json s = Json::array();
  for (float v : c.samples) s.push(v);
  o.set("samples", std::move(s));
  return o;
}

// Appends the four members after those already in `o`, so in a point they follow asFound and in a
// reading they follow reading.
Json assessmentJson(Json &o, const Assessment &a) {
  o.set("deviation", a.deviation);
  o.set("errorPercent", optional(a.percent));
  o.set("limit", a.limit);
  o.set("within", a.within);
  return o;
}

// asFound is always written, as null when there is none, but the assessment members appear only
// when there is an as-found value to judge against the channel's tolerance.
Json pointJson(const Point &p, const Tolerance &t) {
  Json o = Json::object();
  o.set("n", p.n);
  o.set("reference", p.reference);
  o.set("source", p.source);
  if (p.voltage) {
    o.set("voltage", *p.voltage);
    o.set("voltageTyped", p.voltageTyped);
  }
  if (p.referenceVolts) o.set("referenceVolts", *p.referenceVolts);
  if (p.frequency) o.set("frequency", *p.frequency);
  if (p.gap) o.set("gap", *p.gap);
  if (p.value) o.set("value", *p.value);
  o.set("asFound", optional(p.asFound));
  if (p.asFound) assessmentJson(o, assess(t, p.reference, *p.asFound));
  return o;
}

Json channelJson(const Channel &c) {
  Json o = Json::object();
  o.set("name", c.name);
  o.set("unit", c.unit);
  Json t = Json::object();
  t.set("percent", c.tolerance.percent);
  t.set("absolute", c.tolerance.absolute);
  // A span of 0 is left out; reading it back gives 0 again, which means per cent of the reference.
  if (c.tolerance.span > 0) t.set("span", c.tolerance.span);
  o.set("tolerance", std::move(t));
  Json coefficients = Json::array();
  for (const Coefficient &k : c.coefficients) {
    Json j = Json::object();
    j.set("name", k.name);
    j.set("before", k.before);
    j.set("after", optional(k.after));
    coefficients.push(std::move(j));
  }
  o.set("coefficients", std::move(coefficients));
  Json points = Json::array();
  for (const Point &p : c.points) points.push(pointJson(p, c.tolerance));
  o.set("points", std::move(points));
  if (c.graph) {
    Json g = Json::object();
    g.set("xMin", c.graph->xMin);
    g.set("xMax", c.graph->xMax);
    g.set("yMin", c.graph->yMin);
    g.set("yMax", c.graph->yMax);
    g.set("stored", curveJson(c.graph->stored));
    // A missing computed curve is written as null; channelFrom reads it back only when it is an
    // object.
    g.set("computed", c.graph->computed ? curveJson(*c.graph->computed) : Json());
    o.set("graph", std::move(g));
  }
  return o;
}

// Readers: each takes what it finds and leaves defaults for what is missing;
// `ok` turns false for a member of the wrong type.
struct From {
  // Holds references only, so the Json and the flag must outlive the reader.
  const Json &j;
  bool &ok;

  // A missing member reads as null, giving `otherwise` with `ok` untouched; a member of another
  // type also gives `otherwise` but clears `ok`.
  double number(std::string_view key, double otherwise = 0) const {
    const Json &v = j[key];
    if (!v.isNull() && !v.isNumber()) ok = false;
    return v.number(otherwise);
  }
  std::optional<double> optionalNumber(std::string_view key) const {
    const Json &v = j[key];
    if (!v.isNull() && !v.isNumber()) ok = false;
    return v.optionalNumber();
  }
  std::string string(std::string_view key) const {
    const Json &v = j[key];
    if (!v.isNull() && !v.isString()) ok = false;
    return v.string();
  }
  // Fractions and values beyond the int range clear `ok`; for example 3.5 gives 0. Because `ok` is
  // shared, this also returns 0 once any earlier member has cleared it, and the whole record is
  // rejected then anyway.
  int integer(std::string_view key) const {
    const double v = number(key);
    if (v != std::trunc(v) || std::abs(v) > 2147483647.0) ok = false;
    return ok ? static_cast<int>(v) : 0;
  }
};

Curve curveFrom(const Json &j, bool &ok) {
  const From f{j, ok};
  Curve c;
  c.minUs = static_cast<float>(f.number("minUs"));
  c.maxUs = static_cast<float>(f.number("maxUs"));
  // A missing or non-array "samples" gives no samples; an element that is not a number becomes 0
  // without clearing `ok`.
  for (const Json &v : j["samples"].items()) c.samples.push_back(static_cast<float>(v.number()));
  return c;
}

Channel channelFrom(const Json &j, bool &ok) {
  const From f{j, ok};
  Channel c;
  c.name = f.string("name");
  c.unit = f.string("unit");
  const From t{j["tolerance"], ok};
  // A missing tolerance object reads as null, so all three values become 0. The brace order must
  // match the fields of Tolerance.
  c.tolerance = {t.number("percent"), t.number("absolute"), t.number("span")};
  for (const Json &k : j["coefficients"].items()) {
    const From kf{k, ok};
    c.coefficients.push_back({kf.string("name"), kf.number("before"), kf.optionalNumber("after")});
  }
  for (const Json &p : j["points"].items()) {
    const From pf{p, ok};
    Point pt;
    pt.n = pf.integer("n");
    pt.reference = pf.number("reference");
    pt.source = pf.string("source");
    pt.voltage = pf.optionalNumber("voltage");
    // Read without a From, so a value that is not a bool gives false without clearing `ok`.
    pt.voltageTyped = p["voltageTyped"].boolean();
    pt.referenceVolts = pf.optionalNumber("referenceVolts");
    pt.frequency = pf.optionalNumber("frequency");
    pt.gap = pf.optionalNumber("gap");
    pt.value = pf.optionalNumber("value");
    pt.asFound = pf.optionalNumber("asFound");
    c.points.push_back(std::move(pt));
  }
  // xMax and yMax default to 1, the same as Graph's own defaults.
  if (const Json &g = j["graph"]; g.isObject()) {
    const From gf{g, ok};
    Graph graph;
    graph.xMin = static_cast<float>(gf.number("xMin"));
    graph.xMax = static_cast<float>(gf.number("xMax", 1));
    graph.yMin = static_cast<float>(gf.number("yMin"));
    graph.yMax = static_cast<float>(gf.number("yMax", 1));
    graph.stored = curveFrom(g["stored"], ok);
    if (g["computed"].isObject()) graph.computed = curveFrom(g["computed"], ok);
    c.graph = std::move(graph);
  }
  return c;
}

}  // namespace

const char *kindCode(Kind k) {
  switch (k) {
    case Kind::Tables: return "tables";
    case Kind::CurrentOutput: return "current-output";
    case Kind::Axis: return "axis";
  }
  return "tables";
}

// Finds the kind by trying each one's code, so this list must name every Kind for all codes to
// read back.
std::optional<Kind> kindFromCode(const std::string &code) {
  for (Kind k : {Kind::Tables, Kind::CurrentOutput, Kind::Axis}) {
    if (code == kindCode(k)) return k;
  }
  return std::nullopt;
}

// Example: span 0, reference 10, reading 10.3, 2 per cent, absolute 0.1. Then deviation 0.3, base
// 10, percent 3, limit max(0.2, 0.1) = 0.2, so within is false. With reference 0 and no span,
// there is no percent and the limit is `absolute`.
Assessment assess(const Tolerance &t, double reference, double reading) {
  Assessment a;
  a.deviation = reading - reference;
  const double base = t.span > 0 ? t.span : std::abs(reference);
  if (base > 0) a.percent = a.deviation * 100.0 / base;
  a.limit = std::max(t.percent * base / 100.0, t.absolute);
  // The slack scales with the limit, so a deviation of 0.2000000001 against 0.2 still counts as
  // within.
  a.within = std::abs(a.deviation) <= a.limit * (1 + kLimitSlack);  // false for NaN
  return a;
}

// Returns the first channel of that name, or nullptr when there is none.
const Channel *Calibration::channel(const std::string &name) const {
  for (const Channel &c : channels) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const char *verdictText(Verdict v) {
  switch (v) {
    case Verdict::Pass: return "годен";
    case Verdict::Fail: return "не годен";
    case Verdict::Pending: break;
  }
  return "не определен";
}

const char *verdictCode(Verdict v) {
  switch (v) {
    case Verdict::Pass: return "pass";
    case Verdict::Fail: return "fail";
    case Verdict::Pending: break;
  }
  return "pending";
}

// Only readings naming this channel count; the first one out of tolerance decides Fail.
Verdict channelVerdict(const Record &r, const Channel &c) {
  bool any = false;
  for (const Verification &v : r.asLeft) {
    if (v.channel != c.name) continue;
    if (!assess(c.tolerance, v.reference, v.reading).within) return Verdict::Fail;
    any = true;
  }
  return any ? Verdict::Pass : Verdict::Pending;
}

// A record with no channels is pending. A failing channel returns Fail at once, even when an
// earlier one was pending.
Verdict overallVerdict(const Record &r) {
  bool pending = r.calibration.channels.empty();
  for (const Channel &c : r.calibration.channels) {
    const Verdict v = channelVerdict(r, c);
    if (v == Verdict::Fail) return Verdict::Fail;
    if (v == Verdict::Pending) pending = true;
  }
  return pending ? Verdict::Pending : Verdict::Pass;
}

Json calibrationJson(const Calibration &c) {
  Json o = Json::object();
  // "format" is written first; recordFromJson checks it before reading anything else.
  o.set("format", kFormat);
  o.set("number", c.number);
  Json time = Json::object();
  time.set("local", c.localTime);
  time.set("utc", c.utcTime);
  o.set("time", std::move(time));
  o.set("operator", c.operatorName);
  o.set("workstation", c.workstation);
  o.set("program", c.program);
  Json s = Json::object();
  s.set("type", c.sensor.type);
  s.set("number", static_cast<int64_t>(c.sensor.number));
  s.set("firmware", c.sensor.firmware);
  s.set("port", c.sensor.port);
  s.set("baud", c.sensor.baud);
  s.set("address", c.sensor.address);
  o.set("sensor", std::move(s));
  o.set("kind", kindCode(c.kind));
  Json refs = Json::array();
  for (const Reference &r : c.references) {
    Json j = Json::object();
    j.set("kind", r.kind);
    // Module, serial, rate and point count are written only for an e140 reference; reading gives
    // empty strings and zeros for the other kinds.
    if (r.kind == "e140") {
      j.set("module", r.module);
      j.set("serial", r.serial);
      j.set("rateHz", r.rateHz);
      j.set("points", r.points);
    }
    refs.push(std::move(j));
  }
  o.set("references", std::move(refs));
  if (c.table) {
    Json t = Json::object();
    t.set("file", c.table->path);
    t.set("remoteName", c.table->remoteName);
    t.set("size", static_cast<int64_t>(c.table->size));
    t.set("checksum", static_cast<int>(c.table->checksum));
    o.set("table", std::move(t));
  }
  Json channels = Json::array();
  for (const Channel &ch : c.channels) channels.push(channelJson(ch));
  o.set("channels", std::move(channels));
  return o;
}

Json verificationJson(const Verification &v, const Calibration &c) {
  Json o = Json::object();
  o.set("channel", v.channel);
  o.set("time", v.localTime);
  o.set("reference", v.reference);
  o.set("source", v.source);
  if (v.referenceVolts) o.set("referenceVolts", *v.referenceVolts);
  if (v.frequency) o.set("frequency", *v.frequency);
  o.set("reading", v.reading);
  // The assessment is added only when the reading names a channel of the calibration.
  if (const Channel *ch = c.channel(v.channel))
    assessmentJson(o, assess(ch->tolerance, v.reference, v.reading));
  return o;
}

Json verdictJson(const Record &r) {
  Json o = Json::object();
  const Verdict overall = overallVerdict(r);
  o.set("result", verdictCode(overall));
  o.set("text", verdictText(overall));
  Json channels = Json::object();
  for (const Channel &c : r.calibration.channels)
    channels.set(c.name, verdictCode(channelVerdict(r, c)));
  o.set("channels", std::move(channels));
  return o;
}

std::string recordText(const Record &r) {
  Json doc = calibrationJson(r.calibration);
  Json asLeft = Json::array();
  for (const Verification &v : r.asLeft) asLeft.push(verificationJson(v, r.calibration));
  doc.set("asLeft", std::move(asLeft));
  doc.set("verdict", verdictJson(r));
  return toText(doc);
}

// Format and kind are checked first and fail at once. Type errors are only collected while the
// whole document is read and reported at the end, after the check for a missing number.
std::optional<Record> recordFromJson(const Json &doc, std::string *error) {
  auto failed = [&](const char *why) -> std::optional<Record> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!doc.isObject() || doc["format"].string() != kFormat) return failed("not a calibration record");
  const std::optional<Kind> kind = kindFromCode(doc["kind"].string());
  if (!kind) return failed("an unknown kind of calibration");
  bool ok = true;
  const From f{doc, ok};
  Record r;
  Calibration &c = r.calibration;
  c.number = f.string("number");
  const From time{doc["time"], ok};
  c.localTime = time.string("local");
  c.utcTime = time.string("utc");
  c.operatorName = f.string("operator");
  c.workstation = f.string("workstation");
  c.program = f.string("program");
  const From s{doc["sensor"], ok};
  c.sensor.type = s.integer("type");
  // Read through integer, so a sensor number outside the int range clears `ok`.
  c.sensor.number = s.integer("number");
  c.sensor.firmware = s.string("firmware");
  c.sensor.port = s.string("port");
  c.sensor.baud = s.integer("baud");
  c.sensor.address = s.integer("address");
  c.kind = *kind;
  for (const Json &j : doc["references"].items()) {
    const From rf{j, ok};
    // The brace order must match the fields of Reference.
    c.references.push_back({rf.string("kind"), rf.string("module"), rf.string("serial"),
                            rf.number("rateHz"), rf.integer("points")});
  }
  if (const Json &t = doc["table"]; t.isObject()) {
    const From tf{t, ok};
    c.table = TableFile{tf.string("file"), tf.string("remoteName"),
                        static_cast<uint64_t>(tf.number("size")),
                        static_cast<uint16_t>(tf.integer("checksum"))};
  }
  for (const Json &j : doc["channels"].items()) c.channels.push_back(channelFrom(j, ok));
  for (const Json &j : doc["asLeft"].items()) {
    const From vf{j, ok};
    // The brace order must match the fields of Verification: channel, localTime, reference,
    // source, reading, referenceVolts, frequency.
    r.asLeft.push_back({vf.string("channel"), vf.string("time"), vf.number("reference"),
                        vf.string("source"), vf.number("reading"), vf.optionalNumber("referenceVolts"),
                        vf.optionalNumber("frequency")});
  }
  if (c.number.empty()) return failed("a record without its number");
  if (!ok) return failed("a member of the wrong type");
  return r;
}

}  // namespace records

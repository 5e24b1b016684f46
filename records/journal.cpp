/*
 * Keeps the program's record bookkeeping: write stores a new record and makes each of its channels
 * the target of later readings for that sensor, verify adds a reading to that target, and
 * takeReport hands over what has happened since the last call and clears it. A failed certificate
 * is only reported; it never undoes a write.
 */
#include "records/journal.h"

namespace records {

Journal::Journal(std::string dataDir, RecordSettings settings, Certify certify)
    : store_(std::move(dataDir)), settings_(std::move(settings)), certify_(std::move(certify)) {}

bool Journal::write(Record record, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  std::string path;
  if (const WriteResult r = store_.create(record, local, path); !r) {
    fail(r.error);
    return false;
  }
  for (const Channel &c : record.calibration.channels)
    open_[{record.calibration.sensor.number, c.name}] = path;
  Entry &e = entryFor(path, record.calibration.number);
  e.created = true;
  e.verdict = overallVerdict(record);
  certify(path, record);
  return true;
}

bool Journal::verify(int32_t sensor, const Verification &v) {
  const auto it = open_.find({sensor, v.channel});
  if (it == open_.end()) return false;
  const std::string path = it->second;
  Record updated;
  if (const WriteResult r = addVerification(path, v, &updated); !r) {
    fail(r.error);
    return false;
  }
  Entry &e = entryFor(path, updated.calibration.number);
  ++e.readings;
  e.verdict = overallVerdict(updated);
  certify(path, updated);
  return true;
}

bool Journal::isOpen(int32_t sensor, const std::string &channel) const {
  return open_.count({sensor, channel}) != 0;
}

void Journal::close(int32_t sensor, const std::string &channel) {
  open_.erase({sensor, channel});
}

Journal::Report Journal::takeReport() {
  // Resetting the report means each entry and each error is reported once.
  return std::exchange(report_, {});
}

void Journal::certify(const std::string &path, const Record &r) {
  if (!certify_) return;
  if (std::string error = certify_(path, r); !error.empty()) fail(error);
}

Journal::Entry &Journal::entryFor(const std::string &path, const std::string &number) {
  // A write and later readings on the same record file merge into one entry.
  for (Entry &e : report_.entries) {
    if (e.path == path) return e;
  }
  report_.entries.push_back({path, number});
  return report_.entries.back();
}

void Journal::fail(const std::string &error) {
  if (report_.error.empty()) report_.error = error;
}

}  // namespace records

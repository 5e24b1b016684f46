// A program's records: it writes each new record with its certificate, and
// adds each verification reading to the newest record that calibrated that
// sensor's channel, from the moment it is written until the program ends.
// The user-interface thread owns it.
//
//   records::Journal journal(dataDir, readRecordSettings(iniPath), renderPdf);
//   journal.write(std::move(record), std::time(nullptr));  // after the tables are in the sensor
//   journal.verify(1234, {"S", ..., 1.0, "operator", 1.003});  // a reference gap typed
//   for (const auto &e : journal.takeReport().entries) ...   // what to tell the user
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "records/record.h"
#include "records/settings.h"
#include "records/store.h"

namespace records {

class Journal {
 public:
  // Makes the certificate of the record in `recordPath` (certificatePath
  // beside it); returns the text of a failure, or empty. May be empty: no
  // certificates.
  using Certify = std::function<std::string(const std::string &recordPath, const Record &)>;

  Journal(std::string dataDir, RecordSettings settings, Certify certify = {});

  const RecordSettings &settings() const { return settings_; }

  // What happened to one record since the last report.
  struct Entry {
    std::string path;  // the record file
    std::string number;
    bool created = false;  // written anew (else: readings added)
    int readings = 0;      // readings added
    Verdict verdict = Verdict::Pending;
  };
  struct Report {
    std::vector<Entry> entries;
    std::string error;  // the first failure, for the last-error line
  };

  // Numbers and writes a new record, then its certificate. Its channels
  // take the readings of that sensor from now on. False when the record
  // could not be written.
  bool write(Record record, std::time_t now);
  // A reading of one channel of sensor `sensor`, added to the newest record
  // of that channel; false (nothing written) when there is none, or when it
  // could not be added.
  bool verify(int32_t sensor, const Verification &v);
  // Whether verify would find a record for the channel.
  bool isOpen(int32_t sensor, const std::string &channel) const;
  // The channel's record takes no more readings: the sensor no longer holds
  // the calibration it describes (tables sent from a file, say).
  void close(int32_t sensor, const std::string &channel);

  // The records written or added to since the last call, and the first
  // failure meanwhile.
  Report takeReport();

 private:
  void certify(const std::string &path, const Record &r);
  Entry &entryFor(const std::string &path, const std::string &number);
  void fail(const std::string &error);

  RecordStore store_;
  RecordSettings settings_;
  Certify certify_;
  std::map<std::pair<int32_t, std::string>, std::string> open_;  // (sensor, channel) -> record file
  Report report_;
};

}  // namespace records

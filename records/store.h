// Where records lie and how they are written: <dataDir><sensor number>/records/
// holds <record number>.json and its certificate <record number>.pdf. A
// record's number is <sensor number>-<YYYYMMDD>-<NN>, NN counting from 01 one
// above the highest of that sensor and day. A record file is made only where
// none is (never over another record, also not one written meanwhile by
// another program), and every write is atomic: a reader or a crash sees the
// old file or the whole new one.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace records {

// The outcome of a write: code 0, or the system's code (platform/errors.h)
// and a text for the last-error line that says which file and why.
struct WriteResult {
  uint32_t code = 0;
  std::string error;
  explicit operator bool() const { return code == 0; }
};

class RecordStore {
 public:
  // dataDir ends with '/'.
  explicit RecordStore(std::string dataDir) : dataDir_(std::move(dataDir)) {}

  std::string directory(int32_t sensorNumber) const;

  // Numbers the record (its calibration.number) for the day of `local` and
  // writes it as a new file, which `path` then names.
  WriteResult create(Record &record, const std::tm &local, std::string &path) const;

 private:
  std::string dataDir_;
};

// Adds a reading taken after the calibration: the file's text up to its
// readings stays byte for byte as it was, the readings and the verdict after
// it are written anew. The record's channel must exist. `updated`, when
// given, receives the record as it now stands.
WriteResult addVerification(const std::string &path, const Verification &v,
                            Record *updated = nullptr);

// Reads a record file; false (and `error`) for a file that cannot be read or
// is no record.
bool readRecordFile(const std::string &path, Record &out, std::string *error = nullptr);

// The record files (.json) of a records directory, in the order of their
// numbers; none for a directory that does not exist.
std::vector<std::string> recordFiles(const std::string &directory);

// The newest record file in `directory` with a channel `channel`, the one
// that readings of that channel belong to; none when no record there has
// it. Files that are no records are passed over.
std::optional<std::string> newestRecordOf(const std::string &directory, const std::string &channel);

// The certificate beside a record file: the same name with ".pdf".
std::string certificatePath(const std::string &recordPath);

// "2026-12-09T14:05:33+03:00" and "2026-12-09T11:05:33Z" of a moment.
std::string localTimeText(std::time_t t);
std::string utcTimeText(std::time_t t);

}  // namespace records

// qvzctl's calibration records: the records sentune writes (records/), in
// sentune's Data directory under the sensor's number, and their certificates,
// made by sentune-certificate (qvzctl links no toolkit).
#pragma once

#include <cstdint>
#include <string>

#include "records/settings.h"

namespace cli {

// <sentune's Data>/<number>/records.
std::string recordsDirectory(int32_t sensorNumber);

// Operator, workstation and tolerances: section RECORDS of sentune's INI
// file.
records::RecordSettings recordSettings();

// "qvzctl <version>".
std::string qvzctlProgram();

// Makes the certificate beside the record file with sentune-certificate
// (beside qvzctl, else on the PATH); empty, or why it was not made.
std::string makeCertificate(const std::string &recordPath);

}  // namespace cli

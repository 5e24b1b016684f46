// The calibration certificate: a record (records/record.h) as a PDF of one or
// two A4 pages in Russian, made with Qt's own PDF writer: the header with the
// record's number, the sensor, who calibrated it when and where, against
// which references, the tables as sent; for each channel its tolerance, the
// calibration points with the readings as found, the graph of the new curve
// over the points (drawn as the calibration dialog draws it), the readings as
// left; the verdict and a line for the signature.
//
// Needs a QGuiApplication (fonts); any platform plugin does, offscreen too.
#pragma once

#include <QByteArray>
#include <string>

#include "records/record.h"

namespace certificate {

// The certificate's PDF document.
QByteArray certificatePdf(const records::Record &record);

// Writes it to `pdfPath` at once (platform/atomic_file.h): the path holds the
// old certificate or the whole new one. An error text for the last-error
// line, or empty.
std::string writeCertificate(const records::Record &record, const std::string &pdfPath);

}  // namespace certificate

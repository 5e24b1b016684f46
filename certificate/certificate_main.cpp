// sentune-certificate RECORD.json [CERTIFICATE.pdf]: makes the PDF
// certificate of a calibration record, by default beside it with ".pdf".
// For programs without Qt that write records (qvzctl). Exit status 0 when it
// was written (or for --help), 1 for a wrong call, 2 for a record that cannot
// be read, 5 when the certificate cannot be written.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "certificate/certificate.h"
#include "records/store.h"

namespace {

constexpr const char *kUsage = "usage: sentune-certificate RECORD.json [CERTIFICATE.pdf]\n";

// Qt's own notes (a missing runtime directory, say) are not the user's
// business here; its errors are.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "sentune-certificate: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // No display needed: fonts are all a PDF takes.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(quietMessages);
  QGuiApplication app(argc, argv);
  const std::string recordPath = argv[1];
  const std::string pdfPath = argc == 3 ? argv[2] : records::certificatePath(recordPath);
  records::Record record;
  std::string error;
  if (!records::readRecordFile(recordPath, record, &error)) {
    std::fprintf(stderr, "sentune-certificate: %s: %s\n", recordPath.c_str(), error.c_str());
    return 2;
  }
  error = certificate::writeCertificate(record, pdfPath);
  if (!error.empty()) {
    std::fprintf(stderr, "sentune-certificate: %s\n", error.c_str());
    return 5;
  }
  return 0;
}

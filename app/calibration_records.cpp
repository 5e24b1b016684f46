// The calibration records of the main window's commands: the record of
// tables sent to a gap and vibration sensor, and the report of what was
// recorded when a calibration ends.
#include <QStringList>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/globals.h"
#include "app/main_window.h"
#include "calibration/calibration_records.h"
#include "device/table_file.h"
#include "link/rk.h"
#include "records/build.h"
#include "records/store.h"
#include "resources/main_dialog.h"
#include "ui/prompts.h"

namespace app {

std::optional<records::Record> CSentuneDlg::tablesRecord(const device::MeasurementRecord &before,
                                                         const std::string &path, bool s,
                                                         bool w) const {
  // No record is made without a journal, or when neither channel changed.
  if (!journal_ || (!s && !w)) return std::nullopt;
  // The file as written: its tail holds the gains that go with its tables.
  device::TableImage image{};
  std::ifstream in(path, std::ios::binary);
  // The whole TableImage must be read from the start of the file; a shorter file gives no record.
  if (!in.read(reinterpret_cast<char *>(&image), sizeof image)) return std::nullopt;
  uint32_t length = 0;
  uint16_t checksum = 0;
  // The stored length and checksum are those of the file as written, as RK_CountFileCS counts
  // them.
  if (RK_CountFileCS(path.c_str(), &length, &checksum) != RK_OK) return std::nullopt;

  const records::RecordSettings &settings = journal_->settings();
  records::Record r;
  // The snapshot is taken now, after calibration. The tables "as found" come from before.
  r.calibration = records::startCalibration(records::Kind::Tables, theDevice->snapshot(), settings,
                                            std::time(nullptr), calibration::sentuneProgram());
  r.calibration.table = records::TableFile{path, device::kTableFileName, length, checksum};
  const device::CalibrationData &cal = theDevice->calibration();
  // Each changed channel takes its gains from the file's tail: ks2 for the gap channel, kw2 for
  // the vibration channel.
  if (s) {
    r.calibration.channels.push_back(
        records::gapChannel(cal, before.tables, image.tableTail.ks2, settings.gap));
  }
  if (w) {
    r.calibration.channels.push_back(
        records::kwChannel(cal, before.tables, image.tableTail.kw2, settings.displacement));
  }
  // The E-140's readings serve as the reference values for the record's points.
  records::addPointReferences(r.calibration, calibration::e140Reference(theAdc.get()));
  return r;
}

void CSentuneDlg::reportRecords() {
  if (!journal_) return;
  const records::Journal::Report report = journal_->takeReport();
  // Like a coefficient file that cannot be written.
  if (!report.error.empty() && failedCommand_.empty()) failedCommand_ = report.error;
  if (report.entries.empty()) return;
  using namespace resources;
  QStringList lines, folders;
  for (const records::Journal::Entry &e : report.entries) {
    const QString number = QString::fromStdString(e.number);
    const QString verdict = QString::fromUtf8(records::verdictText(e.verdict));
    if (e.created) {
      lines << QString::fromUtf8(kRecordWritten).arg(number, verdict);
    } else {
      // An entry added to an existing record also shows how many readings it now holds.
      lines << QString::fromUtf8(kRecordAdded).arg(number).arg(e.readings).arg(verdict);
    }
    const QString folder =
        QString::fromStdString(std::filesystem::path(e.path).parent_path().string());
    // Each folder is listed once, in the order it first appears.
    if (!folders.contains(folder)) folders << folder;
  }
  QString text = lines.join(QLatin1Char('\n'));
  for (const QString &folder : folders)
    text += QStringLiteral("\n\n") + QString::fromUtf8(kRecordFolder).arg(folder);
  text += QStringLiteral("\n\n") + QString::fromUtf8(kOpenRecord);
  const int answer = ui::prompts().message(this, text, QString::fromUtf8(kRecordCaption),
                                           ui::MessageIcon::Information, ui::MessageButtons::YesNo);
  // Yes opens the certificate of the last entry only.
  if (answer == ui::kIdYes) {
    ui::prompts().openDocument(
        QString::fromStdString(records::certificatePath(report.entries.back().path)));
  }
}

}  // namespace app

/*
 * Builds the file-dialog options for opening or saving coefficient files, and converts a chosen
 * path to the file system's encoding with QFile::encodeName.
 */
#include "app/coefficient_file.h"

#include <QFile>

namespace app {

ui::FileDialogOptions coefficientFileDialog(const CoefficientFileName &name, bool save) {
  ui::FileDialogOptions o;
  o.title = save ? QStringLiteral("Сохранить как") : QStringLiteral("Открыть");
  o.initialPath = QString::fromStdString(name.path);
  o.initialDir = QString::fromStdString(name.dir);
  o.defaultExtension = QString::fromLatin1(kCoefficientExtension);
  o.filter = QString::fromUtf8(kCoefficientFilter);
  return o;
}

std::string localPath(const QString &chosen) {
  return QFile::encodeName(chosen).toStdString();
}

}  // namespace app

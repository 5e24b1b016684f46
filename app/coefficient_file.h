// The file dialogs of coefficient files.
#pragma once

#include <string>

#include "app/coefficient_name.h"
#include "ui/prompts.h"

namespace app {

// Default extension and filter of the coefficient-file dialogs.
inline constexpr const char *kCoefficientExtension = "cf";
inline constexpr const char *kCoefficientFilter =
    "файлы коэффициентов (*.cf)|*.cf|все файлы (*.*)|*.*||";

// The file dialog of a coefficient file: the proposed name in its sensor's
// directory, extension "cf", the coefficient-file filter.
ui::FileDialogOptions coefficientFileDialog(const CoefficientFileName &name, bool save);

// A path a file dialog gave, in the file system's encoding.
std::string localPath(const QString &chosen);

}  // namespace app

// librk-progress-qt.so: the transfer progress window (dialog 101) drawn with
// Qt through the ui layer, for librk.so, which loads it when a transfer is
// given an owner window.
#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QThread>
#include <algorithm>

#include "link/progress_dialog.h"
#include "link/progress_module.h"
#include "platform/cp1251.h"
#include "ui/dialog.h"

namespace rk {
namespace {

// Local names are the file system's bytes: UTF-8 as a rule, CP1251 when
// they are not valid UTF-8; device names are CP1251.
QString displayName(const char *name) {
  const QString utf8 = QString::fromUtf8(name);
  if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
  return QString::fromStdString(platform::cp1251ToUtf8(name));
}

class ProgressWindow {
 public:
  ProgressWindow(QWidget *owner, const ProgressState &state)
      : dialog_(new ui::Dialog(kProgressDialog, owner)),
        baseGood_(state.goodReplies),
        baseBad_(state.badAttempts) {
    dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
    const QString pattern = state.operation == 1
                                ? QStringLiteral("ПЭВМ (%1) ==> Контроллер%2 (%3)")
                                : QStringLiteral("ПЭВМ (%1) <== Контроллер%2 (%3)");
    dialog_->setItemText(kProgressDirection, pattern.arg(displayName(state.localName))
                                                 .arg(state.address)
                                                 .arg(displayName(state.remoteName)));
    if (auto *bar = dialog_->control<QProgressBar>(kProgressBar)) bar->setRange(0, 100);
    dialog_->showModeless();
  }
  ~ProgressWindow() { delete dialog_.data(); }
  ProgressWindow(const ProgressWindow &) = delete;
  ProgressWindow &operator=(const ProgressWindow &) = delete;

  bool update(const ProgressState &state) {
    if (!alive()) return false;
    const uint32_t percent = state.bytesTotal == 0
                                 ? 0
                                 : static_cast<uint32_t>(state.bytesDone * 100u) / state.bytesTotal;
    dialog_->setItemText(kProgressBytes, QStringLiteral("%1 байт из %2 (%3%)")
                                             .arg(state.bytesDone)
                                             .arg(state.bytesTotal)
                                             .arg(percent));
    dialog_->setItemText(kProgressGood, QString::number(state.goodReplies - baseGood_));
    dialog_->setItemText(kProgressFailed, QString::number(state.badAttempts - baseBad_));
    if (auto *bar = dialog_->control<QProgressBar>(kProgressBar)) {
      bar->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
    }
    ui::Dialog::pumpEvents();
    return alive();
  }

 private:
  // "Остановить", Esc and the close box end the dialog; its owner may go too.
  bool alive() const {
    const ui::Dialog *d = dialog_.data();
    return d != nullptr && !d->isEnded();
  }

  QPointer<ui::Dialog> dialog_;
  uint32_t baseGood_;
  uint32_t baseBad_;
};

// Widgets live on the application's user-interface thread only.
bool canShowWindow(void *owner) {
  return owner != nullptr &&
         qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void *openWindow(void *owner, const ProgressState *state) {
  if (!canShowWindow(owner)) return nullptr;
  return new ProgressWindow(static_cast<QWidget *>(owner), *state);
}

bool updateWindow(void *window, const ProgressState *state) {
  return static_cast<ProgressWindow *>(window)->update(*state);
}

void closeWindow(void *window) {
  delete static_cast<ProgressWindow *>(window);
}

constexpr ProgressModule kModule{kProgressModuleVersion, openWindow, updateWindow, closeWindow};

}  // namespace
}  // namespace rk

extern "C" __attribute__((visibility("default"))) const rk::ProgressModule *rk_progress_module() {
  return &rk::kModule;
}

/*
 * Implements Prompts with QMessageBox and QFileDialog and keeps the process-wide choice of
 * implementation. prompts() returns the installed one or, when none is installed, a single
 * QtPrompts built on first use. setPrompts swaps the pointer and hands back the previous one.
 * message maps the requested button set to Qt standard buttons and the pressed one back to numeric
 * ids. openFile and saveFile share setup in prepare, which converts the filter with toQtFilter,
 * and result handling in run.
 */
#include "ui/prompts.h"

#include <QDesktopServices>
#include <QUrl>
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace ui {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  // MessageIcon::None maps here, as does any value the switch does not list.
  return QMessageBox::NoIcon;
}

class QtPrompts final : public Prompts {
 public:
  int message(QWidget *parent, const QString &text, const QString &caption, MessageIcon icon,
              MessageButtons buttons) override {
    // The box starts without buttons; those of the requested set are added below so the pressed
    // one can be mapped back through choices.
    QMessageBox box(qtIcon(icon),
                    caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::NoButton, parent);
    struct Choice {
      QMessageBox::StandardButton button;
      int id;
    };
    // The program speaks Russian, and Qt's own texts of these buttons are
    // English unless its translations happen to be installed.
    struct Caption {
      QMessageBox::StandardButton button;
      const char *text;
    };
    static constexpr Caption kCaptions[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    std::vector<Choice> choices;
    switch (buttons) {
      case MessageButtons::Ok:
        choices = {{QMessageBox::Ok, kIdOk}};
        break;
      case MessageButtons::OkCancel:
        choices = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
        break;
      case MessageButtons::YesNo:
      case MessageButtons::YesNoDefaultNo:
        choices = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
        break;
      case MessageButtons::YesNoCancel:
        choices = {
            {QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
        break;
    }
    for (const Choice &c : choices)
      box.addButton(c.button);
    for (const Caption &c : kCaptions) {
      // box.button is null for a button not in the set, so only shown buttons are relabelled; Ok
      // keeps Qt's text.
      if (QAbstractButton *b = box.button(c.button)) b->setText(QString::fromUtf8(c.text));
    }
    // For a question whose Yes loses something, both Enter and Esc answer No.
    if (buttons == MessageButtons::YesNoDefaultNo) {
      box.setDefaultButton(QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
    }
    // With standard buttons exec returns the StandardButton pressed; in a YesNoCancel box, No
    // returns 7.
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Choice &c : choices) {
      if (c.button == pressed) return c.id;
    }
    // Closed without a button: Cancel where there is one, else the only answer.
    switch (buttons) {
      case MessageButtons::Ok:
        return kIdOk;
      case MessageButtons::YesNo:
      case MessageButtons::YesNoDefaultNo:
        return kIdNo;
      default:
        return kIdCancel;
    }
  }

  std::optional<QString> openFile(QWidget *parent, const FileDialogOptions &o) override {
    QFileDialog d(parent, o.title);
    prepare(d, o);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile accepts only a file that exists; saveFile uses AnyFile so a new name may be
    // typed.
    d.setFileMode(QFileDialog::ExistingFile);
    return run(d);
  }

  std::optional<QString> saveFile(QWidget *parent, const FileDialogOptions &o) override {
    QFileDialog d(parent, o.title);
    prepare(d, o);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    return run(d);
  }

 private:
  static void prepare(QFileDialog &d, const FileDialogOptions &o) {
    if (!o.filter.isEmpty()) d.setNameFilter(toQtFilter(o.filter));
    d.setDefaultSuffix(o.defaultExtension);
    const QFileInfo initial(o.initialPath);
    // An absolute initialPath gives both directory and name, e.g. "/data/a.cf" opens /data with
    // a.cf selected and ignores initialDir; a relative one is proposed as typed inside initialDir.
    if (!o.initialPath.isEmpty() && initial.isAbsolute()) {
      d.setDirectory(initial.absolutePath());
      d.selectFile(initial.fileName());
    } else {
      if (!o.initialDir.isEmpty()) d.setDirectory(o.initialDir);
      if (!o.initialPath.isEmpty()) d.selectFile(o.initialPath);
    }
  }

  static std::optional<QString> run(QFileDialog &d) {
    // Cancel or an empty selection gives nullopt; otherwise only the first selected file is
    // returned.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return d.selectedFiles().constFirst();
  }
};

QtPrompts &qtPrompts() {
  // Built on first use and kept for the rest of the program.
  static QtPrompts p;
  return p;
}

Prompts *current = nullptr;

}  // namespace

bool Prompts::openDocument(const QString &path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Prompts &prompts() {
  return current ? *current : qtPrompts();
}

Prompts *setPrompts(Prompts *p) {
  // Returning the Qt instance rather than null lets a caller restore the previous state by passing
  // the result back.
  Prompts *old = current ? current : &qtPrompts();
  current = p;
  return old;
}

QString toQtFilter(const QString &filter) {
  // Example: "Text (*.txt)|*.txt;*.log|All|*.*||" splits into six parts; the loop yields "Text
  // (*.txt *.log)" and "All (*)", stops at the two empty parts, and returns them joined by ";;".
  const QStringList parts = filter.split(QLatin1Char('|'));
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  QStringList entries;
  // Walks description and pattern pairs; an odd part left at the end has no pattern and is
  // dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;  // the closing "||"
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Semicolons and spaces both separate patterns; empty pieces from doubled separators are
    // skipped.
    QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &p : list) {
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    QString description = parts[i];
    // The description's own pattern list is removed so the pattern is not shown twice.
    description.remove(trailingPatterns);
    entries << QStringLiteral("%1 (%2)").arg(description, list.join(QLatin1Char(' ')));
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace ui

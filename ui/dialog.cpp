/*
 * Builds a QDialog from a DialogTemplate and feeds its controls' signals, keys, close requests and
 * timers into the virtual onCommand and onTimer handlers. The constructor sizes the window in
 * dialog units and calls realise. realise creates each control in template order and indexes it by
 * id in items_. It also groups radio buttons, attaches buddies and records in labelled_ which
 * label names which control. Accessible names come from labelled_ plus the per-control words in
 * nameDetails_, and are recomputed when a label's text or a detail changes. initOnce centres the
 * dialog and runs onInit once, whether it is opened by runModal, showModeless or a plain show;
 * ended_ records whether endDialog ran since the last open.
 */
#include "ui/dialog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include "ui/controls.h"
#include "ui/spin_button.h"

namespace ui {

namespace {

// Builds the font from the template's UTF-8 face name and point size; the same font sets both the
// dialog's font and units_, so control geometry follows the text size.
QFont templateFont(const FontSpec &f) {
  QFont font(QString::fromUtf8(f.face.data(), static_cast<qsizetype>(f.face.size())));
  font.setPointSize(f.pointSize);
  return font;
}

Qt::WindowFlags flagsFor(DialogStyle s) {
  // CustomizeWindowHint drops the toolkit's default title-bar buttons, so the window gets only
  // what the style asks for: close button and system menu with SysMenu, minimize with MinimizeBox,
  // never maximize.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (s & SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (s & MinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

// Controls that show or take a value and are known to assistive technology
// by their label.
bool takesLabel(const ControlTemplate &c) {
  switch (c.kind) {
    case Kind::Edit:
    case Kind::ComboList:
    case Kind::ComboEdit:
    case Kind::ListBox:
    case Kind::CheckList:
    case Kind::ProgressBar:
    case Kind::Custom:
      return true;
    case Kind::Static:
      return (c.style & Sunken) != 0;
    default:
      return false;
  }
}

bool isLabel(const ControlTemplate &c) {
  // A sunken static is a value box, so it takes a label rather than giving one.
  return c.kind == Kind::GroupBox || (c.kind == Kind::Static && !(c.style & Sunken));
}

// A label's text as a name: without mnemonic marks and a closing colon.
QString nameOf(QString text) {
  // Doubled ampersands are parked as \x01 while single mnemonic marks are removed, then restored
  // as one literal ampersand: "&Save && close:" becomes "Save & close".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed();
}

QString labelText(const QWidget *label) {
  if (const auto *group = qobject_cast<const QGroupBox *>(label)) return group->title();
  // Widgets without a text property yield an empty string here.
  return label->property("text").toString();
}

}  // namespace

// tmpl_ keeps a reference to the template, so the template must outlive the dialog; the object
// name is the decimal template id.
Dialog::Dialog(const DialogTemplate &tmpl, QWidget *parent)
    : QDialog(parent, flagsFor(tmpl.style)), tmpl_(tmpl), units_(templateFont(tmpl.font)) {
  setObjectName(QString::number(tmpl.id));
  setFont(templateFont(tmpl.font));
  setWindowTitle(
      QString::fromUtf8(tmpl.caption.data(), static_cast<qsizetype>(tmpl.caption.size())));
  setFixedSize(units_.toPixels(tmpl.size));
  realise();
}

Dialog::~Dialog() = default;

void Dialog::realise() {
  QWidget *previous = nullptr;
  QButtonGroup *radios = nullptr;
  // Each entry holds a static with a mnemonic and the index of the control after it; buddies are
  // resolved after the loop because that control is created later.
  std::vector<std::pair<QLabel *, std::size_t>> mnemonicLabels;
  QWidget *lastLabel = nullptr;  // the last static text or group box
  std::vector<QWidget *> widgets;
  widgets.reserve(tmpl_.controls.size());

  for (const ControlTemplate &c : tmpl_.controls) {
    QWidget *w = createControl(c, units_, this);
    widgets.push_back(w);
    // For a repeated id the first control keeps it, so item() never returns the later one.
    if (c.id != kNoId && !items_.emplace(c.id, w).second) {
      qWarning("ui: dialog %d has control id %d twice", tmpl_.id, c.id);
    }
    // The first default push button in template order becomes the default.
    if (c.kind == Kind::DefPushButton && defaultId_ == 0) defaultId_ = c.id;

    if (c.kind == Kind::RadioButton) {
      // Consecutive radio buttons share one exclusive group; a new group starts after any other
      // control or at a radio with the Group style. Example: radio, radio, Group radio, edit,
      // radio gives groups of two, one and one.
      if (!radios || (c.style & Group)) radios = new QButtonGroup(this);
      radios->addButton(static_cast<QRadioButton *>(w));
    } else {
      radios = nullptr;
    }
    if (c.kind == Kind::SpinButton && (c.style & AutoBuddy)) {
      // The buddy is the control just before; qobject_cast gives null when that is no QLineEdit or
      // the spin button comes first.
      static_cast<SpinButton *>(w)->setBuddy(qobject_cast<QLineEdit *>(previous));
    }
    if (c.kind == Kind::Static && !(c.style & NoPrefix) && hasMnemonic(c.text)) {
      // widgets.size() already points past the label: a label at index 3 stores 4.
      mnemonicLabels.emplace_back(static_cast<QLabel *>(w), widgets.size());
    }
    // lastLabel is never cleared, so one label names every labelable control up to the next label.
    if (isLabel(c)) {
      lastLabel = w;
    } else if (lastLabel && takesLabel(c)) {
      labelled_[lastLabel].push_back(w);
    }
    connectCommands(w, c);
    previous = w;
  }
  // Names are set only once all controls exist, since a label's list grows with each control after
  // it.
  for (const auto &entry : labelled_)
    nameAfterLabel(entry.first);

  // A label's mnemonic moves the focus to the next control that takes it.
  for (auto [label, next] : mnemonicLabels) {
    for (std::size_t i = next; i < widgets.size(); ++i) {
      // Controls Tab cannot reach are skipped; if none follows, the label gets no buddy.
      if (widgets[i]->focusPolicy() & Qt::TabFocus) {
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(widgets[i]);
        break;
      }
    }
  }
}

void Dialog::connectCommands(QWidget *w, const ControlTemplate &c) {
  const int id = c.id;
  // Each connection gets a lambda carrying the control's id and the notification; signal arguments
  // are dropped.
  auto command = [this, id](Notification n) { return [this, id, n] { onCommand(id, n); }; };
  switch (c.kind) {
    case Kind::PushButton:
    case Kind::DefPushButton:
    case Kind::CheckBox:
    case Kind::RadioButton:
      connect(static_cast<QAbstractButton *>(w), &QAbstractButton::clicked, this,
              command(Notification::Clicked));
      break;
    case Kind::Edit:
      connect(static_cast<QLineEdit *>(w), &QLineEdit::textChanged, this,
              command(Notification::Changed));
      break;
    case Kind::ComboList:
    case Kind::ComboEdit: {
      auto *cb = static_cast<QComboBox *>(w);
      // activated fires only for a row the user picks; textEdited fires only for typing, not for
      // text set by code.
      connect(cb, &QComboBox::activated, this, command(Notification::SelectionChanged));
      if (cb->lineEdit()) {
        connect(cb->lineEdit(), &QLineEdit::textEdited, this, command(Notification::Changed));
      }
      break;
    }
    case Kind::ListBox:
    case Kind::CheckList: {
      auto *list = static_cast<QListWidget *>(w);
      connect(list, &QListWidget::currentRowChanged, this, command(Notification::SelectionChanged));
      connect(list, &QListWidget::itemChanged, this, command(Notification::Changed));
      break;
    }
    case Kind::SpinButton:
      connect(static_cast<SpinButton *>(w), &SpinButton::stepped, this,
              command(Notification::Changed));
      break;
    // Statics, group boxes, progress bars and custom controls send no commands.
    default:
      break;
  }
}

// Returns at once for a widget that names nothing. An empty label name drops the detail too; label
// "&Speed:" with detail "min" gives "Speed min".
void Dialog::nameAfterLabel(QWidget *label) {
  const auto it = labelled_.find(label);
  if (it == labelled_.end()) return;
  const QString name = nameOf(labelText(label));
  for (QWidget *w : it->second) {
    const auto detail = nameDetails_.find(w);
    w->setAccessibleName(detail == nameDetails_.end() || name.isEmpty()
                             ? name
                             : name + QLatin1Char(' ') + detail->second);
  }
}

void Dialog::setNameDetail(int id, const QString &detail) {
  QWidget *w = item(id);
  if (!w) return;
  nameDetails_[w] = detail;
  // Every label whose list holds the control renames it at once.
  for (const auto &[label, controls] : labelled_) {
    if (std::find(controls.begin(), controls.end(), w) != controls.end()) nameAfterLabel(label);
  }
}

QWidget *Dialog::item(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

void Dialog::setItemText(int id, const QString &text) {
  QWidget *w = item(id);
  if (!w) return;
  // A group box title is label text, so its controls are renamed.
  if (auto *group = qobject_cast<QGroupBox *>(w)) {
    if (group->title() != text) {
      group->setTitle(text);
      nameAfterLabel(w);
    }
  } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
    // Only an editable combo takes text; others ignore it.
    if (cb->isEditable() && cb->currentText() != text) cb->setEditText(text);
  } else if (w->property("text").toString() != text) {
    // nameAfterLabel returns at once when this widget labels nothing.
    w->setProperty("text", text);
    nameAfterLabel(w);
  }
}

QString Dialog::itemText(int id) const {
  QWidget *w = item(id);
  if (!w) return {};
  if (auto *group = qobject_cast<QGroupBox *>(w)) return group->title();
  if (auto *cb = qobject_cast<QComboBox *>(w)) return cb->currentText();
  return w->property("text").toString();
}

void Dialog::setItemChecked(int id, bool checked) {
  // control<T> is null for an unknown id or a non-button, so this does nothing then.
  if (auto *b = control<QAbstractButton>(id)) b->setChecked(checked);
}

bool Dialog::isItemChecked(int id) const {
  const auto *b = control<QAbstractButton>(id);
  return b && b->isChecked();
}

void Dialog::enableItem(int id, bool enabled) {
  QWidget *w = item(id);
  if (!w) return;
  // A control disabled while it has the focus leaves the focus with the
  // dialog; Qt would hand it to the next control, where an edit would then
  // count as being typed in.
  const QWidget *focused = focusWidget();
  if (!enabled && focused && (focused == w || w->isAncestorOf(focused))) {
    setFocus(Qt::OtherFocusReason);
  }
  w->setEnabled(enabled);
}

bool Dialog::isItemEnabled(int id) const {
  const QWidget *w = item(id);
  return w && w->isEnabled();
}

void Dialog::showItem(int id, bool shown) {
  if (QWidget *w = item(id)) w->setVisible(shown);
}

bool Dialog::isItemShown(int id) const {
  const QWidget *w = item(id);
  // isHidden is the control's own flag, independent of whether the dialog is visible.
  return w && !w->isHidden();
}

void Dialog::setTimer(int id, int periodMs) {
  // operator[] adds an empty slot for a new id; each timer is built and connected once, and a
  // later call only restarts it with the new period.
  std::unique_ptr<QTimer> &t = timers_[id];
  if (!t) {
    t = std::make_unique<QTimer>();
    connect(t.get(), &QTimer::timeout, this, [this, id] { onTimer(id); });
  }
  t->start(periodMs);
}

void Dialog::stopTimer(int id) {
  const auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

bool Dialog::isTimerActive(int id) const {
  const auto it = timers_.find(id);
  return it != timers_.end() && it->second->isActive();
}

void Dialog::setDefaultId(int id) {
  // Clears the old default first, so at most one button is marked; an id that is no push button is
  // still stored for Enter.
  if (auto *old = control<QPushButton>(defaultId_)) old->setDefault(false);
  defaultId_ = id;
  if (auto *b = control<QPushButton>(id)) b->setDefault(true);
}

void Dialog::initOnce() {
  if (initialised_) return;
  initialised_ = true;
  // Only parentless or Centered dialogs are centred on the primary screen's available area; size()
  // is the client area without the frame.
  if ((tmpl_.style & Centered) || !parentWidget()) {
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(), size());
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  // The flag is set before onInit, so a show triggered inside it does not run onInit again.
  onInit();
}

int Dialog::runModal() {
  ended_ = false;
  initOnce();
  // If onInit already called endDialog, the dialog is never shown and its code is returned.
  if (ended_) return result();  // ended by onInit
  return exec();
}

void Dialog::showModeless() {
  ended_ = false;
  initOnce();
  if (ended_) return;
  // Set before show, since modality applies only as the window appears; input to other windows is
  // blocked while the caller keeps control.
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
}

void Dialog::pumpEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Dialog::endDialog(int code) {
  ended_ = true;
  // Stopping timers keeps onTimer from arriving after the end; done ends exec with code or hides a
  // modeless dialog.
  for (auto &[id, timer] : timers_)
    timer->stop();
  done(code);
}

void Dialog::onCommand(int id, Notification n) {
  // The end code equals the id, so runModal returns 1 or 2 here.
  if ((id == 1 || id == 2) && n == Notification::Clicked) endDialog(id);
}

void Dialog::onTimer(int) {}

void Dialog::accept() {
  // QDialog's own accept and reject paths go through onCommand as 1 and 2, so an override can keep
  // the dialog open.
  onCommand(1, Notification::Clicked);
}

void Dialog::reject() {
  onCommand(2, Notification::Clicked);
}

void Dialog::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  // Shift still counts as plain; Esc or Enter with Alt or Ctrl reach the base handler.
  const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
  if (key == Qt::Key_Escape && plain) {
    onCommand(2, Notification::Clicked);
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    // A push button outside this dialog, or a disabled one, does not take Enter.
    if (focused && focused->isEnabled() && isAncestorOf(focused)) {
      focused->click();
    } else if (defaultId_ != 0) {
      const QWidget *def = item(defaultId_);
      // A default id without a control still sends its command; a disabled default button swallows
      // Enter.
      if (!def || def->isEnabled()) onCommand(defaultId_, Notification::Clicked);
    } else {
      onCommand(1, Notification::Clicked);
    }
    return;
  }
  QWidget::keyPressEvent(event);  // not QDialog's: it would handle Esc and Enter its own way
}

void Dialog::closeEvent(QCloseEvent *event) {
  if (ended_) {
    event->accept();
    return;
  }
  const QWidget *cancel = item(2);
  // The window closes only if the command ended the dialog, so an onCommand that keeps it open
  // keeps the window too.
  if (!cancel || cancel->isEnabled()) onCommand(2, Notification::Clicked);
  if (ended_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void Dialog::showEvent(QShowEvent *event) {
  // Covers a dialog opened with a plain show().
  initOnce();
  QDialog::showEvent(event);
  // Applies only when neither onInit nor Qt placed the focus.
  if (!focusWidget()) focusFirstEdit();
}

void Dialog::focusFirstEdit() {
  // As the platform's dialogs open: the first control that Tab reaches takes
  // the focus, and an edit there has its whole text selected, so that typing
  // replaces the value shown instead of adding to it. Other first controls
  // are left to Qt, which focuses them the same way.
  for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    // Walks the focus chain once round back to the dialog, skipping controls that are untabbable,
    // disabled or hidden.
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(this)) continue;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
      edit->setFocus(Qt::TabFocusReason);
      edit->selectAll();
    }
    return;
  }
}

}  // namespace ui

/*
 * CEdit1 is a line edit that holds one float value. SetValue stores the value and shows it in
 * format_. Commit keeps typed text only when parseWholeNumber accepts it and it lies within
 * minimum_ and maximum_. Leaving the field drops an unfinished edit back to Idle.
 */
#include "dialogs/numeric_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace dialogs {

CEdit1::CEdit1(QWidget *parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, [this] { typedWithFocus(hasFocus()); });
}

void CEdit1::SetValue(float x, bool noClamp, bool force, std::string_view format) {
  if (!takesUpdate(force)) return;
  if (!format.empty()) {
    // A format that isValueFormat rejects is only logged, and the previous format_ stays in use.
    if (isValueFormat(format)) {
      format_ = format;
    } else {
      qWarning("CEdit1 %s: '%.*s' is no format for a value", qPrintable(objectName()),
               static_cast<int>(format.size()), format.data());
    }
  }
  value_ = noClamp ? x : clamped(x);
  showValue();
}

void CEdit1::Commit() {
  float x = 0.0f;
  if (parseWholeNumber(text(), x) && minimum_ <= x && x <= maximum_) {
    // noClamp is true because the range was already checked above.
    SetValue(x, true, true);
    setState(EntryState::Entered);
  } else {
    // Rejected text is replaced by the value last taken.
    showValue();
    setState(EntryState::Idle);
  }
}

void CEdit1::showValue() {
  const QString t = formatValue(format_, value_);
  if (text() != t) setText(t);
}

void CEdit1::focusInEvent(QFocusEvent *event) {
  focusEntered(event);
  QLineEdit::focusInEvent(event);
}

void CEdit1::focusOutEvent(QFocusEvent *event) {
  // The typed text stays as it is, not evaluated; a committed value stays committed.
  if (!isPopupFocus(event) && state() == EntryState::Editing) setState(EntryState::Idle);
  QLineEdit::focusOutEvent(event);
}

void CEdit1::keyPressEvent(QKeyEvent *event) {
  if (!enterOrEscape(*this, event)) QLineEdit::keyPressEvent(event);
}

}  // namespace dialogs

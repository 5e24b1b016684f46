// ValueBox: the static text that shows a value in a sunken frame (a "box":
// port, counters, readings, statuses, the last error). To assistive
// technology it is what a read-only edit is: its caption (the label before it
// in the template) is its accessible name, and what it shows is its
// accessible text, through the text interface, with a text-update event
// whenever the value changes. So a screen reader says "Порт, COM1", where a
// plain label would say only one of the two.
//
// Set the value through Dialog::setItemText, the "text" property or
// ValueBox::setText; QLabel::setText called through a QLabel pointer changes
// the text without telling assistive technology.
#pragma once

#include <QLabel>

namespace ui {

class ValueBox : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)

 public:
  explicit ValueBox(QWidget *parent = nullptr);

  // Shows text and, when it differs from what was shown, tells assistive
  // technology what changed.
  void setText(const QString &text);
};

}  // namespace ui

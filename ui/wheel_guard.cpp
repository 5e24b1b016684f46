/*
 * Installs an event filter on a control and on every widget inside it at that moment, so wheel
 * events reach them only while the focus is on the control or inside it; any other wheel event is
 * accepted and swallowed. The filter object is a child of the control, so it is deleted along with
 * it.
 */
#include "ui/wheel_guard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace ui {

namespace {

class WheelGuard final : public QObject {
 public:
  explicit WheelGuard(QWidget *control) : QObject(control), control_(control) {
    control->installEventFilter(this);
    for (QWidget *inner : control->findChildren<QWidget *>())
      inner->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    const QWidget *focus = QApplication::focusWidget();
    // Focus on an inner widget, such as a combo box's edit part, counts as the control's.
    const bool focused = focus && (focus == control_ || control_->isAncestorOf(focus));
    if (focused) return false;
    event->accept();  // taken here: neither the control nor the dialog behind it moves
    return true;
  }

 private:
  QWidget *control_;
};

}  // namespace

// Covers combo boxes, item views, spin boxes and sliders, including their subclasses.
bool turnsWithWheel(const QWidget *control) {
  return qobject_cast<const QComboBox *>(control) ||
         qobject_cast<const QAbstractItemView *>(control) ||
         qobject_cast<const QAbstractSpinBox *>(control) ||
         qobject_cast<const QAbstractSlider *>(control);
}

void takeWheelOnlyWithFocus(QWidget *control) {
  new WheelGuard(control);  // owned by the control
}

}  // namespace ui

/*
 * Builds one Qt widget for each control template of a dialog. makeWidget chooses the widget class
 * from the control's kind and its style flags. createControl then names the widget after the
 * control id and places it at the template rectangle converted from dialog units to pixels. It
 * also caps a combo box's height, sets a focus policy for the kinds that take the keyboard, and
 * applies the wheel guard and the disabled and hidden flags. hasMnemonic stands apart: it tells
 * whether a text marks a mnemonic letter.
 */
#include "ui/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtGlobal>

#include "ui/custom_widget.h"
#include "ui/spin_button.h"
#include "ui/value_box.h"
#include "ui/wheel_guard.h"

namespace ui {

namespace {

// The explicit length lets views that are not null-terminated convert correctly.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool has(Style style, Style flag) {
  return (style & flag) != 0;
}

// Check boxes and radio buttons answer a click anywhere in their rectangle,
// not only on the box and the text.
template <class Button>
class WholeArea : public Button {
 public:
  using Button::Button;

 protected:
  // The whole widget rectangle counts as the hit area, whatever the style draws.
  bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }
};

QLabel *makeStatic(const ControlTemplate &c, QWidget *parent) {
  // A sunken static shows a value; assistive technology reads it as one.
  QLabel *label = has(c.style, Sunken) ? new ValueBox(parent) : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  // Center wins over Right, and the label is left-aligned when neither is set.
  Qt::Alignment h = has(c.style, Center)  ? Qt::AlignHCenter
                    : has(c.style, Right) ? Qt::AlignRight
                                          : Qt::AlignLeft;
  label->setAlignment(h | (has(c.style, VCenter) ? Qt::AlignVCenter : Qt::AlignTop));
  // A label with VCenter stays on one line; any other label wraps.
  label->setWordWrap(!has(c.style, VCenter));
  if (has(c.style, Sunken)) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setIndent(2);
  }
  label->setText(qs(c.text));
  return label;
}

QWidget *makeWidget(const ControlTemplate &c, QWidget *parent) {
  switch (c.kind) {
    case Kind::PushButton:
    case Kind::DefPushButton: {
      auto *b = new QPushButton(qs(c.text), parent);
      // Only a DefPushButton becomes the default button; no button becomes default merely by
      // taking the focus.
      b->setAutoDefault(false);
      b->setDefault(c.kind == Kind::DefPushButton);
      return b;
    }
    case Kind::GroupBox:
      return new QGroupBox(qs(c.text), parent);
    case Kind::Static:
      return makeStatic(c, parent);
    case Kind::Picture: {
      auto *l = new QLabel(parent);
      l->setAlignment(Qt::AlignCenter);
      return l;
    }
    case Kind::Edit: {
      auto *e = new QLineEdit(qs(c.text), parent);
      e->setReadOnly(has(c.style, ReadOnly));
      if (has(c.style, Center)) e->setAlignment(Qt::AlignHCenter);
      // Right is applied after Center, so it wins when both flags are set.
      if (has(c.style, Right)) e->setAlignment(Qt::AlignRight);
      return e;
    }
    case Kind::CheckBox:
      return new WholeArea<QCheckBox>(qs(c.text), parent);
    case Kind::RadioButton: {
      auto *r = new WholeArea<QRadioButton>(qs(c.text), parent);
      r->setAutoExclusive(false);  // groups are formed by the dialog
      return r;
    }
    case Kind::ComboList:
    case Kind::ComboEdit: {
      auto *cb = new QComboBox(parent);
      cb->setEditable(c.kind == Kind::ComboEdit);
      // An editable combo box does not add the text typed into it to its items.
      cb->setInsertPolicy(QComboBox::NoInsert);
      return cb;
    }
    case Kind::ListBox:
    case Kind::CheckList:
      return new QListWidget(parent);
    case Kind::ProgressBar: {
      auto *p = new QProgressBar(parent);
      p->setRange(0, 100);
      p->setValue(0);
      p->setTextVisible(false);
      return p;
    }
    case Kind::SpinButton:
      return new SpinButton(parent);
    case Kind::Custom:
      // An unregistered class still yields an empty frame, so the dialog gets built and only the
      // warning shows the gap.
      if (QWidget *w = createRegisteredWidget(c.widgetClass, parent)) return w;
      qWarning("ui: no widget class '%.*s' registered for control %d",
               static_cast<int>(c.widgetClass.size()), c.widgetClass.data(), c.id);
      return new QFrame(parent);
  }
  // This is reached only for a kind value outside the cases above.
  return new QFrame(parent);
}

// The kinds not listed here (statics, group boxes, pictures, progress bars, spin buttons and
// custom widgets) keep the default focus policy of their widget.
bool takesFocus(Kind k) {
  switch (k) {
    case Kind::PushButton:
    case Kind::DefPushButton:
    case Kind::Edit:
    case Kind::CheckBox:
    case Kind::RadioButton:
    case Kind::ComboList:
    case Kind::ComboEdit:
    case Kind::ListBox:
    case Kind::CheckList:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool hasMnemonic(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // For "a&&b" the pair is skipped and the result is false, while "&Open" gives true; a lone '&'
    // at the very end is never examined.
    if (text[i + 1] != '&') return true;
    ++i;  // "&&" is a literal ampersand
  }
  return false;
}

QWidget *createControl(const ControlTemplate &c, const DialogUnits &units, QWidget *parent) {
  QWidget *w = makeWidget(c, parent);
  // The decimal id becomes the object name, so the widget can be found by its control number.
  if (c.id != kNoId) w->setObjectName(QString::number(c.id));
  QRect r = units.toPixels(c.rect);
  if (qobject_cast<QComboBox *>(w)) {
    // The template's height includes the dropped-down list (custom combo
    // boxes too).
    r.setHeight(std::min(r.height(), w->sizeHint().height()));
  }
  w->setGeometry(r);
  if (takesFocus(c.kind)) {
    // NoTabStop still lets a click give the focus, but tabbing passes the control by.
    w->setFocusPolicy(has(c.style, NoTabStop) ? Qt::ClickFocus : Qt::StrongFocus);
  }
  // The wheel only reaches such a widget once it has the focus.
  if (turnsWithWheel(w)) takeWheelOnlyWithFocus(w);
  if (has(c.style, Disabled)) w->setEnabled(false);
  if (has(c.style, Hidden)) w->setVisible(false);
  return w;
}

}  // namespace ui

/*
 * Gives ValueBox, a QLabel, an accessibility interface that presents its value as read-only text a
 * screen reader can read by character. The first ValueBox constructed installs a factory that
 * builds AccessibleValueBox for ValueBox objects. That interface reads the value live from the
 * label, answers text queries with offsets into it, and places characters on screen by repeating
 * the label's own text layout. setText reports each real change of the value as a text update.
 */
#include "ui/value_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyle>
#include <algorithm>
#include <mutex>

namespace ui {

namespace {

// A value box as assistive technology sees it: a read-only text with its
// caption as name and its value as text, like a read-only line edit.
class AccessibleValueBox final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  // EditableText is the role of a line edit; state() adds readOnly so it is announced as not
  // editable.
  explicit AccessibleValueBox(ValueBox *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        // A box without a caption is known by what it shows, as a label is.
        const QString caption = widget()->accessibleName();
        // With no accessible name from a label, the box is named by its value.
        return caption.isEmpty() ? value() : caption;
      }
      case QAccessible::Value:
        return value();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
  }

  void *interface_cast(QAccessible::InterfaceType t) override {
    // Exposes the text interface so readers can query characters and ranges; other interfaces come
    // from QAccessibleWidget.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // Nothing to select and no cursor: the text can only be read.
  void selection(int, int *startOffset, int *endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}

  QString text(int startOffset, int endOffset) const override {
    const QString v = value();
    // A negative or too-large end means the value's end, a negative start means 0: value "12.5"
    // with (1, -1) gives "2.5"; an empty range gives an empty string.
    if (endOffset < 0 || endOffset > v.size()) endOffset = static_cast<int>(v.size());
    if (startOffset < 0) startOffset = 0;
    if (startOffset >= endOffset) return {};
    return v.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(value().size()); }

  // The whole value is one run without attributes.
  QString attributes(int, int *startOffset, int *endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  // On the screen, where the text sits in the box (its first line).
  QRect characterRect(int offset) const override {
    const QString v = value();
    // Offsets outside the value give an empty rectangle; every character sits on the first line, x
    // advancing by the width of the text before it.
    if (offset < 0 || offset >= v.size()) return {};
    const QRect line = textRect();
    const QFontMetrics fm = label()->fontMetrics();
    const int x = line.left() + fm.horizontalAdvance(v.left(offset));
    const QRect local(x, line.top(), fm.horizontalAdvance(v.at(offset)), fm.height());
    return QRect(label()->mapToGlobal(local.topLeft()), local.size());
  }

  int offsetAtPoint(const QPoint &point) const override {
    // Linear search over characterRect; -1 when the point lies on no character.
    for (int i = 0; i < characterCount(); ++i) {
      if (characterRect(i).contains(point)) return i;
    }
    return -1;
  }

 private:
  const ValueBox *label() const { return static_cast<const ValueBox *>(widget()); }
  QString value() const { return label()->text(); }

  QRect textRect() const {
    const ValueBox *l = label();
    // Mirrors QLabel's layout: contents inset by the margin on all sides and by a non-negative
    // indent left and right, then aligned by the style.
    QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const int indent = std::max(l->indent(), 0);
    r.adjust(indent, 0, -indent, 0);
    return l->style()->itemTextRect(l->fontMetrics(), r, static_cast<int>(l->alignment()),
                                    l->isEnabled(), l->text());
  }
};

QAccessibleInterface *valueBoxFactory(const QString &className, QObject *object) {
  // Matches the exact class name before casting, and returns null for other objects so other
  // factories still apply.
  if (className == QLatin1String(ValueBox::staticMetaObject.className())) {
    if (auto *box = qobject_cast<ValueBox *>(object)) return new AccessibleValueBox(box);
  }
  return nullptr;
}

}  // namespace

ValueBox::ValueBox(QWidget *parent) : QLabel(parent) {
  static std::once_flag installed;
  // call_once installs the factory once per process, however many boxes are built and from
  // whichever thread.
  std::call_once(installed, [] { QAccessible::installFactory(valueBoxFactory); });
}

void ValueBox::setText(const QString &text) {
  const QString old = QLabel::text();
  // Unchanged text sends no update event.
  if (old == text) return;
  QLabel::setText(text);
  if (QAccessible::isActive()) {
    // Reports the whole old text replaced by the new from offset 0, only while an accessibility
    // client is active.
    QAccessibleTextUpdateEvent event(this, 0, old, text);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace ui

/*
 * Implements the entry state machine that NumericEntry shares with its controls, and the helpers
 * that read and write number text whatever the process locale. A state change goes through
 * setState, which calls stateChanged only when the state really changes. focusEntered moves to
 * Editing. enterOrEscape reaches Entered or Idle through the control's Commit or showValue.
 * takeEntered hands the value to the owner and returns to Idle. Parsing (strtod_l) and formatting
 * (snprintf under uselocale) share one C locale, made once.
 */
#include "dialogs/numeric_entry.h"

#include <locale.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "dialogs/numeric_combo.h"
#include "dialogs/numeric_edit.h"
#include "ui/custom_widget.h"

namespace dialogs {

namespace {

// Made on the first call and kept for the whole process; parsing and formatting both use this one
// object.
locale_t cLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// The nearest float32; beyond its range an infinity rather than undefined
// behaviour.
float toFloat32(double v) {
  // Example: 1e39 is above the float maximum (about 3.4e38) and gives +infinity instead of an
  // out-of-range conversion.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Skips a width or precision of at most two digits; false for more.
bool skipDigits(std::string_view f, size_t &i) {
  size_t digits = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
    ++digits;
  // A '.' with no digits after it counts zero digits and passes, so "%.f" is accepted.
  return digits <= 2;
}

}  // namespace

void NumericEntry::setState(EntryState s) {
  if (s == state_) return;
  state_ = s;
  stateChanged();
}

std::optional<float> NumericEntry::takeEntered() {
  // With nothing pending the owner gets nullopt and the state is untouched, so polling on every
  // tick is harmless.
  if (state_ != EntryState::Entered) return std::nullopt;
  setState(EntryState::Idle);
  return value_;
}

float NumericEntry::clamped(float x) const {
  if (x < minimum_) return minimum_;
  if (x > maximum_) return maximum_;
  return x;
}

bool NumericEntry::isPopupFocus(const QFocusEvent *event) {
  return event->reason() == Qt::PopupFocusReason;
}

void NumericEntry::focusEntered(const QFocusEvent *event) {
  if (!isPopupFocus(event)) setState(EntryState::Editing);
}

bool NumericEntry::enterOrEscape(QWidget &control, QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Commit();
  } else if (event->key() == Qt::Key_Escape) {
    setState(EntryState::Idle);
    showValue();
  } else {
    return false;
  }
  // The focus leaves the control for its window, so later keystrokes do not continue the entry.
  control.window()->setFocus(Qt::OtherFocusReason);
  // Accepting keeps the key from the dialog.
  event->accept();
  return true;
}

bool parseWholeNumber(const QString &text, float &x) {
  const std::string bytes = text.toStdString();
  const char *begin = bytes.c_str();
  char *end = nullptr;
  // The C locale makes "1.5" read whole, while "1,5" stops at the comma and is refused.
  const double v = ::strtod_l(begin, &end, cLocale());
  // With no conversion strtod leaves end at the start: the empty text counts
  // as used up (it reads 0), blanks alone do not.
  if (end != begin + bytes.size() || std::isnan(v)) return false;
  x = toFloat32(v);
  return true;
}

bool isValueFormat(std::string_view f) {
  int conversions = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    // "%%" is a literal percent sign and counts as no conversion.
    if (++i < f.size() && f[i] == '%') continue;
    while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos)
      ++i;
    if (!skipDigits(f, i)) return false;
    if (i < f.size() && f[i] == '.' && !skipDigits(f, ++i)) return false;
    if (i < f.size() && f[i] == 'l') ++i;
    if (i >= f.size() || std::string_view("fFeEgGaA").find(f[i]) == std::string_view::npos) {
      return false;
    }
    ++conversions;
  }
  // Examples: "%.3f V" has one conversion and holds; "%d" fails at 'd'; "%f %f" counts two and
  // fails.
  return conversions == 1;
}

QString formatValue(std::string_view format, double value) {
  const std::string f = isValueFormat(format) ? std::string(format) : std::string("%g");
  // uselocale switches only the calling thread, and the previous locale is restored after
  // formatting.
  const locale_t previous = ::uselocale(cLocale());
  // The format has been checked to take exactly one double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(nullptr, 0, f.c_str(), value);
  // The first snprintf measured n characters without the terminator. Passing n + 1 lets the second
  // call write its zero into the string's own trailing null. A negative n gives the empty text.
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::snprintf(out.data(), out.size() + 1, f.c_str(), value);
#pragma GCC diagnostic pop
  ::uselocale(previous);
  return QString::fromStdString(out);
}

void registerNumericControls() {
  // Templates find each control by this class name.
  ui::registerWidget("CEdit1", [](QWidget *parent) -> QWidget * { return new CEdit1(parent); });
  ui::registerWidget("CComboF", [](QWidget *parent) -> QWidget * { return new CComboF(parent); });
}

}  // namespace dialogs

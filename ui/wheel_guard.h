// The mouse wheel changes only what the user picked: a combo box, a list or a
// spin box takes the wheel while it has the focus, as the controls of the
// original platform do. Over any other such control the wheel does nothing,
// so that a scroll that passes over a frequency box or a mode list on its
// way does not change its value. ui::Dialog applies it to every control it
// realises from a template, custom ones included.
#pragma once

class QWidget;

namespace ui {

// True for the controls whose value the wheel turns.
bool turnsWithWheel(const QWidget *control);

// From now on `control` and the widgets inside it (the edit part of a combo
// box, the viewport and scroll bars of a list) pass wheel events on only
// while the focus is on the control or inside it; other wheel events are
// taken and dropped.
void takeWheelOnlyWithFocus(QWidget *control);

}  // namespace ui

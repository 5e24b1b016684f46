// What assistive technology reads from a realised template: value boxes give
// their caption as name and what they show as text, as a read-only edit
// does; labels, buttons and check boxes speak as before. (The events that
// tell a screen reader of a new value are checked on the accessibility bus,
// tests/app/a11y_bus_test.sh.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>

#include "sample_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/qt_app.h"

namespace {

using testsupport::spoken;
using uitest::kSample;
using uitest::RecordingDialog;

class ValueBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::qtApp(); }
};

TEST_F(ValueBoxes, CaptionIsTheNameAndTheValueIsTheText) {
  RecordingDialog d(kSample);
  d.setItemText(103, "COM1");
  QAccessibleInterface *box = QAccessible::queryAccessibleInterface(d.item(103));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(QAccessible::Name), "Порт");
  EXPECT_EQ(box->text(QAccessible::Value), "COM1");
  EXPECT_EQ(box->role(), QAccessible::EditableText);
  EXPECT_TRUE(box->state().readOnly);
  QAccessibleTextInterface *text = box->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 4);
  EXPECT_EQ(text->text(0, 4), "COM1");
  EXPECT_EQ(text->text(1, 3), "OM");
  EXPECT_EQ(text->text(0, -1), "COM1") << "to the end";
  EXPECT_EQ(text->selectionCount(), 0);

  // As a read-only edit reads.
  QLineEdit edit(&d);
  edit.setReadOnly(true);
  edit.setAccessibleName("Порт");
  edit.setText("COM1");
  QAccessibleInterface *lineEdit = QAccessible::queryAccessibleInterface(&edit);
  EXPECT_EQ(lineEdit->role(), box->role());
  EXPECT_EQ(lineEdit->text(QAccessible::Name), box->text(QAccessible::Name));
  EXPECT_EQ(lineEdit->textInterface()->text(0, 4), text->text(0, 4));

  // A new value is read at once, and an empty box reads empty.
  d.setItemText(103, "COM12");
  EXPECT_EQ(text->text(0, text->characterCount()), "COM12");
  d.setItemText(103, "");
  EXPECT_EQ(text->characterCount(), 0);
  EXPECT_EQ(spoken(d.item(103)).name, "Порт");
  EXPECT_TRUE(testsupport::unreadableValues(d).empty());
}

TEST_F(ValueBoxes, CharactersSitWhereTheBoxShowsThem) {
  RecordingDialog d(kSample);
  d.show();
  d.setItemText(103, "12.50");
  QAccessibleTextInterface *text =
      QAccessible::queryAccessibleInterface(d.item(103))->textInterface();
  const QRect box(d.item(103)->mapToGlobal(QPoint()), d.item(103)->size());
  QRect previous;
  for (int i = 0; i < 5; ++i) {
    const QRect r = text->characterRect(i);
    EXPECT_TRUE(box.contains(r.center())) << i;
    if (i > 0) {
      EXPECT_GT(r.left(), previous.left()) << i;
    }
    EXPECT_EQ(text->offsetAtPoint(r.center()), i);
    previous = r;
  }
  EXPECT_TRUE(text->characterRect(5).isNull());
  EXPECT_EQ(text->offsetAtPoint(box.topLeft() - QPoint(5, 5)), -1);
}

TEST_F(ValueBoxes, WithoutACaptionTheValueIsTheName) {
  constexpr ui::ControlTemplate controls[] = {
      {ui::Kind::Static, 10, "", {10, 15, 80, 10}, ui::Sunken},
  };
  const ui::DialogTemplate t{1, "", {120, 40}, {"Arial", 10}, ui::NoDialogStyle, controls};
  ui::Dialog d(t);
  d.setItemText(10, "уровень в норме");
  EXPECT_EQ(spoken(d.item(10)).name, "уровень в норме");
  EXPECT_EQ(spoken(d.item(10)).text, "уровень в норме");
}

TEST_F(ValueBoxes, OtherControlsSpeakAsBefore) {
  RecordingDialog d(kSample);
  struct Case {
    int id;
    QAccessible::Role role;
    QString name;
  };
  for (const Case &c :
       {Case{100, QAccessible::StaticText, "Порт:"}, Case{104, QAccessible::CheckBox, "Флаг"},
        Case{113, QAccessible::Button, "Сброс"}}) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(d.item(c.id));
    ASSERT_NE(a, nullptr) << c.id;
    EXPECT_EQ(a->role(), c.role) << c.id;
    EXPECT_EQ(a->text(QAccessible::Name), c.name) << c.id;
    EXPECT_EQ(a->textInterface(), nullptr) << c.id;
  }
  EXPECT_EQ(spoken(d.item(101)).name, "Порт");  // the edit keeps its label's name
  EXPECT_EQ(spoken(d.item(101)).text, "7");
}

}  // namespace

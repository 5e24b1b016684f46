// The mouse wheel turns a combo box or a list only while it has the focus:
// a scroll that merely passes over one changes nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include "sample_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/qt_app.h"
#include "ui/custom_widget.h"

namespace {

using testsupport::wheelOver;
using uitest::RecordingDialog;

// A combo box of a folder's own, as the numeric controls are.
class OwnCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
};

// Ids 1 to 3 are the three combo boxes the tests turn: a drop-down list, an editable combo, and a
// Custom control built from the name "OwnCombo"; id 4 is the list and id 5 the button that keeps
// the focus.
constexpr ui::ControlTemplate kControls[] = {
    {ui::Kind::Static, ui::kNoId, "Режим:", {10, 10, 40, 8}},
    {ui::Kind::ComboList, 1, "", {55, 8, 60, 50}},
    {ui::Kind::Static, ui::kNoId, "Частота, Гц:", {10, 26, 40, 8}},
    {ui::Kind::ComboEdit, 2, "", {55, 24, 60, 50}},
    {ui::Kind::Custom, 3, "", {55, 40, 60, 50}, ui::NoStyle, "OwnCombo"},
    {ui::Kind::ListBox, 4, "", {10, 60, 60, 30}},
    {ui::Kind::PushButton, 5, "OK", {80, 70, 40, 14}},
};
constexpr ui::DialogTemplate kDialog{1, "Колесо", {130, 95}, {"Arial", 10}, ui::SysMenu, kControls};

class Wheel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::qtApp();
    // Registered once for the suite, before any test's dialog is built, so that the Custom control
    // named "OwnCombo" in the template can be made as an OwnCombo.
    ui::registerWidget("OwnCombo",
                       [](QWidget *parent) -> QWidget * { return new OwnCombo(parent); });
  }

  void SetUp() override {
    // Each combo starts on the middle item "160", so a wheel step either way would show as a
    // changed text.
    for (int id : {1, 2, 3}) {
      auto *combo = d_.control<QComboBox>(id);
      ASSERT_NE(combo, nullptr) << id;
      combo->addItems({"40", "160", "700"});
      combo->setCurrentIndex(1);
    }
    // Twelve rows give the list something to scroll through, so a changed scroll-bar value proves
    // the wheel moved it.
    list()->addItems({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    d_.show();
    d_.activateWindow();
    // The focus checks only mean something once the dialog is the active window, so the setup
    // waits for that.
    ASSERT_TRUE(testsupport::waitUntil([this] { return d_.isActiveWindow(); }));
    // The button holds the focus, so neither any combo nor the list has it when a test starts.
    d_.item(5)->setFocus();
  }

  QListWidget *list() { return d_.control<QListWidget>(4); }
  // 0 is the top of the list, where it stays unless the wheel scrolls it.
  int scrolled() { return list()->verticalScrollBar()->value(); }

  RecordingDialog d_{kDialog};
};

TEST_F(Wheel, OverAControlWithoutTheFocusChangesNothing) {
  for (int id : {1, 2, 3}) {
    auto *combo = d_.control<QComboBox>(id);
    // Wheeling both ways covers either direction the control could have taken.
    wheelOver(combo, -1);
    wheelOver(combo, 2);
    EXPECT_EQ(combo->currentText(), "160") << id;
  }
  wheelOver(list(), -3);
  EXPECT_EQ(scrolled(), 0);
  EXPECT_EQ(d_.focusWidget(), d_.item(5)) << "the wheel takes no focus either";
  EXPECT_TRUE(d_.commands.empty()) << "no row was picked";
}

TEST_F(Wheel, TheFocusedControlTakesIt) {
  for (int id : {1, 2, 3}) {
    auto *combo = d_.control<QComboBox>(id);
    combo->setFocus();
    // One step of -1 moves from index 1 ("160") to index 2 ("700").
    wheelOver(combo, -1);
    EXPECT_EQ(combo->currentText(), "700") << id;
  }
  list()->setFocus();
  wheelOver(list(), -3);
  EXPECT_GT(scrolled(), 0);
}

}  // namespace

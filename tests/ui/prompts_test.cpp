// The prompts interface: a test double answers and records; the filter conversion.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/support/qt_app.h"
#include "tests/support/scripted_prompts.h"
#include "ui/prompts.h"

#include <functional>

namespace {

// The scripted double answers first No, then OK from its empty queue. The null QString() among the
// file answers makes openFile cancel.
TEST(Prompts, AnInstalledDoubleAnswersAndRecords) {
  testsupport::qtApp();
  testsupport::ScriptedPrompts fake;
  fake.messageAnswers = {ui::kIdNo};
  fake.fileAnswers = {QStringLiteral("/tmp/a.cf"), QString()};
  {
    testsupport::PromptsScope scope(fake);
    EXPECT_EQ(ui::prompts().message(nullptr, "Удалить?", "", ui::MessageIcon::Question,
                                    ui::MessageButtons::YesNo),
              ui::kIdNo);
    // The one-argument messageBox uses the Warning icon and an OK button, as the record below
    // shows.
    EXPECT_EQ(ui::messageBox(nullptr, "Enter a number."), ui::kIdOk);  // no answer left: OK
    ui::FileDialogOptions o;
    o.defaultExtension = "cf";
    o.initialPath = "/data/1234/09122026_1405.cf";
    EXPECT_EQ(ui::prompts().saveFile(nullptr, o), QStringLiteral("/tmp/a.cf"));
    EXPECT_EQ(ui::prompts().openFile(nullptr, o), std::nullopt);
  }
  ASSERT_EQ(fake.messages.size(), 2u);
  EXPECT_EQ(fake.messages[0].buttons, ui::MessageButtons::YesNo);
  EXPECT_EQ(fake.messages[1].text, "Enter a number.");
  EXPECT_EQ(fake.messages[1].icon, ui::MessageIcon::Warning);
  EXPECT_EQ(fake.messages[1].buttons, ui::MessageButtons::Ok);
  ASSERT_EQ(fake.files.size(), 2u);
  EXPECT_TRUE(fake.files[0].save);
  EXPECT_FALSE(fake.files[1].save);
  EXPECT_EQ(fake.files[0].options.initialPath, "/data/1234/09122026_1405.cf");
  // Once the scope ends, ui::prompts() no longer returns the double.
  EXPECT_NE(&ui::prompts(), &fake) << "the scope restores the real prompts";
}

// A question whose Yes would lose something: No is the default, and Enter,
// Esc and the close box answer it; Yes must be chosen.
TEST(Prompts, NoIsTheDefaultWhereYesLosesSomething) {
  testsupport::qtApp();
  struct Case {
    const char *name;
    std::function<void(QMessageBox &)> act;
    int answer;
  };
  const Case cases[] = {
      {"Enter", [](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Return); }, ui::kIdNo},
      {"Esc", [](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Escape); }, ui::kIdNo},
      {"close box", [](QMessageBox &b) { b.close(); }, ui::kIdNo},
      {"Yes", [](QMessageBox &b) { b.button(QMessageBox::Yes)->click(); }, ui::kIdYes},
  };
  for (const Case &c : cases) {
    bool shown = false;
    // The timer fires inside the modal loop of message() below. A failed ASSERT inside the lambda
    // returns only from the lambda. If the box never appears, shown stays false and the check
    // after message() reports it.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(testsupport::waitUntil([] {
        return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
      }));
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      shown = true;
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)) << c.name;
      EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "Да");
      EXPECT_EQ(box->button(QMessageBox::No)->text(), "Нет");
      EXPECT_EQ(box->text(), "Выйти?");
      c.act(*box);
    });
    // Blocks until the case's action closes the box, then returns that case's answer.
    EXPECT_EQ(ui::prompts().message(nullptr, "Выйти?", "", ui::MessageIcon::Question,
                                    ui::MessageButtons::YesNoDefaultNo),
              c.answer)
        << c.name;
    EXPECT_TRUE(shown) << c.name;
  }
}

TEST(Prompts, FiltersBecomeQtFilters) {
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("файлы коэффициентов (*.cf)|*.cf|все файлы (*.*)|*.*||"),
       QStringLiteral("файлы коэффициентов (*.cf);;все файлы (*)")},
      {QStringLiteral("Images|*.png;*.bmp||"), QStringLiteral("Images (*.png *.bmp)")},
      {QStringLiteral(""), QStringLiteral("")},
      {QStringLiteral("Tables|*.bin"),
       QStringLiteral("Tables (*.bin)")},  // without the closing bars
  };
  for (const Case &c : cases)
    EXPECT_EQ(ui::toQtFilter(c.in), c.out) << c.in.toStdString();
}

}  // namespace

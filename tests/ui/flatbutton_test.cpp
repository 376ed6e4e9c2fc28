// The flat push button: its look in each state, its accelerator and its click.
#include "platform/ui/flatbutton.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "tests/support/qtprint.h"

namespace {

// A log shared by the edit box and the buttons, so that a test can check which of them acted
// first. SetUp empties it, because it outlives the single test.
std::vector<std::string> order;

// An edit box that, like a data-aware one, hands its text over when it loses the focus and
// may refuse it, keeping the focus.
class HandingEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  bool refuse = false;

 protected:
  // The text is logged before the refusal is looked at, so a refused try leaves an entry as well.
  // The box takes the focus back unless the whole window lost it, as then no other widget of the
  // window is asking for it.
  void focusOutEvent(QFocusEvent* e) override {
    order.push_back("handed " + text().toStdString());
    if (refuse && e->reason() != Qt::ActiveWindowFocusReason) {
      setFocus();
      return;
    }
    QLineEdit::focusOutEvent(e);
  }
};

// The edit box stays visible above two tab pages. Both pages have a button with Alt+T, and the
// second page also has one with Alt+L, so an accelerator can be tried against a button on the
// hidden page.
class FlatButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    order.clear();
    auto* layout = new QVBoxLayout(&window);
    edit = new HandingEdit(&window);
    edit->setObjectName("edit");
    layout->addWidget(edit);
    tabs = new QTabWidget(&window);
    layout->addWidget(tabs);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, "EXPENSES");
    tabs->addTab(page2, "INCOME");
    expenses = new ui::FlatButton(page1);
    expenses->setText("&Total");
    expenses->setGeometry(10, 10, 70, 23);
    income = new ui::FlatButton(page2);
    income->setText("&Total");
    income->setGeometry(10, 10, 70, 23);
    other = new ui::FlatButton(page2);
    other->setText("Tota&l");
    other->setGeometry(10, 40, 70, 23);
    for (auto* b : {expenses, income, other}) {
      // All three buttons share one object name, so the log says "focus button" or "focus edit"
      // without telling the buttons apart; their captions do that.
      b->setObjectName("button");
      // The pointer is captured by value, as the loop variable is gone when a click comes.
      QObject::connect(b, &QAbstractButton::clicked, [b] {
        order.push_back("clicked " + b->text().toStdString() + " with focus " +
                        (QApplication::focusWidget() != nullptr
                             ? QApplication::focusWidget()->objectName().toStdString()
                             : std::string("none")));
      });
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->setText("500");
  }

  // Counts the entries that begin with `prefix`, whatever their kind. "clicked" takes in all the
  // buttons, "clicked &Total" just those with that caption, and "handed" the edit box.
  int Clicks(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : order) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  QWidget window;
  HandingEdit* edit = nullptr;
  QTabWidget* tabs = nullptr;
  ui::FlatButton* expenses = nullptr;
  ui::FlatButton* income = nullptr;
  ui::FlatButton* other = nullptr;
};

// A handler that reads the record needs the edited text to be there already, so the entry of the
// edit box has to come before the click.
TEST_F(FlatButtonTest, MouseClickTakesTheFocusBeforeTheHandlerRuns) {
  tabs->setCurrentIndex(1);
  edit->setFocus();
  QTest::mouseClick(income, Qt::LeftButton);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "handed 500");
  EXPECT_EQ(order[1], "clicked &Total with focus button");
  EXPECT_TRUE(income->hasFocus());
}

// The refusing box pulls the focus back during the press, and the button must then give up its
// click.
TEST_F(FlatButtonTest, ClickDoesNothingWhenTheEditKeepsTheFocus) {
  tabs->setCurrentIndex(1);
  edit->setFocus();
  edit->refuse = true;
  QTest::mouseClick(income, Qt::LeftButton);
  EXPECT_EQ(Clicks("clicked"), 0);
  EXPECT_TRUE(edit->hasFocus());
}

// An accelerator, unlike the mouse, leaves the focus where it was, so the edit box hands nothing
// over.
TEST_F(FlatButtonTest, AltLetterClicksOnlyTheButtonOnThePageInFront) {
  tabs->setCurrentIndex(1);
  edit->setFocus();
  QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
  ASSERT_EQ(Clicks("clicked"), 1);
  EXPECT_EQ(order.back(), "clicked &Total with focus edit");  // focus stayed
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(Clicks("handed"), 0);

  QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(order.back(), "clicked Tota&l with focus edit");

  // Empties the log so that the counts below belong to the first page alone.
  order.clear();
  tabs->setCurrentIndex(0);
  edit->setFocus();
  QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(Clicks("clicked &Total"), 1);
  EXPECT_EQ(Clicks("clicked Tota&l"), 0);
  QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);  // its page is hidden
  EXPECT_EQ(Clicks("clicked Tota&l"), 0);
}

// The other button with Alt+T is on the hidden page, so no click at all may come.
TEST_F(FlatButtonTest, DisabledButtonIgnoresItsAccelerator) {
  tabs->setCurrentIndex(1);
  income->setEnabled(false);
  QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(Clicks("clicked"), 0);
}

TEST_F(FlatButtonTest, IsATabStopAndClicksOnSpaceAndEnter) {
  tabs->setCurrentIndex(1);
  EXPECT_EQ(income->focusPolicy(), Qt::StrongFocus);
  income->setFocus(Qt::TabFocusReason);
  QTest::keyClick(income, Qt::Key_Space);
  QTest::keyClick(income, Qt::Key_Return);
  // One click for each of the two keys.
  EXPECT_EQ(Clicks("clicked &Total"), 2);
}

TEST_F(FlatButtonTest, DrawsItsFaceOutlineAndDisabledCaptionColours) {
  tabs->setCurrentIndex(1);
  income->SetColor(QColor(200, 200, 200));
  income->SetInactiveColor(QColor(0, 0, 128));
  QImage enabled = income->grab().toImage();
  EXPECT_EQ(enabled.pixelColor(0, 0), QColor(0, 0, 128));      // outline
  EXPECT_EQ(enabled.pixelColor(5, 3), QColor(200, 200, 200));  // face
  income->setEnabled(false);
  const QImage disabled = income->grab().toImage();
  bool navyCaption = false;
  // Stays four pixels away from the edges, because the outline has the same navy colour and would
  // be found instead of the caption.
  for (int y = 4; y < disabled.height() - 4; ++y) {
    for (int x = 4; x < disabled.width() - 4; ++x) {
      if (disabled.pixelColor(x, y) == QColor(0, 0, 128)) navyCaption = true;
    }
  }
  EXPECT_TRUE(navyCaption);
}

}  // namespace

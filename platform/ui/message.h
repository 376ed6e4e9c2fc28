// Message boxes: every box the program shows (the error box, the grid's "Delete record?"
// question, the last-resort start-up box) goes through ShowMessage, so that tests can see
// and answer them without a window.
//
// Test hook: while a ScopedMessageRecorder lives, ShowMessage shows nothing; it records the
// box (icon, title, text, buttons) and returns the recorder's answer. Recorders nest; the
// newest one answers.
//
//   ui::ScopedMessageRecorder boxes(ui::MsgButton::Cancel);
//   QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
//   ASSERT_EQ(boxes.Count(), 1);
//   EXPECT_EQ(boxes.Last().text, "Delete record?");
//
// Beep: the refusal sound of the data-aware controls; while a recorder lives it is counted
// (Beeps()) instead of sounded.
//
// Unattended runs: with the environment variable FERN_UNATTENDED=1 no box is shown either
// (nobody is there to answer it) and the answer is Cancel when offered, else OK. The
// last-resort start-up handler writes its text to standard error in any case.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace ui {

enum class MsgIcon { None, Information, Warning, Error, Question };

enum class MsgButton : unsigned { None = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };
using MsgButtons = unsigned;  // an or-ed set of MsgButton values
constexpr MsgButtons operator|(MsgButton a, MsgButton b) {
  return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}

// Shows a modal box and returns the button that closed it (Cancel when it was closed without
// a button and Cancel was offered, else the first button). The box stays above `owner`, by
// default the window the user works in (while the program is not in front, the form last
// active).
MsgButton ShowMessage(MsgIcon icon, const QString& title, const QString& text,
                      MsgButtons buttons = static_cast<MsgButtons>(MsgButton::Ok),
                      QWidget* owner = nullptr);

// The window a modal box or dialog belongs to, so that it stays above it: the one the user
// works in, else the form last active, else the main form; null before any is shown.
QWidget* DialogOwner();

void Beep();

struct RecordedMessage {
  MsgIcon icon;
  QString title;
  QString text;
  MsgButtons buttons;
};

class ScopedMessageRecorder {
 public:
  explicit ScopedMessageRecorder(MsgButton answer = MsgButton::Ok);
  ~ScopedMessageRecorder();
  ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
  ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;

  void SetAnswer(MsgButton answer) { answer_ = answer; }
  const std::vector<RecordedMessage>& Messages() const { return messages_; }
  int Count() const { return static_cast<int>(messages_.size()); }
  const RecordedMessage& Last() const { return messages_.back(); }
  void Clear() { messages_.clear(); }
  int Beeps() const { return beeps_; }

 private:
  friend MsgButton ShowMessage(MsgIcon, const QString&, const QString&, MsgButtons, QWidget*);
  friend void Beep();
  MsgButton answer_;
  int beeps_ = 0;
  std::vector<RecordedMessage> messages_;
  ScopedMessageRecorder* outer_;
};

}  // namespace ui

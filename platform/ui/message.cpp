// Message boxes and the beep, the owner a box stays above, and the recorder tests install.
#include "platform/ui/message.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace ui {

namespace {

// A box request takes the first of three ways out: the installed recorder answers it, an
// unattended run or absent application object gets a computed answer, or a modal QMessageBox asks
// the user. Beep makes only the recorder check. This pointer is the state they share: the newest
// recorder, with older ones chained behind it through outer_.
ScopedMessageRecorder* recorder = nullptr;

// Only the exact text "1" counts, and the variable is read again at each call.
bool Unattended() {
  const char* v = std::getenv("FERN_UNATTENDED");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// The order of this list decides, not the order the caller or-ed them in: Yes|No (12) gives Yes. A
// set with none of the four bits gives Ok.
MsgButton FirstButton(MsgButtons buttons) {
  for (MsgButton b : {MsgButton::Ok, MsgButton::Cancel, MsgButton::Yes, MsgButton::No}) {
    if (buttons & static_cast<unsigned>(b)) return b;
  }
  return MsgButton::Ok;
}

// The answer of a box closed without a button, or with nobody there: the one that changes
// nothing.
MsgButton UnansweredButton(MsgButtons buttons) {
  return (buttons & static_cast<unsigned>(MsgButton::Cancel)) ? MsgButton::Cancel
                                                              : FirstButton(buttons);
}

}  // namespace

// A modal widget comes first, since it blocks the windows under it. Hidden forms are passed over.
QWidget* DialogOwner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  if (Form* f = App().LastActiveForm(); f != nullptr && f->isVisible()) return f;
  if (Form* f = App().MainForm(); f != nullptr && f->isVisible()) return f;
  return nullptr;
}

// outer_ takes the previous recorder before the body replaces it. The destructor puts it back, so
// nested recorders must end in reverse order of their creation.
ScopedMessageRecorder::ScopedMessageRecorder(MsgButton answer) : answer_(answer), outer_(recorder) {
  recorder = this;
}

ScopedMessageRecorder::~ScopedMessageRecorder() { recorder = outer_; }

void Beep() {
  if (recorder != nullptr) {
    ++recorder->beeps_;
    return;
  }
  QApplication::beep();
}

MsgButton ShowMessage(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons,
                      QWidget* owner) {
  if (buttons == 0) buttons = static_cast<MsgButtons>(MsgButton::Ok);
  // Tested before Unattended, so recorders also see boxes in unattended runs. An empty set has
  // already become Ok here and is recorded as 1.
  if (recorder != nullptr) {
    recorder->messages_.push_back({icon, title, text, buttons});
    return recorder->answer_;
  }
  if (Unattended() || qApp == nullptr) return UnansweredButton(buttons);

  QMessageBox box(owner != nullptr ? owner->window() : DialogOwner());
  box.setWindowTitle(title);
  box.setText(text);
  switch (icon) {
    case MsgIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MsgIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  struct Pair {
    MsgButton ours;
    QMessageBox::StandardButton qt;
  };
  const Pair pairs[] = {{MsgButton::Ok, QMessageBox::Ok},
                        {MsgButton::Cancel, QMessageBox::Cancel},
                        {MsgButton::Yes, QMessageBox::Yes},
                        {MsgButton::No, QMessageBox::No}};
  for (const Pair& p : pairs) {
    if (buttons & static_cast<unsigned>(p.ours)) box.addButton(p.qt);
  }
  // Ok|Cancel makes Ok the default button, while closing without a button answers Cancel.
  const MsgButton first = FirstButton(buttons);
  for (const Pair& p : pairs) {
    if (p.ours == first) box.setDefaultButton(p.qt);
  }
  const int result = box.exec();
  for (const Pair& p : pairs) {
    if (result == p.qt) return p.ours;
  }
  return UnansweredButton(buttons);
}

}  // namespace ui

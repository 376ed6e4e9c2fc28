// The self-sizing label: its size follows its caption, keeping the edge its alignment names.
#include "platform/ui/label.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace ui {

Label::Label(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setContentsMargins(0, 0, 0, 0);
  setIndent(0);
  setMargin(0);
}

void Label::SetCaption(const QString& caption) {
  setText(caption);
  AdjustToText();
}

void Label::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustToText();
}

void Label::AdjustToText() {
  if (!autoSize_) return;
  const QFontMetrics fm(font());
  const int w = fm.horizontalAdvance(text());
  // The text height of the design's font: 13 pixels for an 11-pixel font.
  const int px = font().pixelSize() > 0 ? font().pixelSize() : fm.height();
  const int h = std::max(fm.height(), qRound(px * 13.0 / 11.0));
  const QRect old = geometry();
  if (alignment() & Qt::AlignRight) {
    setGeometry(old.right() + 1 - w, old.top(), w, h);
  } else {
    setGeometry(old.left(), old.top(), w, h);
  }
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustToText();
}

}  // namespace ui

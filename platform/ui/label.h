// Label: a caption that sizes itself to its text. A left-aligned label keeps its left edge
// and grows to the right; a right-aligned one keeps its right edge and grows to the left.
// Set the text with SetCaption (QLabel::setText is not virtual and would not resize).
#pragma once

#include <QLabel>

namespace ui {

class Label : public QLabel {
  Q_OBJECT
  Q_PROPERTY(bool autoSize READ AutoSize WRITE SetAutoSize)

 public:
  explicit Label(QWidget* parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // Fits the label to its text (height: the font's text height), keeping the edge that
  // its alignment holds.
  void AdjustToText();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool autoSize_ = true;
};

}  // namespace ui

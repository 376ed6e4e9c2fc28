// The parts of a report template: bands, and the controls printed on them (labels, data
// texts, expression texts). Lengths are in tenths of a millimetre, as templates store them
// (inches times 254); a control's Left and Top are measured from its band's top left
// corner. Bands belong to their report and controls to their band (Qt parent ownership);
// both print in the order in which they were created.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/report/expression.h"

namespace db {
class Table;
}

namespace report {

class QuickRep;
class ReportControl;

enum BandType {
  rbTitle,       // once, on the first page, below the page header
  rbPageHeader,  // at the top of every page
  rbDetail,      // once for each row of the report's dataset
  rbSummary,     // once, after the last detail band
  rbChild        // right after its parent band, wherever that prints
};

class ReportBand : public QObject {
  Q_OBJECT

 public:
  ReportBand(QuickRep* report, BandType type, const QString& name = {});

  QuickRep* Report() const { return report_; }
  BandType Type() const { return type_; }
  qreal Height() const { return height_; }
  void SetHeight(qreal height) { height_ = height; }
  // Bands are filled with this colour (white).
  QColor Color() const { return color_; }
  void SetColor(const QColor& color) { color_ = color; }
  // For a child band, the band after which it prints; null for the others.
  ReportBand* ParentBand() const { return parentBand_; }

  std::vector<ReportControl*> Controls() const;

 protected:
  QPointer<ReportBand> parentBand_;

 private:
  QuickRep* report_;
  BandType type_;
  qreal height_ = 0;
  QColor color_ = Qt::white;
};

class ChildBand : public ReportBand {
  Q_OBJECT

 public:
  explicit ChildBand(QuickRep* report, const QString& name = {});
  void SetParentBand(ReportBand* parent) { parentBand_ = parent; }
};

class ReportControl : public QObject {
  Q_OBJECT

 public:
  explicit ReportControl(ReportBand* band, const QString& name = {});

  ReportBand* Band() const { return band_; }
  qreal Left() const { return left_; }
  qreal Top() const { return top_; }
  qreal Width() const { return width_; }
  qreal Height() const { return height_; }
  void SetLeft(qreal v) { left_ = v; }
  void SetTop(qreal v) { top_ = v; }
  void SetWidth(qreal v) { width_ = v; }
  void SetHeight(qreal v) { height_ = v; }
  // AutoSize: the width follows the printed text (up to the next control or the band's
  // edge). WordWrap: a text wider than the control breaks into lines within its height.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on) { autoSize_ = on; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on) { wordWrap_ = on; }
  // The text stands on this colour unless Transparent.
  QColor Color() const { return color_; }
  void SetColor(const QColor& color) { color_ = color; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) { transparent_ = on; }
  // Its own font, or the report's while ParentFont.
  bool ParentFont() const { return parentFont_; }
  QFont Font() const;
  QColor FontColor() const;
  void SetFont(const QFont& font, const QColor& color);

  // The text this control prints now (for a data text, from its table's current row).
  virtual QString PrintText() const = 0;

 private:
  ReportBand* band_;
  qreal left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool autoSize_ = true;
  bool wordWrap_ = true;
  QColor color_ = Qt::white;
  bool transparent_ = false;
  bool parentFont_ = true;
  QFont font_;
  QColor fontColor_;
};

class QRLabel : public ReportControl {
  Q_OBJECT

 public:
  using ReportControl::ReportControl;
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption) { caption_ = caption; }
  QString PrintText() const override { return caption_; }

 private:
  QString caption_;
};

// A column of a table's current row, as the column's kind displays it (money in the user's
// currency format, dates short, ...); nothing when the table lacks the column.
class QRDBText : public ReportControl {
  Q_OBJECT

 public:
  using ReportControl::ReportControl;
  db::Table* DataSet() const { return dataSet_; }
  void SetDataSet(db::Table* table) { dataSet_ = table; }
  const QString& DataField() const { return dataField_; }
  void SetDataField(const QString& field) { dataField_ = field; }
  QString PrintText() const override;

 private:
  db::Table* dataSet_ = nullptr;
  QString dataField_;
};

// The value of an expression (see report/expression.h) over the report form's tables.
class QRExpr : public ReportControl {
  Q_OBJECT

 public:
  using ReportControl::ReportControl;
  const QString& Expression() const { return text_; }
  void SetExpression(const QString& text) { text_ = text; }
  // Whether the sums start again after each time the control prints.
  bool ResetAfterPrint() const { return resetAfterPrint_; }
  void SetResetAfterPrint(bool on) { resetAfterPrint_ = on; }
  QString PrintText() const override { return expr_.Text(); }

  // A run's steps: bind the names and start the sums; add a detail row; after printing.
  void Prepare(const report::Expression::Binder& binder);
  bool HasSum() const { return expr_.HasSum(); }
  void Aggregate() { expr_.Aggregate(); }
  void Printed();

 private:
  QString text_;
  bool resetAfterPrint_ = false;
  report::Expression expr_;
  report::Expression::Binder binder_;
};

}  // namespace report

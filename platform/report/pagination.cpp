// Pagination: lays a report template out onto pages, one run at a time.
//
// A run binds every expression's names and starts its sums, moves the dataset to its first
// row, and prints bands from the top margin down:
//   - each page starts with the page header bands (on the first page only with the
//     FirstPageHeader option); the title bands follow once, on the first page;
//   - the detail bands print once per row of the dataset, in its order; just before they
//     print, every expression with a SUM adds that row; with no rows, PrintIfEmpty prints
//     the detail bands once (their data texts empty), otherwise the run gives no pages;
//   - the summary bands follow the last detail band;
//   - after any band, the child bands whose parent it is print, in their order;
//   - a band that does not fit above the bottom margin starts a new page; one that does not
//     fit even on a fresh page prints there, cut at the bottom margin.
// A control is drawn at its Left/Top within its band: its background (unless transparent),
// then its text as runs of one line each, as wide as the text. An AutoSize control is as
// wide as its text, but never reaches past the next control to its right on the band
// (keeping 1 mm free) or the band's right edge; a text wider than that wraps (WordWrap) into
// as many lines as the control's height holds, and the last line shown ends in an ellipsis
// when text is left over. Nothing is ever drawn outside its band.
// Text is measured at 254 dots per inch, one dot per tenth of a millimetre, with unhinted
// fonts, so that the layout holds at any output resolution.
#include "platform/report/pagination.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/report/bands.h"
#include "platform/report/quickrep.h"
#include "platform/ui/displaytext.h"

namespace report {
namespace {

ExprValue ColumnValue(const db::Field& field) {
  const db::Value v = field.AsValue();
  auto number = [&]() -> long double {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<long double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;
  };
  switch (field.Kind()) {
    case db::FieldKind::Integer:
      if (const auto* i = std::get_if<std::int64_t>(&v)) return ExprValue::Int(*i);
      if (db::IsNull(v)) return ExprValue::Int(0);
      return ExprValue::Float(number());
    case db::FieldKind::Float:
    case db::FieldKind::Money:
      return ExprValue::Float(number());
    case db::FieldKind::Logical:
      return ExprValue::Bool(number() != 0);
    case db::FieldKind::Date:
      return ExprValue::Str(ui::DisplayText(field, QLocale()));
    case db::FieldKind::Text:
      break;
  }
  if (const auto* s = std::get_if<std::string>(&v))
    return ExprValue::Str(QString::fromStdString(*s));
  return ExprValue::Str({});
}

Expression::ColumnReader Reader(db::Table* table, const QString& name) {
  if (!table) return {};
  db::Field* field = table->FindField(name.toStdString());
  if (!field) return {};
  return [field] { return ColumnValue(*field); };
}

// The font metrics at the layout's resolution, one per font.
class Measure {
 public:
  Measure() : device_(1, 1, QImage::Format_RGB32) {
    device_.setDotsPerMeterX(kUnitsPerMetre);
    device_.setDotsPerMeterY(kUnitsPerMetre);
  }
  const QFontMetricsF& For(const QFont& font) {
    const QString key = font.key();
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, QFontMetricsF(font, &device_)).first;
    return it->second;
  }

 private:
  QImage device_;
  std::map<QString, QFontMetricsF> cache_;
};

// What a cut text keeps free before the next control on its band, tenths of a millimetre.
constexpr qreal kColumnGap = 10.0;

struct Span {
  qsizetype start, length;
};

// A stored text as one line can show it: line breaks, tabs and other control characters
// become blanks, and beyond kMaxShown characters (more than any band can hold) it is cut,
// so that a huge field costs no more than a long one.
constexpr qsizetype kMaxShown = 4096;

bool Unprintable(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return u < 0x20 || u == 0x7f;  // ASCII's controls, without the table
  return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

QString Printable(QString text) {
  if (text.size() > kMaxShown) text.truncate(kMaxShown);
  // Most texts have nothing to change: they are not copied.
  if (std::none_of(text.cbegin(), text.cend(), Unprintable)) return text;
  for (QChar& c : text)
    if (Unprintable(c)) c = QLatin1Char(' ');
  return text;
}

// Greedy line breaking at blanks; a word wider than the line is broken between characters.
std::vector<Span> WrapLines(const QString& text, qreal width, const QFontMetricsF& fm,
                            std::size_t maxLines) {
  std::vector<Span> lines;
  const qsizetype n = text.size();
  qsizetype pos = 0;
  while (pos < n && lines.size() <= maxLines) {
    while (pos < n && text[pos] == QLatin1Char(' ')) ++pos;
    if (pos >= n) break;
    qsizetype end = pos, lastFit = -1;
    while (end < n) {
      qsizetype next = end;
      while (next < n && text[next] != QLatin1Char(' ')) ++next;
      if (fm.horizontalAdvance(text.mid(pos, next - pos)) > width) break;
      lastFit = next;
      end = next;
      while (end < n && text[end] == QLatin1Char(' ')) ++end;
      if (next == n) break;
    }
    if (lastFit < 0) {  // the first word alone is too wide: as many characters as fit
      lastFit = pos + 1;
      while (lastFit < n && fm.horizontalAdvance(text.mid(pos, lastFit + 1 - pos)) <= width)
        ++lastFit;
      end = lastFit;
    }
    lines.push_back({pos, lastFit - pos});
    pos = end;
  }
  return lines;
}

// A data text's column, found once for the run, and the last value it showed: a date or a
// flag is much the same on every row, and making its text through the locale is not cheap.
class DataText {
 public:
  explicit DataText(const QRDBText& control) {
    db::Table* table = control.DataSet();
    if (table && table->Active()) field_ = table->FindField(control.DataField().toStdString());
  }
  QString Text(const QLocale& locale) {
    if (!field_) return {};
    db::Value value = field_->AsValue();
    if (!shown_ || value != last_) {
      text_ = ui::DisplayText(field_->Kind(), value, locale);
      last_ = std::move(value);
      shown_ = true;
    }
    return text_;
  }

 private:
  const db::Field* field_ = nullptr;
  bool shown_ = false;
  db::Value last_;
  QString text_;
};

class Production {
 public:
  Production(const QuickRep& report, const std::function<bool(int)>& perRow, const PageSink& sink,
             bool keepShaped)
      : report_(report), perRow_(perRow), sink_(sink), keepShaped_(keepShaped) {
    const PageSettings& page = report.Page();
    const bool landscape = page.orientation == QPageLayout::Landscape;
    paper_ = landscape ? QSizeF(page.length, page.width) : QSizeF(page.width, page.length);
    top_ = page.topMargin;
    bottom_ = paper_.height() - page.bottomMargin;
    left_ = page.leftMargin;
    bandWidth_ = std::max<qreal>(0, paper_.width() - page.leftMargin - page.rightMargin);
    for (ReportBand* band : report.Bands()) {
      // What a band holds and how its controls measure is fixed for the run.
      std::vector<ReportControl*>& controls = controls_[band];
      controls = band->Controls();
      for (ReportControl* control : controls) {
        const QFont font = control->Font();
        fonts_.emplace(control, std::pair(font, &measure_.For(font)));
      }
      if (band->Type() != rbChild)
        bands_[band->Type()].push_back(band);
      else if (band->ParentBand())
        children_[band->ParentBand()].push_back(band);
      else
        continue;  // a child band without a parent never prints
      for (ReportControl* control : controls)
        if (auto* expr = qobject_cast<QRExpr*>(control)) exprs_.push_back(expr);
    }
  }

  // False when the run was stopped.
  bool Run() {
    const Expression::Binder binder =
        TableBinder(report_.FormTables().empty() ? std::vector<db::Table*>{report_.DataSet()}
                                                 : report_.FormTables());
    for (QRExpr* expr : exprs_) expr->Prepare(binder);
    std::vector<QRExpr*> summing;
    for (QRExpr* expr : exprs_)
      if (expr->HasSum()) summing.push_back(expr);

    db::Table* table = report_.DataSet();
    bool rows = false;
    if (table && table->Active()) {
      table->First();
      rows = !table->Eof();
    }
    if (!rows && !report_.PrintIfEmpty()) return true;

    for (const auto& [band, controls] : controls_)
      for (ReportControl* control : controls)
        if (auto* text = qobject_cast<QRDBText*>(control)) dataTexts_.emplace(control, *text);

    StartPage();
    for (ReportBand* band : bands_[rbTitle]) PrintBand(band);
    if (rows) {
      int count = 0;
      while (!table->Eof()) {
        for (QRExpr* expr : summing) expr->Aggregate();
        for (ReportBand* band : bands_[rbDetail]) PrintBand(band);
        if (stopped_ || (perRow_ && !perRow_(++count))) return false;
        table->Next();
      }
    } else {
      for (ReportBand* band : bands_[rbDetail]) PrintBand(band);
    }
    for (ReportBand* band : bands_[rbSummary]) PrintBand(band);
    HandOver();
    return !stopped_;
  }

 private:
  // A page is finished once the next one starts: nothing on it changes after that.
  void HandOver() {
    if (!stopped_ && !sink_(std::move(page_))) stopped_ = true;
    // The next page keeps this one's room for its items, where the sink left it.
    page_.size = paper_;
    page_.items.clear();
  }

  void StartPage() {
    if (pages_ > 0) HandOver();
    ++pages_;
    page_.size = paper_;
    page_.items.clear();
    y_ = top_;
    bandsOnPage_ = 0;
    if (pages_ > 1 || (report_.Options() & FirstPageHeader))
      for (ReportBand* band : bands_[rbPageHeader]) PlaceBand(band);
  }

  // Prints a band where the page has room for it, then its child bands.
  void PrintBand(ReportBand* band) {
    if (y_ + band->Height() > bottom_ + 0.01 && bandsOnPage_ > 0) StartPage();
    PlaceBand(band);
    ++bandsOnPage_;
  }

  // Draws a band at the current position, cut at the bottom margin, then its children.
  void PlaceBand(ReportBand* band) {
    const QRectF rect(left_, y_, bandWidth_,
                      std::max<qreal>(0, std::min(band->Height(), bottom_ - y_)));
    y_ += band->Height();
    if (rect.height() > 0) {
      bandColor_ = band->Color();
      // A band lies below everything drawn on its page so far, on bare paper: a printed page
      // leaves out a white fill there.
      if (!keepShaped_ || bandColor_ != QColor(Qt::white))
        page_.items.push_back({DrawItem::Kind::FillRect, rect, bandColor_, {}, {}, {}});
      bandItems_ = page_.items.size();
      const std::vector<ReportControl*>& controls = controls_[band];
      for (ReportControl* control : controls) DrawControl(*control, controls, rect);
    }
    const auto kids = children_.find(band);
    if (kids != children_.end())
      for (ReportBand* child : kids->second) PrintBand(child);
  }

  void DrawControl(ReportControl& control, const std::vector<ReportControl*>& siblings,
                   const QRectF& band) {
    const auto data = dataTexts_.find(&control);
    const QString text =
        Printable(data != dataTexts_.end() ? data->second.Text(locale_) : control.PrintText());
    if (auto* expr = qobject_cast<QRExpr*>(&control)) expr->Printed();
    const auto& [font, metrics] = fonts_.at(&control);
    const QFontMetricsF& fm = *metrics;
    const qreal x = band.left() + control.Left();
    const qreal y = band.top() + control.Top();
    qreal right = band.right();
    if (control.AutoSize()) {
      for (const ReportControl* other : siblings) {
        const bool overlaps = other->Top() < control.Top() + control.Height() &&
                              control.Top() < other->Top() + other->Height();
        if (other != &control && overlaps && other->Left() > control.Left())
          right = std::min(right, band.left() + other->Left() - kColumnGap);
      }
    }
    // A page that is printed as it comes keeps its runs shaped: each text is shaped once.
    ShapedText shaped;
    if (keepShaped_)
      shaped = Shaped(control, text, font);
    else if (!text.isEmpty())
      shaped.width = Width(control, text, fm);
    const qreal textWidth = shaped.width;
    const qreal width = std::min(control.AutoSize() ? textWidth : control.Width(), right - x);
    const QRectF box = QRectF(x, y, width, control.Height()).intersected(band);
    if (box.isEmpty()) return;
    if (!control.Transparent() && !Repaints(box, control.Color()))
      page_.items.push_back({DrawItem::Kind::FillRect, box, control.Color(), {}, {}, {}});
    if (text.isEmpty()) return;

    const qreal lineHeight = fm.lineSpacing();
    const std::size_t maxLines = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::floor((box.height() + 0.01) / lineHeight)));
    std::vector<QString> lines;
    if (textWidth <= width + 0.01) {
      lines.push_back(text);
    } else if (control.WordWrap()) {
      const std::vector<Span> spans = WrapLines(text, width, fm, maxLines);
      for (std::size_t i = 0; i < spans.size() && i < maxLines; ++i)
        lines.push_back(text.mid(spans[i].start, spans[i].length));
      if (spans.size() > maxLines)  // text left over: the last line shows that it goes on
        lines.back() = fm.elidedText(text.mid(spans[maxLines - 1].start), Qt::ElideRight, width);
    } else {
      lines.push_back(fm.elidedText(text, Qt::ElideRight, width));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const qreal top = y + static_cast<qreal>(i) * lineHeight;
      const bool whole = lines.size() == 1 && lines[i] == text;
      ShapedText lineShaped;
      if (whole)
        lineShaped = std::move(shaped);
      else if (keepShaped_)
        lineShaped = ShapeText(lines[i], font);
      else
        lineShaped.width = fm.horizontalAdvance(lines[i]);
      const QRectF line =
          QRectF(x, top, std::min(width, lineShaped.width), lineHeight).intersected(band);
      if (line.isEmpty() || lines[i].isEmpty()) continue;
      page_.items.push_back({DrawItem::Kind::Text, line, control.FontColor(), font, lines[i],
                             std::move(lineShaped.glyphs)});
    }
  }

  // Whether filling `box` (within the current band) would only paint it again in the band's
  // own opaque colour, nothing of the band's being drawn there yet. A printed page leaves
  // such fills out: each costs the output a command. The pages held for the preview and
  // saved to a report file keep every fill.
  bool Repaints(const QRectF& box, const QColor& color) const {
    if (!keepShaped_ || color != bandColor_ || bandColor_.alpha() != 255) return false;
    for (std::size_t i = bandItems_; i < page_.items.size(); ++i)
      if (page_.items[i].rect.intersects(box)) return false;
    return true;
  }

  // A control's texts shaped, kept for the texts that come again (a flag, a date, a label
  // on every page); a handful per control, dropped when they grow many. A control whose
  // texts did not come again among its last ones (a name, an amount) keeps none of the
  // next several times as many, then tries again.
  struct KnownTexts {
    QHash<QString, ShapedText> texts;
    qsizetype hits = 0, skipped = 0;
  };
  ShapedText Shaped(const ReportControl& control, const QString& text, const QFont& font) {
    KnownTexts& known = shaped_[&control];
    if (known.skipped > 0) {
      --known.skipped;
      return ShapeText(text, font);
    }
    if (const auto it = known.texts.constFind(text); it != known.texts.cend()) {
      ++known.hits;
      return *it;
    }
    if (known.texts.size() >= kShapedKept) {
      if (known.hits == 0) known.skipped = 8 * kShapedKept;
      known.texts.clear();
      known.hits = 0;
      if (known.skipped > 0) return ShapeText(text, font);
    }
    return *known.texts.insert(text, ShapeText(text, font));
  }
  static constexpr qsizetype kShapedKept = 256;

  // The same for a page held for the preview, which keeps only the widths.
  qreal Width(const ReportControl& control, const QString& text, const QFontMetricsF& fm) {
    QHash<QString, qreal>& known = widths_[&control];
    if (const auto it = known.constFind(text); it != known.cend()) return *it;
    if (known.size() >= kShapedKept) known.clear();
    return *known.insert(text, fm.horizontalAdvance(text));
  }

  const QuickRep& report_;
  const std::function<bool(int)>& perRow_;
  const PageSink& sink_;
  const bool keepShaped_;
  Measure measure_;
  QSizeF paper_;
  qreal top_ = 0, bottom_ = 0, left_ = 0, bandWidth_ = 0;
  std::map<int, std::vector<ReportBand*>> bands_;
  std::map<const ReportBand*, std::vector<ReportBand*>> children_;
  std::vector<QRExpr*> exprs_;
  std::map<const ReportBand*, std::vector<ReportControl*>> controls_;
  std::map<const ReportControl*, std::pair<QFont, const QFontMetricsF*>> fonts_;
  std::map<const ReportControl*, KnownTexts> shaped_;
  std::map<const ReportControl*, QHash<QString, qreal>> widths_;
  std::map<const ReportControl*, DataText> dataTexts_;
  const QLocale locale_;
  ReportPage page_;
  std::size_t bandItems_ = 0;  // where the current band's controls start among the items
  QColor bandColor_;
  int pages_ = 0;
  bool stopped_ = false;
  qreal y_ = 0;
  int bandsOnPage_ = 0;
};

}  // namespace

Expression::Binder TableBinder(const std::vector<db::Table*>& tables) {
  return [tables](const QString& prefix, const QString& name) -> Expression::ColumnReader {
    if (!prefix.isEmpty()) {
      for (db::Table* table : tables)
        if (table &&
            QString::fromStdString(table->Name()).compare(prefix, Qt::CaseInsensitive) == 0)
          return Reader(table, name);
      return {};
    }
    for (db::Table* table : tables)
      if (auto reader = Reader(table, name)) return reader;
    return {};
  };
}

ReportDocument ProduceReport(const QuickRep& report, const std::function<bool(int)>& perRow) {
  ReportDocument doc;
  const PageSink keep = [&doc](ReportPage&& page) {
    doc.pages.push_back(std::move(page));
    return true;
  };
  if (!Production(report, perRow, keep, false).Run()) return {};
  return doc;
}

bool ProducePages(const QuickRep& report, const std::function<bool(int)>& perRow,
                  const PageSink& sink) {
  return Production(report, perRow, sink, true).Run();
}

}  // namespace report

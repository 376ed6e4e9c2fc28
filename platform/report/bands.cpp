// The bands and controls of a report template: which controls a band holds, the font a
// control takes from its report, and the texts of data and expression controls.
#include "platform/report/bands.h"

#include <QLocale>

#include "platform/db/table.h"
#include "platform/report/quickrep.h"
#include "platform/ui/displaytext.h"

namespace report {

ReportBand::ReportBand(QuickRep* report, BandType type, const QString& name)
    : QObject(report), report_(report), type_(type) {
  setObjectName(name);
}

std::vector<ReportControl*> ReportBand::Controls() const {
  std::vector<ReportControl*> controls;
  // Qt keeps children in the order they were added, which gives the print order; children that are
  // not controls are passed over.
  for (QObject* child : children())
    if (auto* control = qobject_cast<ReportControl*>(child)) controls.push_back(control);
  return controls;
}

ChildBand::ChildBand(QuickRep* report, const QString& name) : ReportBand(report, rbChild, name) {}

ReportControl::ReportControl(ReportBand* band, const QString& name) : QObject(band), band_(band) {
  setObjectName(name);
}

QFont ReportControl::Font() const {
  if (parentFont_ && band_ && band_->Report()) return band_->Report()->Font();
  return font_;
}

QColor ReportControl::FontColor() const {
  if (parentFont_ && band_ && band_->Report()) return band_->Report()->FontColor();
  return fontColor_;
}

// Font and colour switch together: from here on neither follows the report, and nothing in the
// class turns that back.
void ReportControl::SetFont(const QFont& font, const QColor& color) {
  font_ = font;
  fontColor_ = color;
  parentFont_ = false;
}

QString QRDBText::PrintText() const {
  if (!dataSet_ || !dataSet_->Active()) return {};
  const db::Field* field = dataSet_->FindField(dataField_.toStdString());
  if (!field) return {};
  return ui::DisplayText(*field, QLocale());
}

void QRExpr::Prepare(const report::Expression::Binder& binder) {
  // Kept because Printed has to bind the names again without being handed a binder.
  binder_ = binder;
  expr_.Prepare(text_, binder_);
}

void QRExpr::Printed() {
  // Preparing again builds a new tree whose sums have no rows yet, and clears an error left by
  // Aggregate. Without sums there is nothing to restart.
  if (resetAfterPrint_ && expr_.HasSum()) expr_.Prepare(text_, binder_);
}

}  // namespace report

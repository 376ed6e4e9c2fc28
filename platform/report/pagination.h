// The production of a report's pages from its template; see pagination.cpp.
#pragma once

#include <functional>

#include "platform/report/document.h"
#include "platform/report/expression.h"

namespace db {
class Table;
}

namespace report {

class QuickRep;

// One run over `report`: binds the expressions, reads the dataset from its first row and
// lays the bands out onto pages. `perRow(rows)` runs after each detail row; when it returns
// false the run stops and gives no pages.
ReportDocument ProduceReport(const QuickRep& report, const std::function<bool(int rows)>& perRow);

// Each finished page, handed over as soon as the next one starts (the last one at the end
// of the run); returning false stops the run.
using PageSink = std::function<bool(ReportPage&& page)>;

// The same run, but each page goes to `sink` as soon as it is finished and none is kept; the
// pages' text runs come shaped (DrawItem::glyphs). Returns false when the run was stopped,
// by `perRow` or by `sink`.
bool ProducePages(const QuickRep& report, const std::function<bool(int rows)>& perRow,
                  const PageSink& sink);

// How an expression name finds its column among `tables` (see QuickRep::FormTables).
Expression::Binder TableBinder(const std::vector<db::Table*>& tables);

}  // namespace report

// The screen's cursor table: standard shapes by their negative numbers, the program's own
// cursors by positive ones.
#include "platform/ui/cursors.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <map>
#include <vector>

namespace ui {
namespace {

// The map is built on the first call, so RegisterCursorResource works from another unit's static
// initialiser whatever order the units start in.
std::map<int, QCursor (*)()>& Resources() {
  static std::map<int, QCursor (*)()> resources;
  return resources;
}

// True while DropProgramCursors is queued, so repeated SetCursor calls queue it once; the routine
// clears it so that a later application object can queue it again.
bool g_dropAtExit = false;

void DropProgramCursors() {
  // Drawn cursors hold pixmaps, which must go while the application object still exists; the
  // next application object starts with the standard entries again.
  ScreenCursors() = CursorTable();
  g_dropAtExit = false;
}

}  // namespace

CursorTable::CursorTable() {
  const std::pair<TCursor, Qt::CursorShape> standard[] = {
      {crDefault, Qt::ArrowCursor},
      {crArrow, Qt::ArrowCursor},
      {crCross, Qt::CrossCursor},
      {crIBeam, Qt::IBeamCursor},
      {crSizeNESW, Qt::SizeBDiagCursor},
      {crSizeNS, Qt::SizeVerCursor},
      {crSizeNWSE, Qt::SizeFDiagCursor},
      {crSizeWE, Qt::SizeHorCursor},
      {crHourGlass, Qt::WaitCursor},
      {crNo, Qt::ForbiddenCursor},
      {crHandPoint, Qt::PointingHandCursor},
  };
  // Fills entries_ directly: SetCursor calls ScreenCursors(), which would re-enter the static
  // table's construction.
  for (const auto& [index, shape] : standard) entries_.push_back({index, QCursor(shape)});
}

QCursor CursorTable::Cursor(TCursor index) const {
  for (const Entry& e : entries_)
    if (e.index == index) return e.cursor;
  return QCursor(Qt::ArrowCursor);
}

bool CursorTable::Has(TCursor index) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [index](const Entry& e) { return e.index == index; });
}

void CursorTable::SetCursor(TCursor index, std::optional<QCursor> cursor) {
  // Erasing first keeps at most one entry per index, so the first match in Cursor is the only one.
  std::erase_if(entries_, [index](const Entry& e) { return e.index == index; });
  if (!cursor) return;
  entries_.push_back({index, *cursor});
  // Only the shared table is reset at exit; any other CursorTable keeps its cursors until its
  // owner destroys it.
  if (!g_dropAtExit && QCoreApplication::instance() && this == &ScreenCursors()) {
    qAddPostRoutine(DropProgramCursors);
    g_dropAtExit = true;
  }
}

CursorTable& ScreenCursors() {
  static CursorTable table;
  return table;
}

void ApplyCursor(QWidget& widget, TCursor index) {
  // Unsetting lets the widget inherit its parent's cursor, which an explicit arrow would override.
  // An entry set under crDefault is therefore not consulted here.
  if (index == crDefault)
    widget.unsetCursor();
  else
    widget.setCursor(ScreenCursors().Cursor(index));
}

std::optional<QCursor> LoadCursor(int resource) {
  const auto it = Resources().find(resource);
  if (it == Resources().end()) return std::nullopt;
  return it->second();
}

// Registering a number again replaces its earlier function.
bool RegisterCursorResource(int resource, QCursor (*make)()) {
  Resources()[resource] = make;
  return true;
}

}  // namespace ui

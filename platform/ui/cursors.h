// The screen's cursor table: cursor numbers as controls store them, mapped to the cursors
// shown. Negative numbers are the standard shapes, 0 (crDefault) the default cursor; a program
// registers its own cursors under positive numbers, usually from its cursor resources
// (LoadCursor). A number without an entry shows the default cursor. UI thread only.
#pragma once

#include <QCursor>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

using TCursor = int;

constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;

class CursorTable {
 public:
  CursorTable();
  // The cursor registered under `index`, else the default cursor.
  QCursor Cursor(TCursor index) const;
  bool Has(TCursor index) const;
  // Drops the entry at `index`, then registers `cursor` there when there is one.
  void SetCursor(TCursor index, std::optional<QCursor> cursor);

 private:
  struct Entry {
    TCursor index;
    QCursor cursor;
  };
  std::vector<Entry> entries_;
};

// The one table of the screen.
CursorTable& ScreenCursors();

// Shows the cursor numbered `index` over `widget`: the table's cursor, or for crDefault the
// window's ordinary cursor.
void ApplyCursor(QWidget& widget, TCursor index);

// The program's own cursor resource numbered `resource`, made afresh; none when the program
// has no such resource.
std::optional<QCursor> LoadCursor(int resource);

// Declares a cursor resource of the program; `make` draws it (a QGuiApplication must exist
// when it runs). Returns true so a unit can declare its resources in a static initialiser.
bool RegisterCursorResource(int resource, QCursor (*make)());

}  // namespace ui

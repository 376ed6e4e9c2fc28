// Fonts of the report: the faces the templates name ("Arial") mapped to the system's own,
// and the colour that text takes on paper.
#pragma once

#include <QColor>
#include <QFont>

namespace report {

// Registers substitutes for the face names used in report templates, unless the
// application has registered its own.
void EnsureFontSubstitutes();

// A report font: laid out without hinting, so that it measures the same at every
// resolution (the preview's and the printer's) and text lands where it was laid out.
QFont ReportFont(const QString& family, qreal points);

// The window-text colour of the templates. Paper is white whatever the desktop's theme, so
// this is black rather than the theme's text colour (which is light on a dark theme).
inline QColor WindowTextColor() { return QColor(Qt::black); }

}  // namespace report

// The report's fonts: the template faces mapped to installed ones with the same metrics.
#include "platform/report/fonts.h"

#include <QStringList>

namespace report {

void EnsureFontSubstitutes() {
  // Liberation Sans has Arial's metrics, so the layout matches the template's widths.
  static const QStringList arial = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
  if (QFont::substitutes(QStringLiteral("Arial")).isEmpty())
    QFont::insertSubstitutions(QStringLiteral("Arial"), arial);
}

QFont ReportFont(const QString& family, qreal points) {
  EnsureFontSubstitutes();
  QFont font(family);
  font.setPointSizeF(points);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace report

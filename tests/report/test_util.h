// Helpers shared by the report tests: made-up pages, PDF text, message boxes.
#pragma once

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <ostream>

#include "platform/report/document.h"
#include "platform/report/fonts.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace report::test {

// `pages` pages, each with a white band and the line "Page <n> line <k>" `lines` times.
inline ReportDocument MakeDocument(int pages, int lines = 3) {
  ReportDocument doc;
  for (int p = 1; p <= pages; ++p) {
    ReportPage page{QSizeF(2159, 2794), {}};
    page.items.push_back(
        {DrawItem::Kind::FillRect, QRectF(127, 127, 1905, 106), Qt::white, {}, {}});
    for (int k = 1; k <= lines; ++k)
      page.items.push_back({DrawItem::Kind::Text, QRectF(296, 127 + 85 * k, 1000, 41), Qt::black,
                            ReportFont(QStringLiteral("Arial"), 10),
                            QStringLiteral("Page %1 line %2").arg(p).arg(k)});
    doc.pages.push_back(std::move(page));
  }
  return doc;
}

// The text of a PDF as `pdftotext -layout` lays it out; empty when it cannot be read.
inline QString PdfText(const QString& path, int firstPage = 0, int lastPage = 0) {
  QStringList args{QStringLiteral("-layout")};
  if (firstPage > 0) args << QStringLiteral("-f") << QString::number(firstPage);
  if (lastPage > 0) args << QStringLiteral("-l") << QString::number(lastPage);
  args << path << QStringLiteral("-");
  QProcess p;
  p.start(QStringLiteral("pdftotext"), args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Page `page` of a PDF as `pdftoppm` draws it at 150 dots per inch; null when it cannot.
inline QImage PdfPageImage(const QString& path, int page, const QString& scratchDir) {
  const QString prefix = scratchDir + QStringLiteral("/page");
  QProcess p;
  p.start(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QString::number(page),
           QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
           QStringLiteral("-singlefile"), path, prefix});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  QImage image(prefix + QStringLiteral(".png"));
  QFile::remove(prefix + QStringLiteral(".png"));
  return image.convertToFormat(QImage::Format_RGB32);
}

inline int PdfPageCount(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

}  // namespace report::test

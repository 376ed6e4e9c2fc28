// A field's value as the user sees and types it, in the user's regional settings.
#include "platform/ui/displaytext.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "platform/core/numtext.h"
#include "platform/db/field.h"

namespace ui {

namespace {

// Callers swap and compare a single character, so a locale whose separator is not exactly one
// character long falls back to '.'.
QChar DecimalPoint(const QLocale& locale) {
  const QString sep = locale.decimalPoint();
  return sep.size() == 1 ? sep.at(0) : QLatin1Char('.');
}

}  // namespace

// Besides the separator handling in this file, the grid uses this answer for right alignment and
// for the "###" mark, so adding a kind here changes all of them.
bool IsNumeric(db::FieldKind kind) {
  return kind == db::FieldKind::Integer || kind == db::FieldKind::Float ||
         kind == db::FieldKind::Money;
}

// A string value is settled first, and whatever is left is read as a number. A value that is
// neither null, a string nor a 64-bit integer must hold a double, or std::get throws.
QString DisplayText(db::FieldKind kind, const db::Value& value, const QLocale& locale) {
  if (db::IsNull(value)) return {};
  using db::FieldKind;
  if (const auto* s = std::get_if<std::string>(&value)) {
    if (kind == FieldKind::Date) {
      // Dates are held as ISO text. One that does not parse is shown as stored, so the user still
      // sees what is there.
      const QDate date = QDate::fromString(QString::fromStdString(*s), Qt::ISODate);
      if (date.isValid()) return locale.toString(date, QLocale::ShortFormat);
    }
    return QString::fromStdString(*s);
  }
  // A double holds whole numbers exactly only up to 2^53, which is why the Integer case below goes
  // back to the value itself.
  const double number = std::holds_alternative<std::int64_t>(value)
                            ? static_cast<double>(std::get<std::int64_t>(value))
                            : std::get<double>(value);
  switch (kind) {
    case FieldKind::Logical:
      return number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Money: {
      // Some locales give negative amounts in the accounting form "($1,180.40)"; the program
      // shows a minus sign everywhere, so a form without the locale's minus sign gets one
      // before the amount's own text.
      const QString text = locale.toCurrencyString(number);
      // With -1180.4, a locale that gives "($1,180.40)" has no minus sign in the text, so the
      // result is "-" followed by the text of 1180.4, "-$1,180.40". The zero test keeps a negative
      // zero, whose sign bit is set, from getting a sign.
      if (!std::signbit(number) || number == 0 || text.contains(locale.negativeSign())) return text;
      return locale.negativeSign() + locale.toCurrencyString(-number);
    }
    case FieldKind::Integer:
      // Printed without thousands separators. An Integer field whose value is held as a double
      // leaves the switch and takes the general number form.
      if (const auto* i = std::get_if<std::int64_t>(&value)) return QString::number(*i);
      break;
    default:
      break;
  }
  return QString::fromStdString(core::GeneralNumberText(number, DecimalPoint(locale).toLatin1()));
}

QString DisplayText(const db::Field& field, const QLocale& locale) {
  return DisplayText(field.Kind(), field.AsValue(), locale);
}

}  // namespace ui

namespace ui {

namespace {

// The short date format with the year in full, so that an edited date keeps its century.
QString EditDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // "M/d/yy" becomes "M/d/yyyy". The test is needed because replace changes each "yy" it finds, so
  // a format that already has "yyyy" would end up with eight letters.
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), "yyyy");
  return format;
}

}  // namespace

QString EditText(const db::Field& field, const QLocale& locale) {
  const db::Value value = field.AsValue();
  if (db::IsNull(value)) return {};
  const QChar sep = DecimalPoint(locale);
  switch (field.Kind()) {
    case db::FieldKind::Money: {
      QString text = QString::number(field.AsFloat(), 'f', 2);
      // QString::number writes '.' in every locale and no thousands separator, so 1180.4 becomes
      // "1180,40" where the comma is the separator.
      return text.replace(QLatin1Char('.'), sep);
    }
    case db::FieldKind::Float:
      return QString::fromStdString(
          core::GeneralNumberText(field.AsFloat(), static_cast<char>(sep.toLatin1())));
    case db::FieldKind::Date: {
      const QDate date = QDate::fromString(QString::fromStdString(field.AsString()), Qt::ISODate);
      if (date.isValid()) return locale.toString(date, EditDateFormat(locale));
      return QString::fromStdString(field.AsString());
    }
    default:
      return QString::fromStdString(field.AsString());
  }
}

// The way back from EditText: what that function writes for a number or a valid date must be
// readable here, so a change to either format has to be made in both.
std::string FieldTextFromEdit(db::FieldKind kind, const QString& text, const QLocale& locale) {
  if (IsNumeric(kind)) {
    QString t = text.trimmed();
    const QChar sep = DecimalPoint(locale);
    // "1180,40" becomes "1180.40" in a comma locale. Only the decimal separator is replaced;
    // thousands separators stay in the text.
    if (sep != QLatin1Char('.')) t.replace(sep, QLatin1Char('.'));
    return t.toStdString();
  }
  if (kind == db::FieldKind::Date) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // The first format that fits wins. The form EditText writes comes first, then the locale's own
    // short form, which may have a two-digit year, then ISO text.
    for (const QString& format : {EditDateFormat(locale), locale.dateFormat(QLocale::ShortFormat),
                                  QStringLiteral("yyyy-MM-dd")}) {
      const QDate date = locale.toDate(t, format);
      if (date.isValid()) return date.toString(Qt::ISODate).toStdString();
    }
    return t.toStdString();
  }
  return text.toStdString();
}

bool AcceptsChar(const db::Field& field, QChar c, const QLocale& locale) {
  if (c.category() == QChar::Other_Control) return true;
  if (IsNumeric(field.Kind())) {
    const QChar sep = DecimalPoint(locale);
    // The field is asked about '.', because it knows only the form FieldTextFromEdit produces, not
    // the locale's character.
    if (c == sep) return field.IsValidChar(U'.');
    if (c == QLatin1Char('.')) return false;
    return field.IsValidChar(c.unicode());
  }
  if (field.Kind() == db::FieldKind::Date) {
    if (c.isDigit()) return true;
    const QString format = EditDateFormat(locale);
    // The format's own letters, such as the 'M' and 'd' of "M/d/yyyy", would pass the search, so
    // letters are ruled out first and '/' remains. The hyphen is for ISO dates. Order and
    // completeness are not checked here.
    return !c.isLetter() && (format.contains(c) || c == QLatin1Char('-'));
  }
  return field.IsValidChar(c.unicode());
}

bool AcceptsText(const db::Field& field, const QString& text, const QLocale& locale) {
  return std::all_of(text.begin(), text.end(),
                     [&](QChar c) { return AcceptsChar(field, c, locale); });
}

bool IsPrintable(const QString& keyText) {
  return !keyText.isEmpty() && !keyText.at(0).isNull() &&
         keyText.at(0).category() != QChar::Other_Control;
}

int EditMaxLength(const db::Field& field) {
  // A text field whose size is zero or less counts as having no limit of its own.
  return field.Kind() == db::FieldKind::Text && field.Size() > 0 ? field.Size() : 32767;
}

}  // namespace ui

#include "ui/displaytext.h"

#include <QDate>

#include "core/numtext.h"
#include "db/field.h"

namespace ui {

QString DisplayText(db::FieldKind kind, const db::Value& value, const QLocale& locale) {
  if (db::IsNull(value)) return {};
  using db::FieldKind;
  if (const auto* s = std::get_if<std::string>(&value)) {
    if (kind == FieldKind::Date) {
      const QDate date = QDate::fromString(QString::fromStdString(*s), Qt::ISODate);
      if (date.isValid()) return locale.toString(date, QLocale::ShortFormat);
    }
    return QString::fromStdString(*s);
  }
  const double number = std::holds_alternative<std::int64_t>(value)
                            ? static_cast<double>(std::get<std::int64_t>(value))
                            : std::get<double>(value);
  switch (kind) {
    case FieldKind::Logical:
      return number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Money:
      return locale.toCurrencyString(number);
    case FieldKind::Integer:
      if (const auto* i = std::get_if<std::int64_t>(&value)) return QString::number(*i);
      break;
    default:
      break;
  }
  const QString sep = locale.decimalPoint();
  return QString::fromStdString(
      core::GeneralNumberText(number, sep.size() == 1 ? sep.at(0).toLatin1() : '.'));
}

QString DisplayText(const db::Field& field, const QLocale& locale) {
  return DisplayText(field.Kind(), field.AsValue(), locale);
}

}  // namespace ui

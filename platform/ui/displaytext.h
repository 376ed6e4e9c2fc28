// How a field's value is shown to the user, by its kind, in the user's regional settings:
// money in the currency format, dates in the short date format, logical values as
// True/False, other numbers in the general number form with the user's decimal separator,
// text as stored, an empty field as nothing. The grid and the report's data texts both
// show values through here.
#pragma once

#include <QLocale>
#include <QString>

#include "db/value.h"

namespace db {
class Field;
}

namespace ui {

QString DisplayText(db::FieldKind kind, const db::Value& value,
                    const QLocale& locale = QLocale::system());
QString DisplayText(const db::Field& field, const QLocale& locale = QLocale::system());

}  // namespace ui

// How a field's value is shown to the user, by its kind, in the user's regional settings:
// money in the currency format (negative amounts with the locale's minus sign, never in the
// accounting form in parentheses), dates in the short date format, logical values as
// True/False, other numbers in the general number form with the user's decimal separator,
// text as stored, an empty field as nothing. The grid and the report's data texts both
// show values through here. The regional settings are QLocale(): the system's, unless a
// test has set another default.
#pragma once

#include <QLocale>
#include <QString>

#include "platform/db/value.h"

namespace db {
class Field;
}

namespace ui {

QString DisplayText(db::FieldKind kind, const db::Value& value, const QLocale& locale = QLocale());
QString DisplayText(const db::Field& field, const QLocale& locale = QLocale());

}  // namespace ui

namespace ui {

// The text a field shows while it is being edited: numbers with the locale's decimal
// separator and no currency sign or thousands separator (money with two decimals), dates
// in the short date format with a four-digit year, logical values as True/False.
QString EditText(const db::Field& field, const QLocale& locale = QLocale());

// The typed text turned into the form Field::SetAsString takes: '.' as decimal point,
// dates as YYYY-MM-DD. Text that is no valid value is passed on as typed, for the field
// to refuse with its own message.
std::string FieldTextFromEdit(db::FieldKind kind, const QString& text,
                              const QLocale& locale = QLocale());

// Whether a typed character can be part of the field's edit text (Field::IsValidChar, with
// the locale's decimal separator standing for '.' in numbers and the date separators in
// dates). Control characters are not typed text and always pass.
bool AcceptsChar(const db::Field& field, QChar c, const QLocale& locale = QLocale());
// AcceptsChar for every character of a key's text.
bool AcceptsText(const db::Field& field, const QString& text, const QLocale& locale = QLocale());

// Whether a key's text is typed text rather than a control key.
bool IsPrintable(const QString& keyText);
// Integer, Float and Money: the kinds shown and edited right-aligned.
bool IsNumeric(db::FieldKind kind);
// The longest edit text: a text field's size, else the edit box's usual limit.
int EditMaxLength(const db::Field& field);

}  // namespace ui

// The expression texts' language: parser and evaluator.
//
// What the parser accepts:
//   - 'text' constants in single quotes ('' inside stands for one quote);
//   - integers (digits; beyond the 64-bit range they are read as floating values) and
//     floating values (digits with a '.' part and/or an exponent, "1.5", "2E3", "1.5E-5");
//   - names: a column name, or a table component's name, '.', and a column name
//     (Table1.Amount); letter case counts in neither;
//   - SUM(x), the only function;
//   - parentheses, and the operators + - * /.
// Grouping: an expression is split at the first '+' or '-' from the left that stands
// outside quotes and parentheses and does not begin an operand (the expression's first
// character, or a sign right after another operator, is the sign of its operand). The part
// before is a term; the rest is evaluated as a sum of its own, with the signs of its
// top-level '+' and '-' exchanged when the split was at a '-' (a-b+c is a-(b-c)). A term is
// split the same way at its first '*' or '/', with '*' and '/' exchanged after a '/'.
//
// Values: integers, floating values (extended precision), texts and logical values. '+',
// '-' and '*' on two integers give an integer (a result beyond the 64-bit range gives the
// floating value instead of a wrapped one); with a floating operand the integer is taken as
// floating first; '/' always gives a floating value. '+' with a text on either side joins
// the two as texts, the left one first, a number written as an integer in plain digits or a
// floating value in the general number form with the user's decimal separator.
//
// SUM(x) adds x over the detail rows of a run: Aggregate() evaluates x for the current row
// and adds it. The first value added decides whether the sum is an integer or a floating
// value (a later floating value turns an integer sum floating rather than losing its
// fraction). With no row added SUM gives the integer 0. Every SUM keeps its own sum, and
// Prepare() starts them afresh.
//
// Evaluate() throws core::Exception (or its kin) when there is no value; Text() prints the
// exception's message in place of the value. A failure of parsing, binding or summing
// sticks until the next Prepare(). A name that binds to no column gives "Unknown function :
// NAME" (the name in capitals, as written with its prefix); a text where a number is needed
// gives "Incompatible types"; text the parser does not accept gives "Invalid expression";
// an arithmetic fault gives the platform's floating point message.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace report {

struct ExprValue {
  enum class Type { Integer, Float, Text, Logical };
  Type type = Type::Integer;
  std::int64_t integer = 0;
  long double number = 0;
  QString text;
  bool logical = false;

  static ExprValue Int(std::int64_t v);
  static ExprValue Float(long double v);
  static ExprValue Str(QString v);
  static ExprValue Bool(bool v);
  bool IsNumber() const { return type == Type::Integer || type == Type::Float; }
  // As the control prints it.
  QString ToText(const QLocale& locale) const;
};

class Expression {
 public:
  // Reads a column's value in its table's current row.
  using ColumnReader = std::function<ExprValue()>;
  // Finds the column a name refers to (`prefix` empty for a name without one); an empty
  // reader when there is none.
  using Binder = std::function<ColumnReader(const QString& prefix, const QString& name)>;

  Expression();
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // Parses `text`, binds its names and starts its sums afresh.
  void Prepare(const QString& text, const Binder& binder);
  bool HasSum() const;
  // Adds the current row's value to each SUM.
  void Aggregate();
  // The value now; throws core::Exception with the message that takes its place.
  ExprValue Evaluate(const QLocale& locale = QLocale()) const;
  // What the expression text prints: the value, or that message.
  QString Text(const QLocale& locale = QLocale()) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  QString error_;  // a failure of parsing, binding or summing; sticks for the run
  std::vector<Node*> sums_;
};

}  // namespace report

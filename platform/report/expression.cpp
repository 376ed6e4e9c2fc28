// The expression texts' tokenizer, parser and evaluator; failures are thrown as
// core::Exception and turned into the text printed in place of a value.
#include "platform/report/expression.h"

#include <charconv>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/fpu.h"
#include "platform/core/numtext.h"

namespace report {

// Each of these four factories sets the type and the one member that goes with it. The rest stay
// as the default constructor leaves them, so a reader must look at type first.
ExprValue ExprValue::Int(std::int64_t v) {
  ExprValue r;
  r.type = Type::Integer;
  r.integer = v;
  return r;
}
ExprValue ExprValue::Float(long double v) {
  ExprValue r;
  r.type = Type::Float;
  r.number = v;
  return r;
}
ExprValue ExprValue::Str(QString v) {
  ExprValue r;
  r.type = Type::Text;
  r.text = std::move(v);
  return r;
}
ExprValue ExprValue::Bool(bool v) {
  ExprValue r;
  r.type = Type::Logical;
  r.logical = v;
  return r;
}

QString ExprValue::ToText(const QLocale& locale) const {
  switch (type) {
    case Type::Integer:
      // QString::number ignores the locale, so integers print without digit grouping: 1234567
      // stays "1234567".
      return QString::number(integer);
    case Type::Float:
      // The number is written with '.' and only then given the locale's decimal point, so 2.5
      // prints as "2,5" where that is a comma.
      return QString::fromStdString(core::GeneralNumberText(number, '.'))
          .replace(QLatin1Char('.'), locale.decimalPoint());
    case Type::Text:
      return text;
    case Type::Logical:
      return logical ? QStringLiteral("True") : QStringLiteral("False");
  }
  return {};
}

namespace {

// These three helpers always throw, and [[noreturn]] lets a caller end a branch with them without
// returning a value.
[[noreturn]] void Fail(const QString& message) { throw core::Exception(message.toStdString()); }
[[noreturn]] void Invalid() { Fail(QStringLiteral("Invalid expression")); }
[[noreturn]] void Mismatch() { Fail(QStringLiteral("Incompatible types")); }

struct Token {
  enum class Kind { Text, Integer, Float, Name, Op, Open, Close, Comma };
  Kind kind;
  QString text;    // Text: the constant; Name: the name as written; Op: the operator
  QString prefix;  // Name: the part before '.', or empty
  QString name;    // Name: the part after '.', or the whole name
  // Set for Integer only; a literal too large for 64 bits leaves 0 here and has its value in
  // number.
  std::int64_t integer = 0;
  long double number = 0;
};

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
// Digits are the ASCII ones only: other scripts' digits are no number here.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A quoted text constant from s[i] (the opening quote); '' stands for one quote.
Token TextToken(const QString& s, qsizetype& i) {
  const qsizetype n = s.size();
  QString text;
  ++i;
  for (;;) {
    if (i >= n) Invalid();  // no closing quote
    if (s[i] == QLatin1Char('\'')) {
      // The doubled quote is tested before the closing one: 'it''s' gives it's, while '' alone is
      // the empty text.
      if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
        text += QLatin1Char('\'');
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    text += s[i++];
  }
  return {Token::Kind::Text, text, {}, {}, 0, 0};
}

// A number from s[i] (a digit): an integer, or a float with a fraction or an exponent, or
// one too large for an integer.
Token NumberToken(const QString& s, qsizetype& i) {
  const qsizetype n = s.size();
  const qsizetype start = i;
  bool floating = false;
  auto digits = [&] {
    while (i < n && IsDigit(s[i])) ++i;
  };
  digits();
  // The '.' belongs to the number only when a digit follows. In "5." it is left behind, and
  // Tokenize then rejects it.
  if (i + 1 < n && s[i] == QLatin1Char('.') && IsDigit(s[i + 1])) {
    floating = true;
    ++i;
    digits();
  }
  if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    // j looks ahead so that i moves only when the exponent has digits; "2e+" leaves i on the 'e',
    // which the name check below rejects.
    qsizetype j = i + 1;
    if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) ++j;
    if (j < n && IsDigit(s[j])) {
      floating = true;
      i = j;
      digits();
    }
  }
  if (i < n && IsNameChar(s[i])) Invalid();  // "12abc"
  // Holds no sign, since signs are tokens of their own. std::from_chars reads '.' as the decimal
  // point whatever the locale.
  const std::string lit = s.mid(start, i - start).toStdString();
  Token t{Token::Kind::Integer, QString::fromStdString(lit), {}, {}, 0, 0};
  if (!floating) {
    const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), t.integer);
    // For example 9223372036854775808, one above the largest 64-bit integer, is read again below
    // as a float.
    if (r.ec != std::errc()) floating = true;  // too large for an integer
  }
  if (floating) {
    t.kind = Token::Kind::Float;
    const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), t.number);
    if (r.ec != std::errc()) Fail(QStringLiteral("Floating point overflow"));
  }
  return t;
}

// A name from s[i] (a letter or '_'), with its table prefix when it is written "Table.Field".
Token NameToken(const QString& s, qsizetype& i) {
  const qsizetype n = s.size();
  const qsizetype start = i;
  while (i < n && IsNameChar(s[i])) ++i;
  Token t{Token::Kind::Name, {}, {}, s.mid(start, i - start), 0, 0};
  // Only one '.' is taken: "Orders.Total" gives prefix Orders and name Total, but in "A.B.C" the
  // second '.' is left for Tokenize to reject.
  if (i + 1 < n && s[i] == QLatin1Char('.') && IsNameStart(s[i + 1])) {
    const qsizetype second = ++i;
    while (i < n && IsNameChar(s[i])) ++i;
    t.prefix = t.name;
    t.name = s.mid(second, i - second);
  }
  t.text = s.mid(start, i - start);
  return t;
}

// Every branch either moves i forward or throws, so the loop ends. A '+' or '-' is an Op token
// here in any position; Parser tells from the token before it whether it is a sign.
std::vector<Token> Tokenize(const QString& s) {
  std::vector<Token> tokens;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == QLatin1Char('\'')) {
      tokens.push_back(TextToken(s, i));
    } else if (IsDigit(c)) {
      tokens.push_back(NumberToken(s, i));
    } else if (IsNameStart(c)) {
      tokens.push_back(NameToken(s, i));
    } else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') ||
               c == QLatin1Char('/')) {
      tokens.push_back({Token::Kind::Op, QString(c), {}, {}, 0, 0});
      ++i;
    } else if (c == QLatin1Char('(')) {
      tokens.push_back({Token::Kind::Open, QString(c), {}, {}, 0, 0});
      ++i;
    } else if (c == QLatin1Char(')')) {
      tokens.push_back({Token::Kind::Close, QString(c), {}, {}, 0, 0});
      ++i;
    } else if (c == QLatin1Char(',')) {
      // The comma becomes a token, but the parser accepts no expression that contains one.
      tokens.push_back({Token::Kind::Comma, QString(c), {}, {}, 0, 0});
      ++i;
    } else {
      Invalid();
    }
  }
  return tokens;
}

ExprValue FloatOp(char op, long double x, long double y) {
  switch (op) {
    case '+':
      return ExprValue::Float(core::Add(x, y));
    case '-':
      return ExprValue::Float(core::Sub(x, y));
    case '*':
      return ExprValue::Float(core::Mul(x, y));
    default:
      return ExprValue::Float(core::Div(x, y));
  }
}

// Integer arithmetic that turns floating instead of wrapping round.
ExprValue IntegerOp(char op, std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  bool overflow = false;
  switch (op) {
    case '+':
      overflow = __builtin_add_overflow(a, b, &r);
      break;
    case '-':
      overflow = __builtin_sub_overflow(a, b, &r);
      break;
    case '*':
      overflow = __builtin_mul_overflow(a, b, &r);
      break;
    // Division does not come here: Arithmetic sends it to FloatOp even for two integers.
    default:
      break;
  }
  if (!overflow) return ExprValue::Int(r);
  // Computed afresh from the operands, because after an overflow r holds the wrapped result.
  return FloatOp(op, static_cast<long double>(a), static_cast<long double>(b));
}

// Expects a number; Arithmetic checks both operands before it calls this.
long double AsFloat(const ExprValue& v) {
  return v.type == ExprValue::Type::Integer ? static_cast<long double>(v.integer) : v.number;
}

ExprValue Arithmetic(char op, const ExprValue& a, const ExprValue& b, const QLocale& locale) {
  using T = ExprValue::Type;
  // A text on either side makes '+' a join: 'No. ' + 5 gives "No. 5". Logicals cannot be joined,
  // and the other operators take no text.
  if (op == '+' && (a.type == T::Text || b.type == T::Text)) {
    if (a.type == T::Logical || b.type == T::Logical) Mismatch();
    return ExprValue::Str(a.ToText(locale) + b.ToText(locale));
  }
  if (!a.IsNumber() || !b.IsNumber()) Mismatch();
  // Division is floating even between integers, so 7 / 2 is 3.5.
  if (op != '/' && a.type == T::Integer && b.type == T::Integer)
    return IntegerOp(op, a.integer, b.integer);
  return FloatOp(op, AsFloat(a), AsFloat(b));
}

}  // namespace

// A node of the parsed tree, owning its operands. Expression's sums_ also points at the Sum nodes
// without owning them, so tree and list must be dropped together.
struct Expression::Node {
  enum class Kind { Constant, Column, Sum, Negate, Binary };
  Kind kind = Kind::Constant;
  ExprValue constant;
  // Called at each evaluation, so the column is read anew every time, not once when the text is
  // parsed.
  ColumnReader column;
  char op = 0;
  std::unique_ptr<Node> left, right;  // Sum and Negate: left only
  // Sum: the running sum.
  bool summed = false;
  ExprValue sum;

  ExprValue Eval(const QLocale& locale) const {
    switch (kind) {
      case Kind::Constant:
        return constant;
      case Kind::Column:
        return column();
      case Kind::Sum:
        // The argument is not evaluated here: the result covers the values already taken by Add,
        // and is the integer 0 before the first.
        return summed ? sum : ExprValue::Int(0);
      case Kind::Negate: {
        const ExprValue v = left->Eval(locale);
        // Going through IntegerOp keeps the overflow check: negating -9223372036854775808 gives a
        // float.
        if (v.type == ExprValue::Type::Integer) return IntegerOp('-', 0, v.integer);
        if (v.type == ExprValue::Type::Float) return ExprValue::Float(-v.number);
        Mismatch();
      }
      case Kind::Binary:
        return Arithmetic(op, left->Eval(locale), right->Eval(locale), locale);
    }
    return {};
  }

  void Add(const QLocale& locale) {
    const ExprValue v = left->Eval(locale);
    if (!v.IsNumber()) Mismatch();
    // The first value is stored as it is, so the sum takes its type. An integer sum turns floating
    // once a float is added or it overflows.
    if (!summed) {
      sum = v;
      summed = true;
    } else {
      sum = Arithmetic('+', sum, v, locale);
    }
  }
};

namespace {

using Node = Expression::Node;
using Tokens = std::vector<Token>;

// Works on token ranges [b, e): Chain splits a range at '+' and '-', then its parts at '*' and
// '/', and Factor reads what remains: signs, brackets, SUM, constants and names. Tokens and binder
// are held by reference and must outlive Parse.
class Parser {
 public:
  Parser(const Tokens& tokens, const Expression::Binder& binder, std::vector<Node*>& sums)
      : t_(tokens), binder_(binder), sums_(sums) {}

  std::unique_ptr<Node> Parse() {
    // A blank text is no error; it evaluates to an empty text.
    if (t_.empty()) {
      auto empty = std::make_unique<Node>();
      empty->constant = ExprValue::Str({});
      return empty;
    }
    return Sum(0, t_.size(), false);
  }

 private:
  bool IsOp(std::size_t i, const char* ops) const {
    if (t_[i].kind != Token::Kind::Op) return false;
    const char c = t_[i].text.at(0).toLatin1();
    for (const char* o = ops; *o; ++o)
      if (*o == c) return true;
    return false;
  }

  // The first top-level operator of `ops` in [b, e) that does not begin an operand.
  std::size_t Split(std::size_t b, std::size_t e, const char* ops) const {
    int depth = 0;
    for (std::size_t i = b; i < e; ++i) {
      if (t_[i].kind == Token::Kind::Open) ++depth;
      // Catches a ')' with no '(' before it in the range. A '(' that is never closed is caught by
      // Factor through Matching.
      if (t_[i].kind == Token::Kind::Close && --depth < 0) Invalid();
      // An operator at the start of the range, or after another operator, '(' or ',', is a sign:
      // "a * -b" splits at '*' only. Testing i > b first also keeps t_[i - 1] within the range.
      if (depth == 0 && i > b && IsOp(i, ops) && t_[i - 1].kind != Token::Kind::Op &&
          t_[i - 1].kind != Token::Kind::Open && t_[i - 1].kind != Token::Kind::Comma)
        return i;
    }
    return e;
  }

  static char Exchange(char op, bool exchange) {
    if (!exchange) return op;
    switch (op) {
      case '+':
        return '-';
      case '-':
        return '+';
      case '*':
        return '/';
      default:
        return '*';
    }
  }

  // The right side of each node is the whole rest of the chain, so after '-' or '/' the next
  // operator is exchanged to keep the left-to-right meaning: a - b + c becomes a - (b - c). This
  // grouping shows when text is joined: 1 + 2 + 'a' is 1 + "2a", giving "12a".
  std::unique_ptr<Node> Chain(std::size_t b, std::size_t e, bool exchange, const char* ops,
                              bool sumLevel) {
    const std::size_t k = Split(b, e, ops);
    if (k == e) return sumLevel ? Chain(b, e, false, "*/", false) : Factor(b, e);
    if (k + 1 == e) Invalid();  // an operator with nothing after it
    const char written = t_[k].text.at(0).toLatin1();
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Binary;
    node->op = Exchange(written, exchange);
    node->left = sumLevel ? Chain(b, k, false, "*/", false) : Factor(b, k);
    // Goes by the operator as written, not the exchanged one: a - b - c - d must become a - (b +
    // (c + d)), with every later '-' turned round.
    node->right = Chain(k + 1, e, written == '-' || written == '/', ops, sumLevel);
    return node;
  }

  std::unique_ptr<Node> Sum(std::size_t b, std::size_t e, bool exchange) {
    if (b >= e) Invalid();
    return Chain(b, e, exchange, "+-", true);
  }

  // The ')' matching the '(' at `open`, or e when it is missing.
  std::size_t Matching(std::size_t open, std::size_t e) const {
    int depth = 0;
    for (std::size_t i = open; i < e; ++i) {
      if (t_[i].kind == Token::Kind::Open) ++depth;
      if (t_[i].kind == Token::Kind::Close && --depth == 0) return i;
    }
    return e;
  }

  std::unique_ptr<Node> Factor(std::size_t b, std::size_t e) {
    if (b >= e) Invalid();
    const Token& first = t_[b];
    if (first.kind == Token::Kind::Op) {
      if (IsOp(b, "*/")) Invalid();
      auto operand = Factor(b + 1, e);
      // A leading '+' adds no node and so checks no type, while '-' fails on anything but a number
      // when evaluated.
      if (IsOp(b, "+")) return operand;
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::Negate;
      node->left = std::move(operand);
      return node;
    }
    if (first.kind == Token::Kind::Open) {
      // The bracket must close on the range's last token; "(a)(b)" and a missing ')' both fail
      // here.
      if (Matching(b, e) != e - 1) Invalid();
      return Sum(b + 1, e - 1, false);
    }
    if (first.kind == Token::Kind::Name && b + 1 < e && t_[b + 1].kind == Token::Kind::Open) {
      if (Matching(b + 1, e) != e - 1) Invalid();
      // SUM, in upper or lower case and without a prefix, is the only function.
      if (!first.prefix.isEmpty() ||
          first.name.compare(QLatin1String("SUM"), Qt::CaseInsensitive) != 0)
        Fail(QStringLiteral("Unknown function : %1").arg(first.text.toUpper()));
      if (b + 2 == e - 1) Invalid();  // SUM() without its argument
      for (std::size_t i = b + 2; i < e - 1; ++i)
        if (t_[i].kind == Token::Kind::Comma) Invalid();
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::Sum;
      node->left = Sum(b + 2, e - 1, false);
      // Listed after its argument has been parsed, so inner sums come first in sums_ and are
      // updated first. With SUM(SUM(x)) over 1, 2, 3 the inner sum goes 1, 3, 6 and the outer one
      // 1, 4, 10.
      sums_.push_back(node.get());
      return node;
    }
    if (e - b != 1) Invalid();
    auto node = std::make_unique<Node>();
    switch (first.kind) {
      case Token::Kind::Text:
        node->constant = ExprValue::Str(first.text);
        break;
      case Token::Kind::Integer:
        node->constant = ExprValue::Int(first.integer);
        break;
      case Token::Kind::Float:
        node->constant = ExprValue::Float(first.number);
        break;
      case Token::Kind::Name:
        node->kind = Node::Kind::Column;
        // Names are bound once, while parsing. An empty reader means that the name is unknown,
        // which fails the whole expression.
        node->column = binder_ ? binder_(first.prefix, first.name) : Expression::ColumnReader{};
        if (!node->column) Fail(QStringLiteral("Unknown function : %1").arg(first.text.toUpper()));
        break;
      default:
        Invalid();
    }
    return node;
  }

  const Tokens& t_;
  const Expression::Binder& binder_;
  std::vector<Node*>& sums_;
};

}  // namespace

Expression::Expression() = default;
// Defined here because destroying the tree needs the complete Node type.
Expression::~Expression() = default;

void Expression::Prepare(const QString& text, const Binder& binder) {
  root_.reset();
  sums_.clear();
  error_.clear();
  try {
    const Tokens tokens = Tokenize(text);
    root_ = Parser(tokens, binder, sums_).Parse();
  } catch (const core::Exception& e) {
    root_.reset();
    // Nodes built before the throw are already destroyed, so the pointers that the parser had
    // listed must go too.
    sums_.clear();
    error_ = QString::fromStdString(e.Message());
  }
}

bool Expression::HasSum() const { return !sums_.empty(); }

void Expression::Aggregate() {
  if (!error_.isEmpty()) return;
  // The locale matters only for joined text, which Add refuses, so the default one cannot change a
  // sum.
  const QLocale locale;
  try {
    for (Node* sum : sums_) sum->Add(locale);
  } catch (const core::Exception& e) {
    // The error stays until the next Prepare: later rows are skipped and Evaluate throws it, so
    // sums left half updated are not read.
    error_ = QString::fromStdString(e.Message());
  }
}

ExprValue Expression::Evaluate(const QLocale& locale) const {
  // Before the first Prepare there is neither tree nor error, and the message is empty.
  if (!error_.isEmpty() || !root_) throw core::Exception(error_.toStdString());
  return root_->Eval(locale);
}

QString Expression::Text(const QLocale& locale) const {
  ExprValue value;
  try {
    value = Evaluate(locale);
  } catch (const core::Exception& e) {
    // A failure during evaluation is not stored in error_, so the next row is tried afresh.
    return QString::fromStdString(e.Message());
  }
  return value.ToText(locale);
}

}  // namespace report

// The filter expression's parser: tokens, the grammar, and the SQL condition it compiles to,
// with every value bound.
#include "platform/db/filter.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/db/table.h"

namespace db::detail {
namespace {

// Keywords come out as Word and get their meaning in the compiler. Quoted is kept apart so that a
// column named like a keyword, such as [NULL], is still looked up as a column.
enum class Tok { End, LParen, RParen, Op, Text, Number, Word, Quoted };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // operator, text constant, number as written, word or quoted name
  // Counted from 0; the error messages add 1.
  std::size_t pos = 0;
};

// Bytes from 0x80 up count as word characters, which keeps UTF-8 column names in one piece.
bool WordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast to unsigned char is needed: toupper is undefined for the negative values a plain char
  // can hold.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

class Lexer {
 public:
  // Keeps a view, not a copy, so the expression text must outlive the lexer.
  explicit Lexer(std::string_view s) : s_(s) {}

  // Skips white space, then picks the token by its first character. At the end of the text it
  // returns End without moving, so further calls get End again.
  Token Next() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    Token t;
    t.pos = i_;
    if (i_ >= s_.size()) return t;
    const char c = s_[i_];
    if (c == '(') {
      ++i_;
      t.kind = Tok::LParen;
      return t;
    }
    if (c == ')') {
      ++i_;
      t.kind = Tok::RParen;
      return t;
    }
    if (c == '=') {
      ++i_;
      t.kind = Tok::Op;
      t.text.assign(1, '=');
      return t;
    }
    if (c == '<' || c == '>' || c == '!') {
      ++i_;
      t.kind = Tok::Op;
      t.text = std::string(1, c);
      // Takes a second character for "<=", ">=", "!=" and "<>" only; in ">>" the second one is
      // left for the next token.
      if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) t.text += s_[i_++];
      if (t.text == "!")
        throw FilterError("unexpected '!' at position " + std::to_string(t.pos + 1));
      // One spelling of "not equal" from here on, so Compare tests for "<>" alone.
      if (t.text == "!=") t.text = "<>";
      return t;
    }
    if (c == '\'') {
      ++i_;
      t.kind = Tok::Text;
      for (;;) {
        if (i_ >= s_.size()) throw FilterError("unterminated text constant");
        if (s_[i_] == '\'') {
          // A doubled quote stands for one quote and does not end the constant: 'it''s' gives
          // it's.
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            t.text += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          return t;
        }
        t.text += s_[i_++];
      }
    }
    if (c == '"' || c == '[') {
      const char close = c == '"' ? '"' : ']';
      ++i_;
      t.kind = Tok::Quoted;
      for (;;) {
        if (i_ >= s_.size()) throw FilterError("unterminated column name");
        if (s_[i_] == close) {
          // Doubling works for the double quote only; a bracketed name ends at its first ']'.
          if (close == '"' && i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
            t.text += '"';
            i_ += 2;
            continue;
          }
          ++i_;
          return t;
        }
        t.text += s_[i_++];
      }
    }
    // The grammar has no arithmetic, so a minus sign can only begin a number.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
      std::size_t j = i_;
      if (s_[j] == '-') ++j;
      const std::size_t digitsStart = j;
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j;
      if (j < s_.size() && s_[j] == '.') {
        ++j;
        while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j;
      }
      // Needs at least one digit: ".5" and "5." pass, while "-", "." and "-." are refused.
      const bool hasDigits = j > digitsStart && !(j == digitsStart + 1 && s_[digitsStart] == '.');
      if (!hasDigits)
        throw FilterError("unexpected '" + std::string(1, c) + "' at position " +
                          std::to_string(i_ + 1));
      // The exponent is taken only when a digit follows. In "1e+" j stays on the 'e', and the
      // check below then refuses the number.
      if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
        if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
          while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
          j = k;
        }
      }
      // Refuses "12abc" as a whole instead of splitting it into a number and a word.
      if (j < s_.size() && WordChar(static_cast<unsigned char>(s_[j])))
        throw FilterError("malformed number at position " + std::to_string(i_ + 1));
      t.kind = Tok::Number;
      t.text = std::string(s_.substr(i_, j - i_));
      i_ = j;
      return t;
    }
    if (WordChar(static_cast<unsigned char>(c))) {
      std::size_t j = i_;
      while (j < s_.size() && WordChar(static_cast<unsigned char>(s_[j]))) ++j;
      t.kind = Tok::Word;
      t.text = std::string(s_.substr(i_, j - i_));
      i_ = j;
      return t;
    }
    throw FilterError("unexpected '" + std::string(1, c) + "' at position " +
                      std::to_string(i_ + 1));
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

struct Operand {
  // Null is the default, and Test relies on that to build the right side of IS NULL.
  enum Kind { Column, Text, Number, True, False, Null } kind = Null;
  std::string text;  // text constant or number as written
  int column = -1;
};

// A recursive-descent parser with one token of lookahead: tok_ is the next token not yet used, and
// each rule leaves it just past what it read. Rules return SQL text, while the values collect in
// out_.params in the order of their "?" marks.
class Compiler {
 public:
  Compiler(std::string_view expr, const std::vector<FilterColumn>& columns, unsigned options)
      : lex_(expr), columns_(columns), options_(options) {
    Advance();
  }

  CompiledFilter Run() {
    out_.sql = Or();
    // Catches what the grammar left over, such as a ")" without its partner.
    if (tok_.kind != Tok::End)
      throw FilterError("unexpected text at position " + std::to_string(tok_.pos + 1));
    // Moves the result out, so a Compiler is good for one Run.
    return std::move(out_);
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  bool IsWord(const char* kw) const { return tok_.kind == Tok::Word && Upper(tok_.text) == kw; }

  std::string Or() {
    std::string s = And();
    while (IsWord("OR")) {
      Advance();
      // Groups from the left: a OR b OR c becomes ((a OR b) OR c). The values of s were added when
      // s was built, ahead of those And() adds now, which matches the order of the marks.
      s = "(" + s + " OR " + And() + ")";
    }
    return s;
  }

  std::string And() {
    std::string s = Not();
    while (IsWord("AND")) {
      Advance();
      s = "(" + s + " AND " + Not() + ")";
    }
    return s;
  }

  // Binds tighter than AND and takes in a whole comparison: NOT A = 1 negates A = 1. SQL's NOT of
  // NULL is NULL, so this relies on every test yielding 0 or 1, also for empty columns.
  std::string Not() {
    if (IsWord("NOT")) {
      Advance();
      return "(NOT " + Not() + ")";
    }
    // Parentheses group conditions, not operands, so (A) = 1 is refused.
    if (tok_.kind == Tok::LParen) {
      Advance();
      std::string s = Or();
      if (tok_.kind != Tok::RParen) throw FilterError("missing ')'");
      Advance();
      return s;
    }
    return Test();
  }

  // Reads one side of a comparison and steps past it. Only bare words are checked for keywords;
  // quoted names go straight to Lookup.
  Operand ReadOperand() {
    Operand o;
    switch (tok_.kind) {
      case Tok::Text:
        o.kind = Operand::Text;
        o.text = tok_.text;
        break;
      case Tok::Number:
        o.kind = Operand::Number;
        o.text = tok_.text;
        break;
      case Tok::Quoted:
        o.kind = Operand::Column;
        o.column = Lookup(tok_.text);
        break;
      case Tok::Word: {
        const std::string u = Upper(tok_.text);
        if (u == "TRUE")
          o.kind = Operand::True;
        else if (u == "FALSE")
          o.kind = Operand::False;
        else if (u == "NULL")
          o.kind = Operand::Null;
        else if (u == "AND" || u == "OR" || u == "NOT" || u == "IS")
          throw FilterError("unexpected " + u + " at position " + std::to_string(tok_.pos + 1));
        else {
          o.kind = Operand::Column;
          o.column = Lookup(tok_.text);
        }
        break;
      }
      case Tok::End:
        throw FilterError("expression ends too early");
      default:
        throw FilterError("unexpected text at position " + std::to_string(tok_.pos + 1));
    }
    Advance();
    return o;
  }

  // The first column whose name matches without regard to case wins; the index returned is the
  // position in columns_.
  int Lookup(const std::string& name) const {
    const std::string u = Upper(name);
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (Upper(columns_[i].name) == u) return static_cast<int>(i);
    throw FilterError("Field '" + name + "' not found", name);
  }

  // The marks are matched to values by position alone, so calls must be made in the order the
  // marks appear in the finished SQL.
  std::string Param(Value v) {
    out_.params.push_back(std::move(v));
    return "?";
  }

  std::string Test() {
    Operand left = ReadOperand();
    if (IsWord("IS")) {
      Advance();
      bool negate = false;
      if (IsWord("NOT")) {
        negate = true;
        Advance();
      }
      if (!IsWord("NULL")) throw FilterError("expected NULL after IS");
      Advance();
      Operand null;
      // IS NULL and IS NOT NULL are handled as "=" and "<>" against a Null operand.
      return Compare(left, negate ? "<>" : "=", null);
    }
    if (tok_.kind != Tok::Op) {
      // A logical column may stand alone as a condition, as in Active AND Qty > 5. The token after
      // it stays unread for the calling rule.
      if (left.kind == Operand::Column && columns_[left.column].kind == FieldKind::Logical) {
        const std::string& c = columns_[left.column].quoted;
        return "(" + c + " IS NOT NULL AND " + c + " <> 0)";
      }
      throw FilterError("expected a comparison at position " + std::to_string(tok_.pos + 1));
    }
    const std::string op = tok_.text;
    Advance();
    Operand right = ReadOperand();
    return Compare(left, op, right);
  }

  // The operator to use once the sides are swapped: 5 < A becomes A > 5. "=" and "<>" read the
  // same both ways.
  static std::string Flip(const std::string& op) {
    if (op == "<") return ">";
    if (op == ">") return "<";
    if (op == "<=") return ">=";
    if (op == ">=") return "<=";
    return op;
  }

  // A constant as a value of the kind of the column it is compared with.
  static Value ConstantFor(FieldKind kind, const Operand& o) {
    const bool number = kind == FieldKind::Integer || kind == FieldKind::Float ||
                        kind == FieldKind::Money || kind == FieldKind::Logical;
    switch (o.kind) {
      case Operand::True:
      case Operand::False: {
        const bool t = o.kind == Operand::True;
        if (number) return std::int64_t{t ? 1 : 0};
        return std::string(t ? "1" : "0");
      }
      case Operand::Number: {
        if (!number) return o.text;
        char* end = nullptr;
        // The filter's numbers have '.' whatever the user's locale.
        static const locale_t kC = newlocale(LC_ALL_MASK, "C", nullptr);
        const double d = strtod_l(o.text.c_str(), &end, kC);
        // Any number but zero counts as true, so 5 is bound as 1.
        if (kind == FieldKind::Logical) return std::int64_t{d != 0 ? 1 : 0};
        // Whole numbers stay integers, because a double is exact only up to 2^53: 9007199254740993
        // would turn into 9007199254740992. One too large for 64 bits sets errno and falls back to
        // the double.
        if (o.text.find_first_of(".eE") == std::string::npos) {
          errno = 0;
          const long long i = std::strtoll(o.text.c_str(), &end, 10);
          if (errno == 0) return std::int64_t{i};
        }
        return d;
      }
      case Operand::Text: {
        if (kind == FieldKind::Logical) {
          const std::string u = Upper(o.text);
          if (u == "TRUE" || u == "T") return std::int64_t{1};
          if (u == "FALSE" || u == "F") return std::int64_t{0};
        }
        return o.text;
      }
      // Reached only for Null, since Compare passes no column operands here.
      default:
        return {};
    }
  }

  // Puts a column on the left where there is one, then writes a condition that yields 0 or 1 even
  // when the column is empty.
  std::string Compare(Operand left, std::string op, Operand right) {
    if (left.kind != Operand::Column && right.kind == Operand::Column) {
      std::swap(left, right);
      op = Flip(op);
    }
    if (left.kind == Operand::Column && right.kind == Operand::Column) {
      const std::string& a = columns_[left.column].quoted;
      const std::string& b = columns_[right.column].quoted;
      // IS NOT treats NULL as a value: empty against 5 differs, empty against empty does not. The
      // other operators below match only when both columns are filled.
      if (op == "<>") return "(" + a + " IS NOT " + b + ")";
      return "(" + a + " IS NOT NULL AND " + b + " IS NOT NULL AND " + a + " " + op + " " + b + ")";
    }
    if (left.kind != Operand::Column) {
      // Two constants: compared as given, empty counting as no match.
      const std::string l = Param(ConstantFor(FieldKind::Text, left));
      const std::string r = Param(ConstantFor(FieldKind::Text, right));
      return "COALESCE(" + l + " " + op + " " + r + ", 0)";
    }
    const FilterColumn& col = columns_[left.column];
    const std::string& c = col.quoted;
    if (right.kind == Operand::Null) {
      if (op == "=") return "(" + c + " IS NULL)";
      if (op == "<>") return "(" + c + " IS NOT NULL)";
      // Ordering against NULL matches no row.
      return "(0)";
    }
    Value v = ConstantFor(col.kind, right);
    std::string lhs = c;
    std::string collate;
    if (col.kind == FieldKind::Text && right.kind == Operand::Text) {
      if (options_ & foCaseInsensitive) collate = " COLLATE NOCASE";
      const std::string& t = std::get<std::string>(v);
      // A trailing '*' compares only the start: Name = 'Ab*' becomes substr(Name, 1, 2) = 'Ab'.
      // With the ordering operators the star is an ordinary character. A lone '*' leaves an empty
      // prefix, which every non-empty field matches under "=".
      if (!(options_ & foNoPartialCompare) && !t.empty() && t.back() == '*' &&
          (op == "=" || op == "<>")) {
        std::string prefix = t.substr(0, t.size() - 1);
        std::int64_t chars = 0;
        // Counts characters by skipping UTF-8 continuation bytes, as SQLite's substr counts
        // characters in text, not bytes.
        for (unsigned char ch : prefix) chars += (ch & 0xC0) != 0x80;
        // The length must be bound here, before the prefix, because its mark stands further left.
        lhs = "substr(" + c + ", 1, " + Param(chars) + ")";
        v = std::move(prefix);
      }
    }
    std::string p = Param(std::move(v));
    // An empty field counts as different from any constant; plain SQL would give NULL and drop the
    // row.
    if (op == "<>") return "(" + c + " IS NULL OR " + lhs + " <> " + p + collate + ")";
    return "(" + c + " IS NOT NULL AND " + lhs + " " + op + " " + p + collate + ")";
  }

  Lexer lex_;
  // A reference, so the column list must outlive the compiler.
  const std::vector<FilterColumn>& columns_;
  unsigned options_;
  Token tok_;
  CompiledFilter out_;
};

}  // namespace

// The SQL returned is built from fixed words, the operators the lexer accepts, the columns' quoted
// names and "?" marks; constants travel in params. Bad input, an empty expression included, ends
// in a FilterError.
CompiledFilter CompileFilter(std::string_view expression, const std::vector<FilterColumn>& columns,
                             unsigned options) {
  return Compiler(expression, columns, options).Run();
}

}  // namespace db::detail

/*
 * Turns the text of an SQL-like expression into a tree and evaluates it for one row or a group of
 * rows. A recursive-descent parser takes one token at a time and has the caller's resolver turn
 * field names into indexes, so evaluation works without names. In the evaluator, Bool handles
 * conditions and Eval handles values, and they call each other down the tree. Aggregates walk the
 * group with an inner evaluator set to one row after another. ZEKCompareValues supplies the
 * ordering for comparisons, IN lists, Min and Max. Blank text gives an expression without a tree,
 * which matches any row and evaluates to null.
 */
#include "zek/data/ZEKExpression.h"

#include <cmath>
#include <cstdlib>

#include "zek/data/ZEKFieldDef.h"
#include "zek/foundation/cp936.h"

namespace zek {

// A new operator needs a case in Eval, which otherwise returns null for it, and one in Bool if it
// is a condition. A new aggregate must also be added to HasAggregate.
enum class TOp {
  Literal, Field, Not, Neg, And, Or, Eq, Ne, Lt, Gt, Le, Ge, Add, Sub, Mul, Div,
  IsNull, IsNotNull, In, NotIn, Sum, Min, Max, Avg, Count, CountStar
};

struct TZEKExpression::TNode {
  TOp op = TOp::Literal;
  TZEKValue value;  // Literal
  // The index the resolver gave, handed back to FieldValue at evaluation; -1 in nodes that are not
  // fields.
  int field = -1;   // Field
  // Operands in source order, owned by the node. Literal, Field and CountStar have none; In and
  // NotIn hold the tested value first and the list items after it.
  std::vector<std::unique_ptr<TNode>> kids;
};

using TNode = TZEKExpression::TNode;

namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Texts sort by their CP936 bytes. ASCII has the same bytes there, so two ASCII texts skip the
// conversion. The order can differ from UTF-8: U+554A is B0A1 and U+4E00 is D2BB, so U+554A comes
// first although its code point is higher.
int CompareTexts(std::string_view a, std::string_view b) {
  int c;
  if (IsAscii(a) && IsAscii(b)) {
    c = a.compare(b);
  } else {
    c = Utf8ToCp936(a).compare(Utf8ToCp936(b));
  }
  // compare may return any magnitude; callers get -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

template <typename T>
int Cmp(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Blobs count as texts throughout the comparisons and arithmetic here.
bool IsTextKind(TZEKValueKind k) { return k == TZEKValueKind::Text || k == TZEKValueKind::Blob; }

// A text against a non-text: convert the text to the other's kind; when that fails,
// compare the other's text form instead.
int CompareMixed(const TZEKValue& text, const TZEKValue& other) {
  // The sign is that of text against other, so a caller with the operands swapped must negate it.
  // The text '10' against the integer 9 is compared as numbers and gives 1, where a comparison of
  // texts would give -1.
  try {
    switch (other.Kind()) {
      case TZEKValueKind::Integer:
      case TZEKValueKind::Float: return Cmp(text.AsFloat(), other.AsFloat());
      // Both sides are scaled integers here, so money is compared without rounding through a
      // double.
      case TZEKValueKind::Currency: return Cmp(text.AsCurrency(), other.RawInt());
      case TZEKValueKind::DateTime: return Cmp(text.AsDateTime(), other.RawFloat());
      case TZEKValueKind::Boolean: return Cmp(text.AsBoolean() ? 1 : 0, other.RawBool() ? 1 : 0);
      default: break;
    }
  } catch (const EZEKConvertError&) {
  }
  return CompareTexts(text.RawText(), other.AsString());
}

}  // namespace

// Returns the sign of a against b; ordered says whether that sign means an order. With a null on
// one side the result is 0 or 1 whichever way round the operands are, so code that sorts or tests
// for less and greater has to look at ordered first.
int ZEKCompareValues(const TZEKValue& a, const TZEKValue& b, bool& ordered) {
  const bool an = a.IsNull(), bn = b.IsNull();
  if (an || bn) {
    ordered = false;
    if (an && bn) return 0;
    const TZEKValue& other = an ? b : a;
    // Null and an empty text count as equal, as do two nulls. Null against anything else is merely
    // different.
    if (IsTextKind(other.Kind()) && other.RawText().empty()) return 0;
    return 1;
  }
  ordered = true;
  const TZEKValueKind ak = a.Kind(), bk = b.Kind();
  if (IsTextKind(ak) && IsTextKind(bk)) return CompareTexts(a.RawText(), b.RawText());
  if (IsTextKind(ak)) return CompareMixed(a, b);
  if (IsTextKind(bk)) return -CompareMixed(b, a);
  if (ak == bk && (ak == TZEKValueKind::Integer || ak == TZEKValueKind::Currency)) return Cmp(a.RawInt(), b.RawInt());
  if ((ak == TZEKValueKind::Currency && bk == TZEKValueKind::Integer) ||
      (ak == TZEKValueKind::Integer && bk == TZEKValueKind::Currency)) {
    // Exact comparison in ten-thousandths where it fits.
    long double x = ak == TZEKValueKind::Currency ? a.RawInt() : static_cast<long double>(a.RawInt()) * 10000;
    // The integer is brought to the scale of money: 3 becomes 30000 and equals money of 3.00,
    // whose raw value is 30000.
    long double y = bk == TZEKValueKind::Currency ? b.RawInt() : static_cast<long double>(b.RawInt()) * 10000;
    return Cmp(x, y);
  }
  // The remaining pairs meet as doubles. An integer beyond 2^53 compared with a float can lose its
  // last digits here.
  return Cmp(a.AsFloat(), b.AsFloat());
}

namespace {

// ---- parser ----

enum class TTok { End, Ident, Quoted, Number, Op, LParen, RParen, Comma };

// For a quoted text, text holds the content with doubled quotes already reduced; pos is the byte
// offset where the token starts, counted from 0.
struct TToken {
  TTok kind = TTok::End;
  std::string text;
  std::size_t pos = 0;
};

// tok_ is the token being looked at and p_ the offset just behind it. A Parse method starts at
// tok_ and leaves it on the first token it did not use. The methods call each other from the
// loosest binding to the tightest: or, and, not, comparison, sum, product, sign, operand.
class TParser {
public:
  TParser(std::string_view text, const IZEKFieldResolver& fields, bool allowAgg, const char* what)
      : s_(text), fields_(fields), allowAgg_(allowAgg), what_(what) {
    // The Parse methods expect a current token, so the first one is read here; a bad first
    // character therefore throws from the constructor.
    Advance();
  }

  std::unique_ptr<TNode> ParseAll() {
    auto n = ParseOr();
    // A complete expression followed by anything else is refused: 'a b' stops at b.
    if (tok_.kind != TTok::End) Fail("unexpected '" + tok_.text + "'");
    return n;
  }

private:
  [[noreturn]] void Fail(const std::string& why) const {
    // The position is counted in bytes from 1, so it runs ahead of the character count after
    // non-ASCII text.
    throw EZEKDataError("Invalid " + std::string(what_) + " \"" + std::string(s_) + "\": " + why +
                        " at position " + std::to_string(tok_.pos + 1));
  }

  void Advance() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r' || s_[p_] == '\n')) ++p_;
    tok_ = TToken();
    // Set before any check below can fail, so that the error message points at the start of this
    // token.
    tok_.pos = p_;
    if (p_ >= s_.size()) return;
    char c = s_[p_];
    // Bytes from 0x80 up count as letters, so UTF-8 names need no brackets. Digits and dots are
    // accepted after the first character, which makes 'a.b' a single name.
    auto identChar = [](char ch, bool first) {
      unsigned char u = static_cast<unsigned char>(ch);
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || u >= 0x80 ||
             (!first && ((ch >= '0' && ch <= '9') || ch == '.'));
    };
    if (identChar(c, true)) {
      std::size_t b = p_;
      while (p_ < s_.size() && identChar(s_[p_], false)) ++p_;
      tok_.kind = TTok::Ident;
      tok_.text = std::string(s_.substr(b, p_ - b));
      return;
    }
    // Double quotes enclose a field name, like brackets; texts take single quotes. There is no
    // escape, so the name ends at the first closing character.
    if (c == '[' || c == '"') {
      char close = c == '[' ? ']' : '"';
      std::size_t e = s_.find(close, p_ + 1);
      if (e == std::string_view::npos) Fail("unterminated field name");
      tok_.kind = TTok::Ident;
      tok_.text = std::string(s_.substr(p_ + 1, e - p_ - 1));
      quotedName_ = true;
      p_ = e + 1;
      return;
    }
    quotedName_ = false;
    if (c == '\'') {
      std::string v;
      ++p_;
      for (;;) {
        if (p_ >= s_.size()) Fail("unterminated text");
        if (s_[p_] == '\'') {
          // Two quotes in a row stand for one and do not end the text: 'it''s' yields it's.
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            v.push_back('\'');
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        v.push_back(s_[p_++]);
      }
      tok_.kind = TTok::Quoted;
      tok_.text = std::move(v);
      return;
    }
    // A sign is not part of the number; ParseUnary deals with it. The scan lets several dots
    // through, so 1.2.3 becomes one token, which ParsePrimary then refuses.
    if ((c >= '0' && c <= '9') || (c == '.' && p_ + 1 < s_.size() && s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9')) {
      std::size_t b = p_;
      while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.')) ++p_;
      if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
        std::size_t q = p_ + 1;
        if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
        // The exponent is taken only when a digit follows: 12e3 is one number, while 12e is the
        // number 12 followed by the name e.
        if (q < s_.size() && s_[q] >= '0' && s_[q] <= '9') {
          p_ = q;
          while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
        }
      }
      tok_.kind = TTok::Number;
      tok_.text = std::string(s_.substr(b, p_ - b));
      return;
    }
    if (c == '(') { tok_.kind = TTok::LParen; tok_.text = "("; ++p_; return; }
    if (c == ')') { tok_.kind = TTok::RParen; tok_.text = ")"; ++p_; return; }
    if (c == ',') { tok_.kind = TTok::Comma; tok_.text = ","; ++p_; return; }
    // Two-character operators come before their one-character beginnings; otherwise '<=' would be
    // read as '<' and then '='.
    static const char* const kOps[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "+", "-", "*", "/"};
    for (const char* op : kOps) {
      std::string_view o(op);
      // substr stops at the end of the text, so a two-character operator can be tested on the last
      // character without reading past it.
      if (s_.substr(p_, o.size()) == o) {
        tok_.kind = TTok::Op;
        tok_.text = std::string(o);
        p_ += o.size();
        return;
      }
    }
    Fail(std::string("unexpected character '") + c + "'");
  }

  bool IsKeyword(const char* kw) const {
    return tok_.kind == TTok::Ident && !quotedName_ && ZEKSameName(tok_.text, kw);
  }
  bool IsOp(const char* op) const { return tok_.kind == TTok::Op && tok_.text == op; }

  // Null operands are left out of kids, so kids.size() is the true number of operands.
  static std::unique_ptr<TNode> Make(TOp op, std::unique_ptr<TNode> a = nullptr, std::unique_ptr<TNode> b = nullptr) {
    auto n = std::make_unique<TNode>();
    n->op = op;
    if (a) n->kids.push_back(std::move(a));
    if (b) n->kids.push_back(std::move(b));
    return n;
  }

  std::unique_ptr<TNode> ParseOr() {
    auto l = ParseAnd();
    while (IsKeyword("or")) {
      Advance();
      // The tree so far becomes the left operand, so a chain groups from the left. ParseAnd takes
      // the 'and' parts first: a or b and c is a or (b and c).
      l = Make(TOp::Or, std::move(l), ParseAnd());
    }
    return l;
  }
  std::unique_ptr<TNode> ParseAnd() {
    auto l = ParseNot();
    while (IsKeyword("and")) {
      Advance();
      l = Make(TOp::And, std::move(l), ParseNot());
    }
    return l;
  }
  // Binds looser than a comparison: not a = 1 means not (a = 1). Calling itself allows not not a.
  std::unique_ptr<TNode> ParseNot() {
    if (IsKeyword("not")) {
      Advance();
      return Make(TOp::Not, ParseNot());
    }
    return ParseCompare();
  }
  std::unique_ptr<TNode> ParseCompare() {
    auto l = ParseSum();
    if (tok_.kind == TTok::Op) {
      static const struct { const char* text; TOp op; } kCmp[] = {
          {"=", TOp::Eq}, {"<>", TOp::Ne}, {"!=", TOp::Ne}, {"<", TOp::Lt},
          {">", TOp::Gt}, {"<=", TOp::Le}, {">=", TOp::Ge}};
      for (const auto& c : kCmp) {
        if (tok_.text == c.text) {
          Advance();
          // Returns after one comparison, so a < b < c is refused at the second '<'. The operands
          // are sums; a condition used as an operand needs parentheses.
          return Make(c.op, std::move(l), ParseSum());
        }
      }
      return l;
    }
    if (IsKeyword("is")) {
      Advance();
      bool negate = false;
      if (IsKeyword("not")) {
        negate = true;
        Advance();
      }
      if (!IsKeyword("null")) Fail("NULL expected after IS");
      Advance();
      return Make(negate ? TOp::IsNotNull : TOp::IsNull, std::move(l));
    }
    bool negate = false;
    // After an operand, 'not' can only start NOT IN; the prefix 'not' was handled in ParseNot.
    if (IsKeyword("not")) {
      negate = true;
      Advance();
      if (!IsKeyword("in")) Fail("IN expected after NOT");
    }
    if (IsKeyword("in")) {
      Advance();
      if (tok_.kind != TTok::LParen) Fail("'(' expected after IN");
      Advance();
      auto n = Make(negate ? TOp::NotIn : TOp::In, std::move(l));
      for (;;) {
        // An item is read before any ')' is accepted, so an empty list fails in ParsePrimary.
        n->kids.push_back(ParseSum());
        if (tok_.kind == TTok::Comma) {
          Advance();
          continue;
        }
        if (tok_.kind != TTok::RParen) Fail("')' expected");
        Advance();
        break;
      }
      return n;
    }
    return l;
  }
  std::unique_ptr<TNode> ParseSum() {
    auto l = ParseProduct();
    while (IsOp("+") || IsOp("-")) {
      TOp op = tok_.text == "+" ? TOp::Add : TOp::Sub;
      Advance();
      // Grouping from the left matters for minus: 10 - 4 - 3 gives (10 - 4) - 3 = 3, not 9.
      l = Make(op, std::move(l), ParseProduct());
    }
    return l;
  }
  std::unique_ptr<TNode> ParseProduct() {
    auto l = ParseUnary();
    while (IsOp("*") || IsOp("/")) {
      TOp op = tok_.text == "*" ? TOp::Mul : TOp::Div;
      Advance();
      l = Make(op, std::move(l), ParseUnary());
    }
    return l;
  }
  // The sign binds tighter than * and /, so -2 * 3 is (-2) * 3. A plus sign leaves no node behind.
  std::unique_ptr<TNode> ParseUnary() {
    if (IsOp("-")) {
      Advance();
      return Make(TOp::Neg, ParseUnary());
    }
    if (IsOp("+")) {
      Advance();
      return ParseUnary();
    }
    return ParsePrimary();
  }
  std::unique_ptr<TNode> ParsePrimary() {
    switch (tok_.kind) {
      case TTok::End: Fail("unexpected end");
      case TTok::Quoted: {
        auto n = Make(TOp::Literal);
        n->value = TZEKValue::Text(tok_.text);
        Advance();
        return n;
      }
      case TTok::Number: {
        auto n = Make(TOp::Literal);
        const std::string& t = tok_.text;
        // 18 digits fit a 64-bit integer whatever they are; 19 may not, so longer numbers become
        // floats, as do those with a dot or an exponent.
        if (t.find_first_of(".eE") == std::string::npos && t.size() <= 18) {
          n->value = TZEKValue::Int(std::strtoll(t.c_str(), nullptr, 10));
        } else {
          char* end = nullptr;
          double d = std::strtod(t.c_str(), &end);
          // strtod stops at the first character it cannot use; for 1.2.3 that is the second dot,
          // so the number is refused rather than cut short.
          if (end == nullptr || *end != '\0') Fail("bad number '" + t + "'");
          n->value = TZEKValue::Float(d);
        }
        // t refers to the text of tok_, so the token may be replaced only after the value has been
        // taken.
        Advance();
        return n;
      }
      case TTok::LParen: {
        Advance();
        // Starts again at the loosest level, so a whole condition can stand in parentheses where
        // an operand is expected.
        auto n = ParseOr();
        if (tok_.kind != TTok::RParen) Fail("')' expected");
        Advance();
        return n;
      }
      case TTok::Ident: {
        if (!quotedName_) {
          if (IsKeyword("null")) {
            Advance();
            auto n = Make(TOp::Literal);
            n->value = TZEKValue::Null();
            return n;
          }
          if (IsKeyword("true") || IsKeyword("false")) {
            auto n = Make(TOp::Literal);
            n->value = TZEKValue::Bool(IsKeyword("true"));
            Advance();
            return n;
          }
          static const struct { const char* name; TOp op; } kAgg[] = {
              {"sum", TOp::Sum}, {"min", TOp::Min}, {"max", TOp::Max}, {"avg", TOp::Avg}, {"count", TOp::Count}};
          for (const auto& a : kAgg) {
            if (!IsKeyword(a.name)) continue;
            // Only a function when a '(' follows; otherwise it is a field of that name.
            std::size_t q = p_;
            while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
            // p_ is already behind the name, so this looks ahead without using up a token. The
            // break leaves the loop, and the name goes on to be resolved as a field.
            if (q >= s_.size() || s_[q] != '(') break;
            if (!allowAgg_) Fail("aggregate " + tok_.text + " not allowed here");
            if (inAgg_) Fail("nested aggregate");
            Advance();  // name
            Advance();  // (
            std::unique_ptr<TNode> n;
            // The star after '(' arrives as the multiplication operator and is picked out before
            // ParseOr could refuse it.
            if (a.op == TOp::Count && IsOp("*")) {
              Advance();
              n = Make(TOp::CountStar);
            } else {
              // Set while the argument is parsed, so sum(max(a)) is refused while sum(a) / max(b)
              // is accepted.
              inAgg_ = true;
              n = Make(a.op, ParseOr());
              inAgg_ = false;
            }
            if (tok_.kind != TTok::RParen) Fail("')' expected");
            Advance();
            hasAgg_ = true;
            return n;
          }
          if (IsKeyword("and") || IsKeyword("or") || IsKeyword("not") || IsKeyword("is") || IsKeyword("in"))
            Fail("unexpected '" + tok_.text + "'");
        }
        // The resolver reports an unknown name with a negative index, so a misspelt field fails at
        // parsing and not at evaluation.
        int idx = fields_.ResolveField(tok_.text);
        if (idx < 0) Fail("unknown field '" + tok_.text + "'");
        auto n = Make(TOp::Field);
        n->field = idx;
        Advance();
        return n;
      }
      default: Fail("unexpected '" + tok_.text + "'");
    }
  }

public:
  bool hasAgg_ = false;

private:
  std::string_view s_;
  const IZEKFieldResolver& fields_;
  bool allowAgg_;
  const char* what_;
  std::size_t p_ = 0;
  TToken tok_;
  bool quotedName_ = false;
  bool inAgg_ = false;
};

// ---- evaluation ----

bool Truth(const TZEKValue& v) {
  if (v.IsNull()) return false;
  if (v.Kind() == TZEKValueKind::Boolean) return v.RawBool();
  if (IsTextKind(v.Kind())) {
    try {
      return v.AsBoolean();
    } catch (const EZEKConvertError&) {
      return false;
    }
  }
  return v.AsFloat() != 0.0;
}

// Tries exact arithmetic first, on integers and then on money, and falls back to doubles when the
// kinds do not allow it or the result overflows. A null operand makes the result null. Text
// operands that do not convert can throw, which Eval catches.
TZEKValue Arith(TOp op, const TZEKValue& a, const TZEKValue& b) {
  if (a.IsNull() || b.IsNull()) return TZEKValue::Null();
  if (op == TOp::Add && IsTextKind(a.Kind()) && IsTextKind(b.Kind()))
    return TZEKValue::Text(std::string(a.RawText()).append(b.RawText()));
  const TZEKValueKind ak = a.Kind(), bk = b.Kind();
  // Division is left out because it yields a float: 7 / 2 is 3.5.
  if (op != TOp::Div && ak == TZEKValueKind::Integer && bk == TZEKValueKind::Integer) {
    std::int64_t x = a.RawInt(), y = b.RawInt(), r = 0;
    bool overflow = false;
    switch (op) {
      case TOp::Add: overflow = __builtin_add_overflow(x, y, &r); break;
      case TOp::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
      default: overflow = __builtin_mul_overflow(x, y, &r); break;
    }
    // On overflow the code goes on to the doubles at the end, so 9223372036854775807 + 1 gives a
    // float of about 9.22e18 instead of wrapping round.
    if (!overflow) return TZEKValue::Int(r);
  }
  // A float on either side turns the whole operation into float arithmetic.
  const bool money = (ak == TZEKValueKind::Currency || bk == TZEKValueKind::Currency) &&
                     (ak != TZEKValueKind::Float && bk != TZEKValueKind::Float) && op != TOp::Div;
  if (money && (op == TOp::Add || op == TOp::Sub)) {
    // AsCurrency brings both sides to ten-thousandths: 2 + 1.50 is 20000 + 15000 = 35000, that is
    // 3.50.
    std::int64_t x = a.AsCurrency(), y = b.AsCurrency(), r = 0;
    bool overflow = op == TOp::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r);
    if (!overflow) return TZEKValue::Currency(r);
  }
  // Raw money times a plain integer keeps its scale: 15000 * 3 = 45000, or 4.50. Money times money
  // would be scaled twice, so it goes to the doubles.
  if (money && op == TOp::Mul && (ak == TZEKValueKind::Integer || bk == TZEKValueKind::Integer)) {
    std::int64_t m = ak == TZEKValueKind::Currency ? a.RawInt() : b.RawInt();
    std::int64_t k = ak == TZEKValueKind::Integer ? a.RawInt() : b.RawInt();
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(m, k, &r)) return TZEKValue::Currency(r);
  }
  double x = a.AsFloat(), y = b.AsFloat();
  switch (op) {
    case TOp::Add: return TZEKValue::Float(x + y);
    case TOp::Sub: return TZEKValue::Float(x - y);
    case TOp::Mul: return TZEKValue::Float(x * y);
    default:
      // Division by zero gives null, so one bad row does not end the evaluation of a set.
      if (y == 0.0) return TZEKValue::Null();
      return TZEKValue::Float(x / y);
  }
}

// Evaluates a tree against what its two pointers name. Without a row, fields read as null; without
// a group, aggregates do.
struct TEval {
  const IZEKValueSource* row = nullptr;
  const std::vector<const IZEKValueSource*>* group = nullptr;

  // Returns a reference to the value: a field or literal in place, anything else in tmp.
  const TZEKValue& Ref(const TNode& n, TZEKValue& tmp) const {
    // The result may point into the node, the row or tmp, so all three must outlive its use.
    if (n.op == TOp::Literal) return n.value;
    if (n.op == TOp::Field) {
      if (row == nullptr) {
        tmp = TZEKValue::Null();
        return tmp;
      }
      return row->FieldValue(n.field);
    }
    tmp = Eval(n);
    return tmp;
  }

  bool Compare(TOp op, const TNode& l, const TNode& r) const {
    // The operands need a temporary each: with a shared one, computing the right side would
    // overwrite the left.
    TZEKValue t1, t2;
    const TZEKValue& a = Ref(l, t1);
    const TZEKValue& b = Ref(r, t2);
    // The common case of filters: a text field against a text literal.
    if (a.Kind() == TZEKValueKind::Text && b.Kind() == TZEKValueKind::Text && (op == TOp::Eq || op == TOp::Ne))
      return (a.RawText() == b.RawText()) == (op == TOp::Eq);
    bool ordered;
    // Equality goes by the result alone, so null = null and null = '' are true. The four order
    // tests also require ordered, so they are false when a side is null.
    int c = ZEKCompareValues(a, b, ordered);
    switch (op) {
      case TOp::Eq: return c == 0;
      case TOp::Ne: return c != 0;
      case TOp::Lt: return ordered && c < 0;
      case TOp::Gt: return ordered && c > 0;
      case TOp::Le: return ordered && c <= 0;
      default: return ordered && c >= 0;
    }
  }

  // Conditions are true or false, with no third state for null. With a null in a, a < 5 is false
  // and not a < 5 is true. The right side of 'and' and 'or' is skipped once the left side settles
  // the result.
  bool Bool(const TNode& n) const {
    switch (n.op) {
      case TOp::And: return Bool(*n.kids[0]) && Bool(*n.kids[1]);
      case TOp::Or: return Bool(*n.kids[0]) || Bool(*n.kids[1]);
      case TOp::Not: return !Bool(*n.kids[0]);
      case TOp::Eq: case TOp::Ne: case TOp::Lt: case TOp::Gt: case TOp::Le: case TOp::Ge:
        return Compare(n.op, *n.kids[0], *n.kids[1]);
      // Other nodes are computed by Eval and judged by Truth. An operator that Eval passes to Bool
      // must have its own case above, or the two would call each other without end.
      default: {
        TZEKValue tmp;
        return Truth(Ref(n, tmp));
      }
    }
  }

  TZEKValue Aggregate(const TNode& n) const {
    if (group == nullptr) return TZEKValue::Null();
    // Counts rows whatever they hold, while Count below leaves out rows where its argument is
    // null.
    if (n.op == TOp::CountStar) return TZEKValue::Int(static_cast<std::int64_t>(group->size()));
    // The inner evaluator gets a row but no group, so the argument is computed for one row at a
    // time.
    TEval inner;
    TZEKValue acc = TZEKValue::Null();
    std::int64_t count = 0;
    for (const IZEKValueSource* r : *group) {
      inner.row = r;
      TZEKValue tmp;
      const TZEKValue& v = inner.Ref(*n.kids[0], tmp);
      if (v.IsNull()) continue;
      ++count;
      if (n.op == TOp::Count) continue;
      // The first non-null value becomes the start as it is, so a sum of integers or money keeps
      // its kind and its exactness. If there is none, Sum, Min, Max and Avg give null.
      if (acc.IsNull()) {
        acc = v;
        continue;
      }
      switch (n.op) {
        case TOp::Sum:
        case TOp::Avg: acc = Arith(TOp::Add, acc, v); break;
        case TOp::Min:
        case TOp::Max: {
          bool ordered;
          int c = ZEKCompareValues(v, acc, ordered);
          // Strict comparisons keep the value found first when several are equal.
          if ((n.op == TOp::Min && c < 0) || (n.op == TOp::Max && c > 0)) acc = v;
          break;
        }
        default: break;
      }
    }
    if (n.op == TOp::Count) return TZEKValue::Int(count);
    // Nulls are not in count, so they do not pull the average down: 1, 2 and null give 3 / 2 =
    // 1.5.
    if (n.op == TOp::Avg) return count == 0 ? TZEKValue::Null() : TZEKValue::Float(acc.AsFloat() / static_cast<double>(count));
    if ((n.op == TOp::Sum) && !acc.IsNull() && IsTextKind(acc.Kind())) return TZEKValue::Float(acc.AsFloat());
    return acc;
  }

  TZEKValue Eval(const TNode& n) const {
    switch (n.op) {
      case TOp::Literal: return n.value;
      case TOp::Field: return row == nullptr ? TZEKValue::Null() : row->FieldValue(n.field);
      case TOp::Not: case TOp::And: case TOp::Or:
      case TOp::Eq: case TOp::Ne: case TOp::Lt: case TOp::Gt: case TOp::Le: case TOp::Ge:
        return TZEKValue::Bool(Bool(n));
      case TOp::Neg: {
        TZEKValue tmp;
        const TZEKValue& v = Ref(*n.kids[0], tmp);
        if (v.IsNull()) return TZEKValue::Null();
        if (v.Kind() == TZEKValueKind::Integer) return TZEKValue::Int(-v.RawInt());
        if (v.Kind() == TZEKValueKind::Currency) return TZEKValue::Currency(-v.RawInt());
        return TZEKValue::Float(-v.AsFloat());
      }
      case TOp::Add: case TOp::Sub: case TOp::Mul: case TOp::Div: {
        TZEKValue t1, t2;
        // A text that does not convert to a number makes this result null, so a filter or
        // calculated value goes on with the other rows.
        try {
          return Arith(n.op, Ref(*n.kids[0], t1), Ref(*n.kids[1], t2));
        } catch (const EZEKConvertError&) {
          return TZEKValue::Null();
        }
      }
      case TOp::IsNull:
      case TOp::IsNotNull: {
        TZEKValue tmp;
        bool isNull = Ref(*n.kids[0], tmp).IsNull();
        return TZEKValue::Bool(n.op == TOp::IsNull ? isNull : !isNull);
      }
      case TOp::In:
      case TOp::NotIn: {
        TZEKValue t1;
        const TZEKValue& a = Ref(*n.kids[0], t1);
        bool found = false;
        // The list starts at kids[1], and the search ends at the first match. Comparison follows
        // ZEKCompareValues, so a null is found in a list holding null or an empty text, and null
        // not in (1, 2) is true.
        for (std::size_t i = 1; i < n.kids.size() && !found; ++i) {
          TZEKValue t2;
          bool ordered;
          found = ZEKCompareValues(a, Ref(*n.kids[i], t2), ordered) == 0;
        }
        return TZEKValue::Bool(n.op == TOp::In ? found : !found);
      }
      case TOp::Sum: case TOp::Min: case TOp::Max: case TOp::Avg: case TOp::Count: case TOp::CountStar:
        return Aggregate(n);
    }
    return TZEKValue::Null();
  }
};

// Walks the tree from left to right, arguments of aggregates included. Repeats are kept: a + a * b
// gives a, a, b.
void CollectFields(const TNode& n, std::vector<int>& out) {
  if (n.op == TOp::Field) out.push_back(n.field);
  for (const auto& k : n.kids) CollectFields(*k, out);
}

}  // namespace

// The special members are defined here, where TNode is complete, because destroying the tree needs
// its full type.
TZEKExpression::TZEKExpression() = default;
TZEKExpression::~TZEKExpression() = default;
TZEKExpression::TZEKExpression(TZEKExpression&&) noexcept = default;
TZEKExpression& TZEKExpression::operator=(TZEKExpression&&) noexcept = default;

TZEKExpression TZEKExpression::Parse(std::string_view text, const IZEKFieldResolver& fields, bool allowAggregates,
                                     const char* what) {
  TZEKExpression e;
  // The parser keeps a view of the text it is given, so it works on the expression's own copy,
  // which must stay unchanged until parsing is done.
  e.text_ = std::string(text);
  bool blank = true;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') blank = false;
  // Blank text is not an error: root_ stays null, and Empty reports it.
  if (blank) return e;
  TParser p(e.text_, fields, allowAggregates, what);
  e.root_ = p.ParseAll();
  return e;
}

bool TZEKExpression::Empty() const { return root_ == nullptr; }

// Searches the whole tree, so an aggregate inside arithmetic, as in sum(a) / count(*), is found
// too.
bool TZEKExpression::HasAggregate() const {
  struct F {
    static bool Has(const TNode& n) {
      if (n.op == TOp::Sum || n.op == TOp::Min || n.op == TOp::Max || n.op == TOp::Avg || n.op == TOp::Count ||
          n.op == TOp::CountStar)
        return true;
      for (const auto& k : n.kids)
        if (Has(*k)) return true;
      return false;
    }
  };
  return root_ != nullptr && F::Has(*root_);
}

std::vector<int> TZEKExpression::Fields() const {
  std::vector<int> out;
  if (root_) CollectFields(*root_, out);
  return out;
}

// No group is set, so an aggregate in the expression evaluates to null here; EvaluateGroup is the
// call for those.
TZEKValue TZEKExpression::Evaluate(const IZEKValueSource& row) const {
  if (!root_) return TZEKValue::Null();
  TEval e;
  e.row = &row;
  return e.Eval(*root_);
}

bool TZEKExpression::Matches(const IZEKValueSource& row) const {
  // An empty filter lets the row through, whereas Evaluate gives null for the same expression.
  if (!root_) return true;
  TEval e;
  e.row = &row;
  return e.Bool(*root_);
}

TZEKValue TZEKExpression::EvaluateGroup(const std::vector<const IZEKValueSource*>& rows) const {
  if (!root_) return TZEKValue::Null();
  TEval e;
  // Fields outside an aggregate are read from the first row. For rows with qty 2, price 10 and qty
  // 3, price 12, sum(qty) * price gives 5 * 10 = 50. With no rows such fields are null, count(*)
  // is 0 and sums are null.
  e.row = rows.empty() ? nullptr : rows.front();
  e.group = &rows;
  return e.Eval(*root_);
}

}  // namespace zek

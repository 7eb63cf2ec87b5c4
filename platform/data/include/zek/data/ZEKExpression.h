#pragma once
// Filter and aggregate expressions of the client data set.
//
// Grammar (keywords and field names in any letter case, free spacing):
//   expr     := or
//   or       := and { OR and }
//   and      := not { AND not }
//   not      := NOT not | compare
//   compare  := sum [ (= | <> | != | < | > | <= | >=) sum
//                   | IS [NOT] NULL | [NOT] IN ( expr { , expr } ) ]
//   sum      := product { (+ | -) product }
//   product  := unary { (* | /) unary }
//   unary    := - unary | primary
//   primary  := 'text' ('' inside for a quote) | number | TRUE | FALSE | NULL
//             | field | [field name] | "field name" | ( expr )
//             | SUM|MIN|MAX|AVG|COUNT ( expr | * )      (aggregate expressions only)
//
// Comparisons: null equals null and the empty text, so "F<>''" drops null and empty values
// and "F=''" keeps them; <, >, <=, >= with a null side are false. Texts compare by their
// code page 936 bytes, case-sensitively; a text against a number or date is converted first.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKValue.h"

namespace zek {

// Where an expression reads its field values from (one row).
class IZEKValueSource {
public:
  virtual ~IZEKValueSource() = default;
  virtual const TZEKValue& FieldValue(int field) const = 0;
};

// Maps a field name to the index FieldValue takes, or -1 when there is no such field.
class IZEKFieldResolver {
public:
  virtual ~IZEKFieldResolver() = default;
  virtual int ResolveField(std::string_view name) const = 0;
};

// Three-way comparison of two values by the rules above; returns false in `ordered` when
// either side is null (then only equality is meaningful: `result` is 0 when both are null or
// one is null and the other the empty text, else 1).
int ZEKCompareValues(const TZEKValue& a, const TZEKValue& b, bool& ordered);

class TZEKExpression {
public:
  TZEKExpression();
  ~TZEKExpression();
  TZEKExpression(TZEKExpression&&) noexcept;
  TZEKExpression& operator=(TZEKExpression&&) noexcept;

  // Throws EZEKDataError naming the expression on any syntax fault or unknown field.
  // `what` names the kind of expression in the message ("filter", "aggregate").
  static TZEKExpression Parse(std::string_view text, const IZEKFieldResolver& fields,
                              bool allowAggregates = false, const char* what = "filter");

  bool Empty() const;
  const std::string& Text() const { return text_; }
  bool HasAggregate() const;
  // Field indices the expression reads.
  std::vector<int> Fields() const;

  TZEKValue Evaluate(const IZEKValueSource& row) const;
  // True only for a true Boolean result (null and false are false; numbers: non-zero).
  bool Matches(const IZEKValueSource& row) const;
  // Aggregate expression over a group of rows (an empty group gives null aggregates).
  TZEKValue EvaluateGroup(const std::vector<const IZEKValueSource*>& rows) const;

  struct TNode;

private:
  std::string text_;
  std::unique_ptr<TNode> root_;
};

}  // namespace zek

#pragma once
// What the member-system package needs from the client shell and the platform, in one
// narrow place: the current login context of the client runtime, the SQL pipe, the
// warning box and the SQL literal quoting (ClientRuntime(), TCADBPipe, ShowWarningMessage,
// QuotedStr).
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

// Rows of an SQL-pipe answer: the selected columns in the order selected, every value as
// text (NULL as the empty text).
class TMemberSysQueryResult {
public:
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;

  int RecordCount() const { return static_cast<int>(Rows.size()); }
  // Column index by case-insensitive name, -1 when absent.
  int FieldIndex(std::string_view name) const;
  // Value of a named column in a row; throws std::runtime_error when the column is missing.
  const std::string& FieldByName(int row, std::string_view name) const;
};

// The AsString text of the client runtime's login context.
std::string MemberSysClientRuntimeContext();
// The shell's SQL pipe (TCADBPipe::GetData): the answer rows; raises on failure.
TMemberSysQueryResult MemberSysSqlPipeGetData(const std::string& context, const std::string& query);
// The shell's warning box.
void MemberSysShowWarningMessage(const std::string& text, const std::string& title);

// A value as a quoted SQL literal, any quote inside doubled.
std::string MemberSysQuoteSql(std::string_view value);

}  // namespace zek

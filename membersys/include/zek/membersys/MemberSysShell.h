#pragma once
// What the member-system package needs from the client shell and the platform, in one
// narrow place: the current login context of the client runtime, the SQL pipe, the
// warning box and the SQL literal quoting. Each goes to the real shell service
// (ClientRuntime(), TCADBPipe, ShowWarningMessage, QuotedStr) unless a hook is installed in
// its place (tests, or a shell that routes them elsewhere).
#include <functional>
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

struct TMemberSysShellHooks {
  // The AsString text of the client runtime's login context (ClientRuntime()).
  std::function<std::string()> ClientRuntimeContext;
  // TCADBPipe::GetData(context, query): the answer rows; raises on failure.
  std::function<TMemberSysQueryResult(const std::string& context, const std::string& query)>
      SqlPipeGetData;
  // The shell's warning box (ShowWarningMessage(text, title)).
  std::function<void(const std::string& text, const std::string& title)> ShowWarningMessage;
};

// Installs the hooks in place of the current ones; an empty member means the real service.
void SetMemberSysShellHooks(TMemberSysShellHooks hooks);
const TMemberSysShellHooks& MemberSysShellHooks();

std::string MemberSysClientRuntimeContext();
TMemberSysQueryResult MemberSysSqlPipeGetData(const std::string& context, const std::string& query);
// The shell's SQL pipe itself, whatever hook is installed: for a hook that watches the
// package's queries and passes them on.
TMemberSysQueryResult MemberSysShellSqlPipeGetData(const std::string& context, const std::string& query);
void MemberSysShowWarningMessage(const std::string& text, const std::string& title);

// A value as a quoted SQL literal, any quote inside doubled.
std::string MemberSysQuoteSql(std::string_view value);

}  // namespace zek

/*
 * Holds one process-wide set of callbacks through which the member code reaches the client shell,
 * and looks up fields of a query result by column name. SetMemberSysShellHooks fills the set, and
 * the wrapper functions read it on each call. With no hook set, the context comes back empty and a
 * warning is dropped, but a query throws.
 */
#include "zek/membersys/MemberSysShell.h"

namespace zek {

namespace {

TMemberSysShellHooks& Hooks() {
  static TMemberSysShellHooks hooks;
  return hooks;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

int TMemberSysQueryResult::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    // With duplicate column names the first one wins.
    if (SameTextIgnoringCase(Columns[i], name)) return static_cast<int>(i);
  }
  return -1;
}

const std::string& TMemberSysQueryResult::FieldByName(int row, std::string_view name) const {
  int index = FieldIndex(name);
  if (index < 0) throw std::runtime_error("Field '" + std::string(name) + "' not found");
  // A negative row turns into a huge index, so at() throws for it as for a row past the end.
  const auto& values = Rows.at(static_cast<std::size_t>(row));
  return values.at(static_cast<std::size_t>(index));
}

void SetMemberSysShellHooks(TMemberSysShellHooks hooks) {
  auto& current = Hooks();
  // An empty member leaves the earlier hook in place, so hooks can be set one at a time.
  if (hooks.ClientRuntimeContext) current.ClientRuntimeContext = std::move(hooks.ClientRuntimeContext);
  if (hooks.SqlPipeGetData) current.SqlPipeGetData = std::move(hooks.SqlPipeGetData);
  if (hooks.ShowWarningMessage) current.ShowWarningMessage = std::move(hooks.ShowWarningMessage);
}

const TMemberSysShellHooks& MemberSysShellHooks() { return Hooks(); }

std::string MemberSysClientRuntimeContext() {
  const auto& hook = Hooks().ClientRuntimeContext;
  return hook ? hook() : std::string();
}

TMemberSysQueryResult MemberSysSqlPipeGetData(const std::string& context, const std::string& query) {
  const auto& hook = Hooks().SqlPipeGetData;
  if (!hook) throw std::runtime_error("The SQL pipe of the client shell is not available");
  return hook(context, query);
}

void MemberSysShowWarningMessage(const std::string& text, const std::string& title) {
  const auto& hook = Hooks().ShowWarningMessage;
  if (hook) hook(text, title);
}

std::string MemberSysQuoteSql(std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '\'';
  for (char c : value) {
    // Doubles each quote: O'Neil becomes 'O''Neil'.
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace zek

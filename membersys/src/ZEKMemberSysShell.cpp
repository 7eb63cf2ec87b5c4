/*
 * Puts the login context, the SQL pipe, the warning dialog and SQL quoting behind plain functions,
 * so callers deal in strings. A query answer is unpacked from a client data set into column names
 * and rows of text, and cells are then read by row number and column name.
 */
#include "zek/membersys/ZEKMemberSysShell.h"

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/qxText.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/message_dialogs.h"

#include <utility>

namespace zek {

int TMemberSysQueryResult::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    if (SameTextAscii(Columns[i], name)) return static_cast<int>(i);
  }
  return -1;
}

const std::string& TMemberSysQueryResult::FieldByName(int row, std::string_view name) const {
  int index = FieldIndex(name);
  // A missing column raises here, while a bad row raises from at(): a row of -1 becomes a huge
  // index. The returned reference points into Rows and lasts no longer than the result.
  if (index < 0) throw std::runtime_error("Field '" + std::string(name) + "' not found");
  const auto& values = Rows.at(static_cast<std::size_t>(row));
  return values.at(static_cast<std::size_t>(index));
}

std::string MemberSysClientRuntimeContext() { return ClientRuntime().LoginContext().AsString(); }

TMemberSysQueryResult MemberSysSqlPipeGetData(const std::string& context, const std::string& query) {
  // Its packet is read through a client data set.
  TCADBPipe pipe;
  TZEKClientDataSet data;
  data.SetData(pipe.GetData(context, query));
  TMemberSysQueryResult result;
  // An inactive data set yields no columns at all, whereas an active one without records still
  // yields its column names. Callers can tell the two apart with FieldIndex.
  if (!data.Active()) return result;
  for (int i = 0; i < data.FieldCount(); ++i) result.Columns.push_back(data.Fields(i).FieldName());
  for (data.First(); !data.Eof(); data.Next()) {
    std::vector<std::string> row;
    row.reserve(result.Columns.size());
    for (int i = 0; i < data.FieldCount(); ++i) row.push_back(data.Fields(i).AsString());
    result.Rows.push_back(std::move(row));
  }
  return result;
}

void MemberSysShowWarningMessage(const std::string& text, const std::string& title) {
  ShowWarningMessage(text, title);
}

std::string MemberSysQuoteSql(std::string_view value) { return QuotedStr(value); }

}  // namespace zek

/*
 * Serves the money limits of sale points: one call lists rows of a view with columns and
 * conditions chosen by the workstation, the other tells whether a further amount still fits. Both
 * resolve the caller from the session first and stay within that caller's node. In the listing,
 * column names are replaced by the schema's own spelling before they enter the SQL text, and
 * values are passed as parameters.
 */
#include "zek/server/ZEKGroupMaxSaleMoney.h"

#include <cmath>

#include "zek/contracts/IGroupMaxSaleMoneyServer.h"
#include "zek/data/ZEKMoney.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKSaleChecks.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TGroupMaxSaleMoney_serv = TqxContractServant<IGroupMaxSaleMoneyServer>;
using TGroupMaxSaleMoney_stub = TqxContractStub<IGroupMaxSaleMoneyServer>;

class TZEKGroupMaxSaleMoney : public TGroupMaxSaleMoney_serv {
public:
  explicit TZEKGroupMaxSaleMoney(TZEKSessions& sessions) : sessions_(sessions) {}
  TqxPacket LoadGroupMaxSaleMoney(const std::string& context, const std::vector<std::string>& fields,
                                  const std::vector<std::string>& conditionColumns,
                                  const std::vector<std::string>& conditionValues) override;
  bool CheckGroupMaxSaleMoney(const std::string& context, const std::string& nodeCode, const std::string& groupCode,
                              double amount) override;

private:
  TZEKSessions& sessions_;
};

namespace {

constexpr const char* kMoneyView = "ZEK_GROUP_MAXSALEMONEY_SHOW";
// Applies to the selected fields and to the conditions separately, so a call may name up to 32 of
// each.
constexpr size_t kMostNames = 32;
// The view's columns as the schema spells them.
std::vector<std::string> MoneyColumns(TZEKDatabase& db) {
  TZEKStatement s(db, "SELECT name FROM pragma_table_info(?)");
  s.BindText(1, kMoneyView);
  std::vector<std::string> names;
  while (s.Step()) names.push_back(s.ColumnText(0));
  return names;
}

// A column the workstation names, as the schema spells it; anything else is refused.
std::string Column(const std::vector<std::string>& columns, const std::string& name) {
  const std::string wanted = ZEKTrim(name);
  for (const auto& c : columns)
    if (ZEKSameName(c, wanted)) return c;
  throw EZEKServerError("销售点金额没有字段 " + wanted);
}

}  // namespace

TqxPacket TZEKGroupMaxSaleMoney::LoadGroupMaxSaleMoney(const std::string& context, const std::vector<std::string>& fields,
                                                       const std::vector<std::string>& conditionColumns,
                                                       const std::vector<std::string>& conditionValues) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // Columns and values are paired by position, so lists of unequal length have no meaning and
  // would be indexed past the end.
  if (conditionColumns.size() != conditionValues.size()) throw EZEKServerError("查询条件的字段与取值个数不符");
  if (fields.size() > kMostNames || conditionColumns.size() > kMostNames) throw EZEKServerError("字段太多");
  const std::vector<std::string> columns = MoneyColumns(db);

  std::vector<std::string> chosen;
  for (const auto& f : fields) {
    const std::string c = Column(columns, f);
    // Compared after Column has returned the schema's spelling, so two accepted spellings of one
    // column count as a repeat.
    for (const auto& earlier : chosen)
      if (earlier == c) throw EZEKServerError("字段 " + c + " 重复");
    chosen.push_back(c);
  }
  // Naming no fields asks for all columns, in the view's order.
  if (chosen.empty()) chosen = columns;

  std::string sql = "SELECT ";
  for (size_t i = 0; i < chosen.size(); ++i) sql += (i ? ", " : "") + ZEKQuoteIdentifier(chosen[i]);
  sql += std::string(" FROM ") + kMoneyView + " WHERE NODECODE = :NODE";
  TZEKPacketParams params{{"NODE", TZEKValue::Text(caller.nodeCode)}};
  for (size_t i = 0; i < conditionColumns.size(); ++i) {
    const std::string c = Column(columns, conditionColumns[i]);
    const std::string value = conditionValues[i];
    // Another node's rows are not the caller's to read.
    if (ZEKSameName(c, "NODECODE") && ZEKTrim(value) != caller.nodeCode)
      throw EZEKServerError(kWrongContextMessage);
    // Named by position, not by column, so two conditions on one column get separate parameters,
    // C0 and C1, and both must hold.
    const std::string param = "C" + std::to_string(i);
    sql += " AND " + ZEKQuoteIdentifier(c) + " = :" + param;
    params.emplace_back(param, TZEKValue::Text(value));
  }
  // Sorting works even when these two columns are not among those chosen.
  sql += " ORDER BY GROUPCODE, CREATEGROUP";
  TZEKPacket packet = ZEKBuildPacket(db, {sql, "", {}}, params);
  return TqxPacket::Of(ZEKEncodePacket(packet));
}

bool TZEKGroupMaxSaleMoney::CheckGroupMaxSaleMoney(const std::string& context, const std::string& nodeCode,
                                                   const std::string& groupCode, double amount) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  if (ZEKTrim(nodeCode) != caller.nodeCode) throw EZEKServerError(kWrongContextMessage);
  // Infinity and NaN are refused here because they would make the comparison with a limit
  // meaningless; zero is accepted.
  if (!std::isfinite(amount) || amount < 0) throw EZEKServerError("销售金额无效");
  const std::string group = ZEKTrim(groupCode);
  // The caller's sale point for products of that owner group; the earlier sale window
  // names the caller's own group, meaning every row of its sale point.
  TZEKStatement s(db,
                  "SELECT MAXSALEMONEY, ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY WHERE NODECODE = ?1 AND "
                  "GROUPCODE = ?2 AND (CREATEGROUP = ?3 OR (?3 = ?2 AND NOT EXISTS (SELECT 1 FROM "
                  "ZEK_GROUP_MAXSALEMONEY m WHERE m.NODECODE = ?1 AND m.GROUPCODE = ?2 AND m.CREATEGROUP = ?3)))");
  s.BindText(1, caller.nodeCode);
  // The caller's own group selects GROUPCODE, the group passed in selects CREATEGROUP. For a
  // caller in group 00002, passing 00001 picks the row 00002/00001. Passing 00002 picks
  // 00002/00002 if that row exists, otherwise all rows of GROUPCODE 00002.
  s.BindText(2, caller.groupCode);
  s.BindText(3, group);
  // Each row found must have room for the amount, and the first that has not decides. With no row
  // there is no limit to break, and the answer is true.
  while (s.Step())
    if (!ZEKSaleMoneyFits(s.ColumnDouble(0), s.ColumnDouble(1), amount)) return false;
  return true;
}

void ZEKInstallGroupMaxSaleMoney(TZEKORBServer& server, TZEKSessions& sessions) {
  TGroupMaxSaleMoney_stub::RegisterStub();
  // The factory keeps a reference to the sessions, so they must live as long as the server can
  // create servants.
  server.SetServantClass(IGroupMaxSaleMoneyServer::kInterfaceName, [&sessions] { return std::make_unique<TZEKGroupMaxSaleMoney>(sessions); });
}

}  // namespace zek

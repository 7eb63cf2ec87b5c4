/*
 * Decides whether a caller's group may make a sale: how many tickets at once, which kinds of seat
 * and for how much money. A check that passes simply returns, and one that fails throws
 * EZEKServerError with text for the clerk. Limits and privileges are looked up under the caller's
 * node, and nothing here writes to the database.
 */
#include "zek/server/ZEKSaleChecks.h"

#include <set>

#include "zek/data/ZEKMoney.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"

namespace zek {

namespace {

// Kinds sold under a privilege row instead of by owning the product or place. Expects the code
// already trimmed and in upper case.
bool IsReserveKind(const std::string& kind) {
  return kind == "E" || kind == "F" || kind == "K" || kind == "H" || kind == "T";
}

}  // namespace

// No row at all means no limit, which differs from a row holding 0: that one refuses any order
// with a seat.
std::optional<std::int64_t> ZEKMaxTicketsPerOrder(TZEKDatabase& db, const std::string& nodeCode,
                                                  const std::string& productCode, const std::string& groupCode) {
  // The sort key is 0 for the group's own row and 1 for '(SYSTEM)', so with 4 for the group and 10
  // for '(SYSTEM)' the answer is 4.
  TZEKStatement s(db,
                  "SELECT MAXTICKETNUM FROM ZEK_MAXSALETICKETNUM WHERE NODECODE = ? AND PRODUCTCODE = ? "
                  "AND GROUPCODE IN (?, '(SYSTEM)') ORDER BY GROUPCODE = '(SYSTEM)' LIMIT 1");
  s.BindText(1, nodeCode);
  s.BindText(2, ZEKTrim(productCode));
  s.BindText(3, groupCode);
  if (!s.Step()) return std::nullopt;
  return s.ColumnInt(0);
}

void ZEKCheckOrderSeats(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode,
                        const std::vector<std::string>& seatKinds) {
  const std::string product = ZEKTrim(productCode);
  const std::optional<std::int64_t> most = ZEKMaxTicketsPerOrder(db, caller.nodeCode, product, caller.groupCode);
  if (most && static_cast<std::int64_t>(seatKinds.size()) > *most)
    throw EZEKServerError("每次票张销售数量不能超过" + std::to_string(*most) + "张！");

  TZEKStatement p(db, "SELECT CREATEGROUP, PLACEGROUP FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
  p.BindText(1, caller.nodeCode);
  p.BindText(2, product);
  if (!p.Step()) throw EZEKServerError("演出 " + product + " 不存在");
  // Without the empty test, a caller with no group would own every product whose CREATEGROUP is
  // blank.
  const bool owner = !caller.groupCode.empty() && ZEKTrim(p.ColumnText(0)) == caller.groupCode;
  const bool place = !caller.groupCode.empty() && ZEKTrim(p.ColumnText(1)) == caller.groupCode;
  std::set<std::string> reserves;
  {
    TZEKStatement r(db, "SELECT RESERVECODE FROM ZEK_RESERVE_PRIVILEGE WHERE NODECODE = ? AND PRODUCTCODE = ? AND "
                        "OBJECTCODE = ?");
    r.BindText(1, caller.nodeCode);
    r.BindText(2, product);
    r.BindText(3, caller.groupCode);
    while (r.Step()) reserves.insert(UpperCaseAscii(ZEKTrim(r.ColumnText(0))));
  }
  for (const auto& raw : seatKinds) {
    const std::string kind = UpperCaseAscii(ZEKTrim(raw));
    bool allowed;
    if (kind == "N" || kind == "W") allowed = true;
    else if (kind == "Z" || kind == "C") allowed = place;
    else if (IsReserveKind(kind)) allowed = reserves.count(kind) > 0;
    else allowed = owner && kind != "X";
    if (!allowed) throw EZEKServerError("您所在的用户组无权出售类别为 " + kind + " 的保留座位!");
  }
}

// The tolerance absorbs binary rounding: 0.1 taken plus 0.2 sums to slightly more than a limit of
// 0.3, and still fits.
bool ZEKSaleMoneyFits(double limit, double taken, double amount) { return taken + amount <= limit + kZEKHalfCent; }

// No matching row means no limit; with several, the amount must fit them all.
void ZEKCheckSaleMoney(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode,
                       double amount) {
  TZEKStatement s(db,
                  "SELECT MAXSALEMONEY, ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY WHERE NODECODE = ?1 AND "
                  "GROUPCODE = ?2 AND CREATEGROUP = (SELECT PRODUCTOWNERGROUP FROM ZEK_PRODUCT WHERE NODECODE = ?1 "
                  "AND PRODUCTCODE = ?3)");
  s.BindText(1, caller.nodeCode);
  s.BindText(2, caller.groupCode);
  s.BindText(3, ZEKTrim(productCode));
  while (s.Step())
    if (!ZEKSaleMoneyFits(s.ColumnDouble(0), s.ColumnDouble(1), amount))
      throw EZEKServerError("不能售票，原因如下：销售金额不能超过销售点最高售票金额！");
}

}  // namespace zek

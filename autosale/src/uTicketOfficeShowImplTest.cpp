/*
 * Links the ticket office windows with the platform's sale services, handing ContextText to a
 * service object made on the spot and returning its answer. Between calls it remembers, among
 * other things, the order answer with its code, the reserve flag and the sale classes that fit.
 * GetSaleClassAndPrivileges settles whether sale classes or sale sorts apply, and SaleClassApply
 * tests the classes one by one through ZEKSaleClassApplies. The money limit lives in a data set of
 * the caller: GetGroupMaxSaleMoney fills it before CheckMaxSaleMoney and
 * AccountGroupActualSaleMoney use it.
 */
#include "zek/autosale/uTicketOfficeShowImplTest.h"

#include <cstdlib>

#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/qxText.h"
#include "zek/services/ZEKCASaleSortShow.h"
#include "zek/services/ZEKCATicketFaceShow.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/services/ZEKCATicketPartitionShow.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/ui/message_dialogs.h"

namespace zek::autosale {

namespace {

// The seat counts by price level of the count lines; a count that is no number counts none.
std::vector<std::pair<std::string, int>> ReadCounts(const std::string& text) {
  std::vector<std::pair<std::string, int>> counts;
  for (const auto& [level, count] : ZEKTextPairs(text)) counts.emplace_back(level, ZEKSettingInteger(count, 0));
  return counts;
}

// Reads the current row of ds, so the caller must have placed the cursor first.
bool Filled(TZEKClientDataSet& ds, const char* field) { return !ds.FieldByName(field).AsString().empty(); }

}  // namespace

TTicketOfficeShowImpl::TTicketOfficeShowImpl() : GroupMaxSaleMoney(std::make_unique<TGroupMaxSaleMoney>()) {}
// The unique_ptr needs the complete TGroupMaxSaleMoney when it deletes it, and this file has that
// type because the constructor creates one.
TTicketOfficeShowImpl::~TTicketOfficeShowImpl() = default;

std::string TTicketOfficeShowImpl::GetPrice(const std::string& productCode) {
  return TCATicketPartitionShow().GetPrice(ContextText, productCode);
}

std::string TTicketOfficeShowImpl::GetSection(const std::string& productCode, const std::string& sectionCode) {
  return TCATicketPartitionShow().GetSection(ContextText, productCode, sectionCode);
}

std::string TTicketOfficeShowImpl::GetTicketFace(const std::string& productCode) {
  return TCATicketFaceShow().GetTicketFace(ContextText, productCode);
}

std::string TTicketOfficeShowImpl::RefreshSeat(const std::string& sectionCode, const std::string& productCode) {
  return TCATicketOffice().GetSeat(ContextText, sectionCode, productCode);
}

// Sale classes win over sale sorts. When the product has a class, saleSorts is left untouched and
// not even fetched; otherwise the sorts are loaded and SaleApplyOption tells the caller which of
// the two sets counts.
void TTicketOfficeShowImpl::GetSaleClassAndPrivileges(const std::string& productCode, TZEKClientDataSet& saleClasses,
                                                      TZEKClientDataSet& saleSorts) {
  saleClasses.SetData(TCATicketOffice().GetSaleClass(ContextText, productCode));
  if (saleClasses.Active() && !saleClasses.IsEmpty()) {
    SaleApplyOption = OptSaleClassApply;
    return;
  }
  saleSorts.SetData(GetSaleSortData());
  saleSorts.First();
  SaleApplyOption = OptSaleSortApply;
}

std::string TTicketOfficeShowImpl::GetSaleSortData() { return TCASaleSortShow().GetData(ContextText); }

// Returns true when the sale must be refused, after telling the clerk why.
bool TTicketOfficeShowImpl::MoreThanMaxSaleNum(int count, const std::string& productCode) {
  // A positive answer allows the sale. Zero or a negative one refuses it, and its size is the
  // limit shown: -6 gives a message with 6.
  const std::int32_t allowed = TMaxSaleTicketNum().GetAllowedTicketNum(ContextText, count, productCode);
  if (allowed > 0) return false;
  // Widened before llabs because the lowest 32-bit value has no positive counterpart in 32 bits.
  ShowPromptMessage("每次票张销售数量不能超过" + std::to_string(std::llabs(static_cast<long long>(allowed))) + "张！",
                    "操作提示");
  return true;
}

// Judges the class on the current row of saleClasses without moving that cursor, which
// SaleClassApply relies on for its loop. The cursors of privileges and levels do move. One price
// level that fails rules out the whole class.
bool ZEKSaleClassApplies(const std::string& loginGroup, const std::string& loginUserLevel,
                         const std::vector<std::pair<std::string, int>>& counts, double now,
                         TZEKClientDataSet& saleClasses, TZEKClientDataSet& privileges, TZEKClientDataSet& levels) {
  // A null time counts as 0.0: a missing APPLYTIME sets no lower limit, while a missing ENDTIME
  // lies before now and rules the class out. Both limits are inclusive.
  const auto timeOf = [&](const char* field) {
    const TZEKField f = saleClasses.FieldByName(field);
    return f.IsNull() ? 0.0 : f.AsDateTime();
  };
  if (timeOf("APPLYTIME") > now || timeOf("ENDTIME") < now) return false;
  levels.First();
  if (levels.Eof()) return false;
  // The first level row alone decides the kind for the whole class. The order of the tests
  // matters: a row with both TOTALPRICES and DISCOUNT filled is a Package.
  enum { Package, Gift, Discount } kind;
  if (Filled(levels, "TOTALPRICES")) kind = Package;
  else if (Filled(levels, "GIFTNUM")) kind = Gift;
  else if (Filled(levels, "DISCOUNT")) kind = Discount;
  else return false;
  const std::int64_t ticketNum = saleClasses.FieldByName("TICKETNUM").AsInteger();
  for (const auto& [level, n] : counts) {
    // Levels without seats put no condition on the class, so a list of nothing but zero counts
    // passes once the time and the kind are settled.
    if (n <= 0) continue;
    // Besides testing that the level exists, this puts the cursor on its row, from which the Gift
    // case reads GIFTNUM.
    if (!levels.Locate("PRICELEVEL", TZEKValue::Text(level))) return false;
    switch (kind) {
      case Package:
        // Only whole packages fit: with TICKETNUM 4, 8 seats pass and 6 fail, as 2 are left over.
        // The first test also keeps a zero out of the modulo.
        if (ticketNum <= 0 || n % ticketNum != 0) return false;
        break;
      case Gift: {
        // A group is the tickets bought plus those given: TICKETNUM 10 and GIFTNUM 1 make 11, so
        // 22 seats pass and 20 fail with 9 left over.
        const std::int64_t group = levels.FieldByName("GIFTNUM").AsInteger() + ticketNum;
        if (group <= 0 || n % group != 0) return false;
        break;
      }
      case Discount:
        // Here TICKETNUM is a minimum, not a multiple: with 10, a count of 10 or 13 passes and 9
        // fails.
        if (n < ticketNum) return false;
        break;
    }
    bool own = false, withdrawn = false, system = false;
    // The scan runs to the end because rows may come in any order: an own row can follow the
    // system row, and a later own row can still withdraw the right.
    for (privileges.First(); !privileges.Eof(); privileges.Next()) {
      if (privileges.FieldByName("SALECLASSLEVEL").AsString() != level) continue;
      const std::string object = privileges.FieldByName("OBJECTCODE").AsString();
      // The user's own level only: no level stands in for another here.
      if (object == loginUserLevel && privileges.FieldByName("GROUPCODE").AsString() == loginGroup) {
        own = true;
        withdrawn = withdrawn || privileges.FieldByName("ISVALID").AsString() == "N";
      } else if (object == "(SYSTEM)") {
        system = true;
      }
    }
    // Own rows outrank the system row. One own row with ISVALID "N" refuses the level even if a
    // system row grants it; without an own row, the system row is required.
    if (own ? withdrawn : !system) return false;
  }
  return true;
}

bool TTicketOfficeShowImpl::SaleClassApply(const std::string& counts, TZEKClientDataSet& saleClasses,
                                           TZEKClientDataSet& privileges, TZEKClientDataSet& levels) {
  // Both results are cleared first, so a refusal leaves no codes of an earlier sale behind.
  SaleClassCodeStr.clear();
  ApplicableSaleClasses.clear();
  const TZEKContext context = ZEKContextOf(ContextText);
  const auto seatCounts = ReadCounts(counts);
  // Read once, so that every class is judged against the same moment.
  const double now = ZEKDateTimeToDouble(ZEKNow());
  for (saleClasses.First(); !saleClasses.Eof(); saleClasses.Next())
    if (ZEKSaleClassApplies(context.LoginGroupCode(), context.LoginUserLevel(), seatCounts, now, saleClasses,
                            privileges, levels))
      ApplicableSaleClasses.push_back(saleClasses.FieldByName("SALECLASSCODE").AsString());
  SaleClassCodeStr = ZEKJoinLines(ApplicableSaleClasses);
  if (!ApplicableSaleClasses.empty()) return true;
  ShowPromptMessage("没有合适的销售政策出票！", "操作提示");
  return false;
}

// The two answers differ: the return value is true for a mix of reserved and other seats, while
// IsPlaceReserve is set only when the reserve is all there is. For any other outcome both are
// false.
bool TTicketOfficeShowImpl::ComfirmPlaceReserve(const std::string& seatChanges) {
  const TZEKVenueReserve reserve = ZEKVenueReserveOf(seatChanges);
  IsPlaceReserve = reserve == TZEKVenueReserve::Only;
  return reserve == TZEKVenueReserve::Mixed;
}

bool TTicketOfficeShowImpl::CreateOrderAndBooking(bool isBooking, const std::string& productCode,
                                                  const std::string& sectionCode, int count,
                                                  const std::string& seatChanges) {
  OrderData.SetData(
      TCATicketOffice().CreateOrderAndBooking(isBooking, ContextText, productCode, sectionCode, count, seatChanges));
  // Without an order row OrderCode keeps its former value, so callers must go by the returned flag
  // and not by the code.
  if (!OrderData.Active() || OrderData.IsEmpty()) return false;
  OrderData.First();
  OrderCode = OrderData.FieldByName("ORDERCODE").AsString();
  return true;
}

bool TTicketOfficeShowImpl::ReleaseSeat(const std::string& orderCode) {
  return TCATicketOffice().ReleaseSeat(ContextText, orderCode);
}

bool TTicketOfficeShowImpl::AccountFail(const std::string& orderCode) {
  return TCATicketOffice().ISAccountFail(ContextText, orderCode);
}

// An empty sale type is sent as "1" and an empty sort as "01", so callers without a choice get
// these defaults.
bool TTicketOfficeShowImpl::Account(const std::string& saleType, const std::string& sortCode,
                                    const std::string& orderCode, const std::string& orderPacket,
                                    const std::string& moneyPacket) {
  return TCATicketOffice().SaleAccount(ContextText, saleType.empty() ? "1" : saleType,
                                       sortCode.empty() ? "01" : sortCode, orderCode, orderPacket, moneyPacket);
}

// Unlike Account, this passes an empty sale type or sort on as it is; FreeBooking sends an empty
// type for sorts other than "01" and "08".
bool TTicketOfficeShowImpl::SaveForeBookInfo(const std::string& saleType, const std::string& sortCode,
                                             const std::string& orderCode, const std::string& orderPacket) {
  return TCATicketOffice().SaveFreeBookInfo(ContextText, saleType, sortCode, orderCode, orderPacket);
}

std::string TTicketOfficeShowImpl::OutputTicket(const std::string& seatCode, const std::string& outputKind,
                                                const std::string& giftFlag, const std::string& saleClassCode) {
  return TCATicketOffice().OutputTicket(ContextText, seatCode, outputKind, giftFlag, saleClassCode);
}

void TTicketOfficeShowImpl::GetGroupMaxSaleMoney(TZEKClientDataSet& moneyData) {
  // Closed before loading, so that the limit of an earlier load is not taken for the current one.
  if (moneyData.Active()) moneyData.Close();
  const TZEKContext context = ZEKContextOf(ContextText);
  // The platform's loader reads these as column and bound value, never as SQL.
  const std::vector<std::string> conditions{"NodeCode=" + QuotedStr(context.LoginNodeCode()),
                                            "GroupCode=" + QuotedStr(context.LoginGroupCode())};
  const std::vector<std::string> fields{"NodeCode",     "GroupCode",  "ActualSaleMoney", "GroupName",
                                        "MaxSaleMoney", "CreateUser", "CreateUserName",  "CreateTime"};
  GroupMaxSaleMoney->LoadGroupMaxSaleMoney(ZEKJoinLines(fields), ZEKJoinLines(conditions), ContextText, moneyData);
}

bool TTicketOfficeShowImpl::CheckMaxSaleMoney(TZEKMoney amount, TZEKClientDataSet& moneyData) {
  // No loaded row stands for a group without a limit, so the sale passes without asking the
  // service.
  if (!moneyData.Active() || moneyData.IsEmpty()) return true;
  const TZEKContext context = ZEKContextOf(ContextText);
  // moneyData only tells that a limit exists; the amount itself is checked by GroupMaxSaleMoney
  // for the login's node and group.
  if (GroupMaxSaleMoney->CheckGroupMaxSaleMoney(context.LoginNodeCode(), context.LoginGroupCode(), ContextText,
                                                ZEKMoneyToDouble(amount)))
    return true;
  ShowPromptMessage("不能售票，原因如下：销售金额不能超过代理点最高售票金额！", "操作提示");
  return false;
}

void TTicketOfficeShowImpl::AccountGroupActualSaleMoney(TZEKMoney amount, TZEKClientDataSet& moneyData) {
  ZEKAddActualSaleMoney(moneyData, ZEKMoneyToDouble(amount));
}

}  // namespace zek::autosale

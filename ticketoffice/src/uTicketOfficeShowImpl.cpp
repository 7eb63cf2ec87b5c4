/*
 * Carries out the ticket office's work between its forms and the services: product data, sale
 * checks, orders, payment, ticket output, sale point money and the choice of sale classes.
 * ContextText goes with each service call, so SetContext has to come first. A method makes its own
 * short-lived service or pipe, gets back a packet, and either returns it or loads it into a data
 * set. OrderCode, OrderData, IsPlaceReserve, TicketInfo and SaleClassCodeStr keep results between
 * calls; for example, ComfirmPlaceReserve sets the flag that CreateOrderAndBooking writes into the
 * order.
 */
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCATicketFaceShow.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/services/ZEKCATicketPartitionShow.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

// Set and cleared by the constructor and destructor below; null while no logic object has been
// made.
TTicketOfficeShowImpl* TicketOfficeShowImpl = nullptr;

namespace {

using TCounts = std::vector<std::pair<std::string, std::string>>;

// Takes off spaces and tabs at both ends and '\r' at the end only. CountOf uses it on the value,
// not on the level name.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The count of a level; no line means no seats, a text that is no number gives nothing.
std::optional<std::int64_t> CountOf(const TCounts& counts, std::string_view level) {
  // Names are compared exactly, and the first match decides even when its value is no number.
  for (const auto& [name, value] : counts) {
    if (name != level) continue;
    const std::string v = Trimmed(value);
    std::int64_t n = 0;
    const char* first = v.data();
    // A leading '+' has to be skipped by hand, since std::from_chars does not take one.
    if (!v.empty() && v.front() == '+') ++first;
    const auto [at, ec] = std::from_chars(first, v.data() + v.size(), n);
    // Leftover characters count as failure: "12 a" gives nullopt rather than 12. A number too
    // large for 64 bits also ends here, through ec.
    if (v.empty() || ec != std::errc() || at != v.data() + v.size()) return std::nullopt;
    return n;
  }
  return 0;
}

// Tests the text, not the amount, so a field that reads "0" is filled.
bool Filled(TZEKClientDataSet& ds, const char* field) { return !ds.FieldByName(field).AsString().empty(); }

// Exact, case-sensitive search among the current class's rows; withdrawn rows are skipped
// when `validOnly`.
bool FindRow(TZEKClientDataSet& ds, const std::vector<std::pair<const char*, std::string>>& keys, bool validOnly,
             bool* withdrawn = nullptr) {
  // Starts from the first row each time and stops on the match, so the caller can read further
  // fields of that row. Without a match the cursor is left at the end.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    bool match = true;
    for (const auto& [field, value] : keys)
      if (ds.FieldByName(field).AsString() != value) {
        match = false;
        break;
      }
    if (!match) continue;
    // Level rows are searched this way; they carry no ISVALID field, so it must not be read for
    // them.
    if (!validOnly && withdrawn == nullptr) return true;
    const bool isWithdrawn = ds.FieldByName("ISVALID").AsString() == "N";
    // Goes on to later rows, so a valid row behind a withdrawn one with the same keys is still
    // found.
    if (validOnly && isWithdrawn) continue;
    if (withdrawn != nullptr) *withdrawn = isWithdrawn;
    return true;
  }
  return false;
}

// The pricing rule of a class, which settles how SaleClassTest checks the seat count of each
// level.
enum class TMethod { None, Package, Gift, Discount };

}  // namespace

// The global names the logic object made last, while it lives.
TTicketOfficeShowImpl::TTicketOfficeShowImpl() : GroupMaxSaleMoney(std::make_unique<TGroupMaxSaleMoney>()) {
  TicketOfficeShowImpl = this;
}

TTicketOfficeShowImpl::~TTicketOfficeShowImpl() {
  // Cleared only by the object it names. If A is made and then B, destroying A leaves the global
  // on B; destroying B sets it to null even though A still lives.
  if (TicketOfficeShowImpl == this) TicketOfficeShowImpl = nullptr;
}

void TTicketOfficeShowImpl::SetSharedModule(TTicketOfficeShowDM* shared) { FShared = shared; }

// Turns a missing module into std::logic_error, so callers can use the reference without a null
// test.
TTicketOfficeShowDM& TTicketOfficeShowImpl::SharedModule() const {
  TTicketOfficeShowDM* shared = FShared.data();
  if (shared == nullptr) throw std::logic_error("TicketOfficeShowDM does not exist");
  return *shared;
}

// Takes effect from the next service call on; data already loaded is not fetched again.
void TTicketOfficeShowImpl::SetContext(const std::string& text) { ContextText = text; }
// A successful CreateOrderAndBooking overwrites this value.
void TTicketOfficeShowImpl::SetOrderCode(const std::string& text) { OrderCode = text; }
// SaleClassApply clears this text and builds it anew.
void TTicketOfficeShowImpl::SetSaleClassCodeStr(const std::string& text) { SaleClassCodeStr = text; }

// ---- product data ----

std::string TTicketOfficeShowImpl::GetPrice(const std::string& productCode) {
  TCATicketPartitionShow service;
  return service.GetPrice(ContextText, productCode);
}

std::string TTicketOfficeShowImpl::GetSection(const std::string& productCode, const std::string& sectionCode) {
  TCATicketPartitionShow service;
  return service.GetSection(ContextText, productCode, sectionCode);
}

std::string TTicketOfficeShowImpl::GetTicketFace(const std::string& productCode) {
  TCATicketFaceShow service;
  return service.GetTicketFace(ContextText, productCode);
}

// The section comes before the product here, but after it in GetSection. Both are strings, so the
// compiler does not notice a swap.
std::string TTicketOfficeShowImpl::RefreshSeat(const std::string& sectionCode, const std::string& productCode) {
  TCATicketOffice service;
  return service.GetSeat(ContextText, sectionCode, productCode);
}

// Loads the packet into saleClasses alone. Levels and privileges come as nested sets inside its
// rows, once the sets are joined by ZEKPrepareSaleClassSets.
void TTicketOfficeShowImpl::GetSaleClassAndPrivileges(const std::string& productCode, TZEKClientDataSet& saleClasses,
                                                      TZEKClientDataSet&) {
  TCATicketOffice service;
  saleClasses.SetData(service.GetSaleClass(ContextText, productCode));
}

// ---- sale checks and the order ----

bool TTicketOfficeShowImpl::MoreThanMaxSaleNum(int count, const std::string& productCode) {
  const auto checker = std::make_unique<TMaxSaleTicketNum>();
  const std::int32_t allowed = checker->GetAllowedTicketNum(ContextText, count, productCode);
  // A positive answer lets the sale go on. Zero or less stops it, and the size of the number is
  // the limit shown: -6 gives "不能超过6张" and the method returns true.
  if (allowed > 0) return false;
  // Widened before llabs, because the lowest 32-bit value has no positive counterpart in 32 bits.
  ShowPromptMessage("每次票张销售数量不能超过" + std::to_string(std::llabs(static_cast<long long>(allowed))) + "张！",
                    "Message");
  return true;
}

// Call it before CreateOrderAndBooking for the same seats, because the flag set here stays until
// the next call. Only a pure venue reserve sets it; a mixed choice returns prcMixed and leaves the
// flag false.
int TTicketOfficeShowImpl::ComfirmPlaceReserve(const std::string& seatChanges) {
  const TZEKVenueReserve reserve = ZEKVenueReserveOf(seatChanges);
  IsPlaceReserve = reserve == TZEKVenueReserve::Only;
  return reserve == TZEKVenueReserve::Mixed ? prcMixed : reserve == TZEKVenueReserve::Only ? prcOnly : prcNone;
}

// Returns false when the service sends no order row; OrderCode then still holds its earlier value,
// while OrderData has already been replaced.
bool TTicketOfficeShowImpl::CreateOrderAndBooking(bool isBooking, const std::string& productCode,
                                                  const std::string& sectionCode, int count,
                                                  const std::string& seatChanges) {
  // The inner block ends the service object before the packet is unpacked.
  std::string packet;
  {
    TCATicketOffice service;
    packet = service.CreateOrderAndBooking(isBooking, ContextText, productCode, sectionCode, count, seatChanges);
  }
  OrderData.SetData(packet);
  if (!OrderData.Active() || OrderData.IsEmpty()) return false;
  OrderData.First();
  OrderData.Edit();
  // The flag is added on this side, to the first row only.
  OrderData.FieldByName("ISPlaceReserve").SetAsString(IsPlaceReserve ? "Y" : "N");
  OrderData.Post();
  OrderCode = OrderData.FieldByName("OrderCode").AsString();
  return true;
}

// Works on the order code passed in; the member OrderCode is neither read nor cleared.
bool TTicketOfficeShowImpl::ReleaseSeat(const std::string& orderCode) {
  TCATicketOffice service;
  return service.ReleaseSeat(ContextText, orderCode);
}

bool TTicketOfficeShowImpl::AccountFail(const std::string& orderCode) {
  TCATicketOffice service;
  return service.ISAccountFail(ContextText, orderCode);
}

// An empty sale type is sent as "1" and an empty sort code as "01". SaveForeBookInfo has no such
// defaults and passes both on as they are.
bool TTicketOfficeShowImpl::Account(const std::string& saleType, const std::string& sortCode,
                                    const std::string& orderCode, const std::string& orderPacket,
                                    const std::string& moneyPacket) {
  TCATicketOffice service;
  return service.SaleAccount(ContextText, saleType.empty() ? "1" : saleType, sortCode.empty() ? "01" : sortCode,
                             orderCode, orderPacket, moneyPacket);
}

bool TTicketOfficeShowImpl::SaveForeBookInfo(const std::string& saleType, const std::string& sortCode,
                                             const std::string& orderCode, const std::string& orderPacket) {
  TCATicketOffice service;
  return service.SaveFreeBookInfo(ContextText, saleType, sortCode, orderCode, orderPacket);
}

// Five string codes in a row, passed on in the same order; an exchanged pair would still compile.
std::string TTicketOfficeShowImpl::OutputTicket(const std::string& seatCode, const std::string& outputKind,
                                                const std::string& giftFlag, const std::string& saleClassCode,
                                                const std::string& productCode) {
  TCATicketOffice service;
  return service.OutputTicket(ContextText, seatCode, outputKind, giftFlag, saleClassCode, productCode);
}

// True means failure: no ticket row came back for the order and seat. On false, the rows found
// stay in TicketInfo.
bool TTicketOfficeShowImpl::OutputTicketFail(const std::string& orderCode, const std::string& seatCode) {
  std::string packet;
  {
    TCATicketOffice service;
    packet = service.GetTicketInfo(ContextText, orderCode, seatCode);
  }
  TicketInfo.SetData(packet);
  return !TicketInfo.Active() || TicketInfo.IsEmpty();
}

// ---- sale point money ----

void TTicketOfficeShowImpl::GetGroupMaxSaleMoney(TZEKClientDataSet& moneyData, const std::string& ownerGroup) {
  // Closed first, so that rows from an earlier load are not taken for the new answer.
  if (moneyData.Active()) moneyData.Close();
  const TZEKContext context = ZEKContextOf(ContextText);
  // One condition per entry, such as NodeCode='01'. The limit is looked up for the login group as
  // set by ownerGroup, so the two groups go into different columns.
  const std::vector<std::string> conditions{"NodeCode=" + QuotedStr(context.LoginNodeCode()),
                                            "GroupCode=" + QuotedStr(context.LoginGroupCode()),
                                            "CreateGroup=" + QuotedStr(ownerGroup)};
  const std::vector<std::string> fields{"NodeCode",     "GroupCode",  "ActualSaleMoney", "GroupName",
                                        "MaxSaleMoney", "CreateUser", "CreateUserName",  "CreateTime",
                                        "GroupOwnerCode", "CreateGroup", "CreateGroupName"};
  GroupMaxSaleMoney->LoadGroupMaxSaleMoney(ZEKJoinLines(fields), ZEKJoinLines(conditions), ContextText, moneyData);
}

// Reloads moneyData on each call, replacing what the caller had in it. Without a row there is no
// limit to check, so the sale is allowed and the checker is not asked.
bool TTicketOfficeShowImpl::CheckMaxSaleMoney(double amount, TZEKClientDataSet& moneyData,
                                              const std::string& ownerGroup) {
  bool result = true;
  GetGroupMaxSaleMoney(moneyData, ownerGroup);
  if (moneyData.Active() && !moneyData.IsEmpty()) {
    const TZEKContext context = ZEKContextOf(ContextText);
    // The group passed here is ownerGroup, not the login group that the load above filters on.
    result = GroupMaxSaleMoney->CheckGroupMaxSaleMoney(context.LoginNodeCode(), ownerGroup, ContextText, amount);
    if (!result) ShowPromptMessage("不能售票，原因如下：销售金额不能超过销售点最高售票金额！", "Message");
  }
  return result;
}

// Does not load anything first: moneyData should already hold the row from GetGroupMaxSaleMoney,
// whose field list includes ActualSaleMoney.
void TTicketOfficeShowImpl::AccountGroupActualSaleMoney(double amount, TZEKClientDataSet& moneyData) {
  ZEKAddActualSaleMoney(moneyData, amount);
}

// ---- SQL pipe queries ----

std::string TTicketOfficeShowImpl::GetReservePrivilegeData(const std::string& productCode,
                                                           const std::string& objectCode) {
  TCADBPipe pipe;
  return pipe.GetData(ContextText, "select * from zek_reserve_privilege where ProductCode = " +
                                       QuotedStr(productCode) + " and ObjectCode = " + QuotedStr(objectCode));
}

// Without a shared module this throws before any query is sent.
void TTicketOfficeShowImpl::GetIDTypeBriefData() { GetIDTypeBriefData(SharedModule()); }

// Fills the module given instead of the one from SetSharedModule. The packet replaces the rows
// that cdsIDTypeBrief held.
void TTicketOfficeShowImpl::GetIDTypeBriefData(TTicketOfficeShowDM& shared) {
  std::string packet;
  {
    TCADBPipe pipe;
    packet = pipe.GetData(ContextText, "select IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE from ZEK_MEMBER_IDENTTYPE");
  }
  shared.cdsIDTypeBrief.SetData(packet);
}

// The inner join leaves out display rows whose PayModeCode is not in ZEK_PAYMODE, and the filter
// keeps those of action module '01'.
std::string TTicketOfficeShowImpl::GetPayModeData() {
  TCADBPipe pipe;
  return pipe.GetData(ContextText,
                      "select d.PayModeCode, d.IsPrintNote, p.CName, p.EName, p.DisPlay from ZEK_PAYMODE_DISPLAY d "
                      "inner join ZEK_PAYMODE p on p.PayModeCode = d.PayModeCode where d.ACTIONMODULE = " +
                          QuotedStr("01"));
}

// Reads the order afresh instead of trusting OrderData. An order of 4 seats passes for seatCount 4
// unless its status is "C"; for seatCount 3 it fails.
bool TTicketOfficeShowImpl::CanSaleAccount(const std::string& orderCode, int seatCount) {
  std::string packet;
  {
    TCADBPipe pipe;
    packet = pipe.GetData(ContextText,
                          "select OrderStatus, SeatCount from ZEK_ORDER_SHOW where OrderCode = " + QuotedStr(orderCode));
  }
  TZEKClientDataSet order("qryOrderState");
  order.SetData(packet);
  // These starting values stand for an order that is not found: 0 seats, which fails for any
  // seatCount other than 0.
  std::int64_t count = 0;
  std::string status;
  if (order.Active() && !order.IsEmpty()) {
    order.First();
    count = order.FieldByName("SeatCount").AsInteger();
    status = order.FieldByName("OrderStatus").AsString();
  }
  return count == seatCount && status != "C";
}

// Finds the login user's own orders in status N, B or P that hold one of the given seats of the
// product. "distinct" names an order once even when it holds several of them.
std::vector<std::string> TTicketOfficeShowImpl::UnheardOrders(const std::string& productCode,
                                                           const std::vector<std::int64_t>& seatCodes) {
  // An empty list would give "in ()", which is not valid SQL.
  if (seatCodes.empty()) return {};
  const TZEKContext context = ZEKContextOf(ContextText);
  std::string seats;
  // The codes are numbers and need no quotes: 101 and 102 become "101, 102".
  for (std::int64_t code : seatCodes) seats += (seats.empty() ? "" : ", ") + std::to_string(code);
  std::string packet;
  {
    TCADBPipe pipe;
    packet = pipe.GetData(
        ContextText,
        "select distinct o.OrderCode from ZEK_SEAT_SHOW s inner join ZEK_ORDER_SHOW o on o.NodeCode = s.NodeCode and "
        "o.OrderCode = s.OrderCode where s.NodeCode = " + QuotedStr(context.LoginNodeCode()) +
            " and s.ProductCode = " + QuotedStr(productCode) + " and s.SeatCode in (" + seats +
            ") and o.CreateUser = " + QuotedStr(context.LoginUserCode()) + " and o.OrderStatus in ('N', 'B', 'P')");
  }
  TZEKClientDataSet orders("qryUnheardOrders");
  orders.SetData(packet);
  std::vector<std::string> codes;
  if (orders.Active())
    for (orders.First(); !orders.Eof(); orders.Next()) codes.push_back(ZEKTrim(orders.Fields(0).AsString()));
  return codes;
}

// ---- sale classes ----

int TTicketOfficeShowImpl::SaleClassTest(const TZEKContext& context, const TCounts& counts, double now,
                                         TZEKClientDataSet& saleClasses, TZEKClientDataSet& levels,
                                         TZEKClientDataSet& privileges) {
  // An empty time reads as the zero date: no end time makes the class unusable.
  const auto timeOf = [&](const char* field) {
    const TZEKField f = saleClasses.FieldByName(field);
    return f.IsNull() ? 0.0 : f.AsDateTime();
  };
  // A missing APPLYTIME sets no lower bound, since the current time is later than the zero date.
  if (now < timeOf("APPLYTIME") || now > timeOf("ENDTIME")) return scaNotApplicable;

  levels.First();
  TMethod method = TMethod::None;
  if (!levels.Eof()) {
    // The order of these tests matters when a row has more than one value: with both TOTALPRICES
    // and DISCOUNT filled, the class is a package.
    if (Filled(levels, "TOTALPRICES")) method = TMethod::Package;
    else if (Filled(levels, "GIFTNUM")) method = TMethod::Gift;
    else if (Filled(levels, "DISCOUNT")) method = TMethod::Discount;
  }
  if (method == TMethod::None) return scaNotApplicable;

  const std::int64_t ticketNum = saleClasses.FieldByName("TICKETNUM").AsInteger();
  std::string userLevel = context.LoginUserLevel();
  if (userLevel == "A") userLevel = "C";
  const std::string group = context.LoginGroupCode();
  bool member = false;

  for (const char* level : FPriceLevel) {
    // Text that is no number rejects the class at once, while a zero or negative count just passes
    // over the level.
    const std::optional<std::int64_t> n = CountOf(counts, level);
    if (!n) return scaNotApplicable;
    if (*n <= 0) continue;
    // Seats on a level that the class has no row for rule it out. On success the cursor rests on
    // that level's row, which the gift case below reads.
    if (!FindRow(levels, {{"PRICELEVEL", level}}, false)) return scaNoLevel;
    switch (method) {
      case TMethod::Package:
        // A package of no tickets cannot be sold.
        if (ticketNum <= 0) return scaNotApplicable;
        // The zero test above must come first, because % by zero is undefined.
        if (*n % ticketNum != 0) return scaCountMisfit;
        break;
      case TMethod::Gift: {
        const std::int64_t groupSize = ticketNum + levels.FieldByName("GIFTNUM").AsInteger();
        if (groupSize <= 0) return scaNotApplicable;
        // With TICKETNUM 10 and GIFTNUM 2, seats have to come in twelves: 24 pass, 20 do not.
        if (*n % groupSize != 0) return scaCountMisfit;
        break;
      }
      case TMethod::Discount:
        // TICKETNUM is a minimum here, not a step: with 5, any count from 5 up passes.
        if (*n < ticketNum) return scaCountMisfit;
        break;
      case TMethod::None: break;
    }
    bool withdrawn = false;
    // Withdrawn rows are included in this search on purpose, so that scaWithdrawn can be told from
    // scaNotGranted. Only when the group has no row at all is the "(SYSTEM)" row asked.
    if (FindRow(privileges, {{"GROUPCODE", group}, {"OBJECTCODE", userLevel}, {"SALECLASSLEVEL", level}}, false,
                &withdrawn)) {
      if (withdrawn) return scaWithdrawn;
    } else if (!FindRow(privileges, {{"OBJECTCODE", "(SYSTEM)"}, {"SALECLASSLEVEL", level}}, true)) {
      return scaNotGranted;
    }
    // A member class still has to pass its other levels.
    if (FindRow(privileges, {{"OBJECTTYPE", "M"}, {"SALECLASSLEVEL", level}}, true)) member = true;
  }
  return member ? scaMember : scaOrdinary;
}

// Returns true when at least one class fits, and leaves the result in SaleClassCodeStr, one
// "code=result" line per class, each ended by "\r\n". Otherwise the text stays empty and the user
// is told.
bool TTicketOfficeShowImpl::SaleClassApply(const std::string& seatCounts, TZEKClientDataSet& saleClasses,
                                           TZEKClientDataSet& levels, TZEKClientDataSet& privileges) {
  SaleClassCodeStr.clear();
  // Both results are emptied before the tests, so nothing from an earlier seat choice remains.
  ApplicableSaleClasses.clear();
  const TZEKContext context = ZEKContextOf(ContextText);
  const TCounts counts = ZEKTextPairs(seatCounts);
  const double now = ZEKDateTimeToDouble(ZEKNow());

  saleClasses.First();
  // Keeps bound controls from following the cursor through every class; EnableControls after the
  // catch must match this call.
  saleClasses.DisableControls();
  try {
    for (; !saleClasses.Eof(); saleClasses.Next()) {
      // Only saleClasses is advanced; levels and privileges have to follow it as its detail sets
      // for each test to see the right rows.
      const int code = SaleClassTest(context, counts, now, saleClasses, levels, privileges);
      if (code == scaOrdinary || code == scaMember)
        ApplicableSaleClasses.push_back(saleClasses.FieldByName("SALECLASSCODE").AsString() + "=" +
                                        std::to_string(code));
    }
  } catch (const std::exception&) {
    // An error ends the tests without a message; the classes accepted so far stand.
  }
  saleClasses.EnableControls();

  for (const auto& line : ApplicableSaleClasses) SaleClassCodeStr += line + "\r\n";
  if (!SaleClassCodeStr.empty()) return true;
  ShowPromptMessage("没有合适的销售政策出票！", "Message");
  return false;
}

}  // namespace zek

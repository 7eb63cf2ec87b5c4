// The logic object's policy arithmetic: what each price level of an order costs under the
// sale class, its gift seats and discounts, and the classes a user may sell.
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKMoney.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

// A level that cannot be computed: the class's data does not fit the order.
class ELevelCalculation : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Tests the field's text rather than its amount; PolicyCalculate uses it to see which kind of rule
// a level row carries.
bool Filled(TZEKClientDataSet& ds, const char* field) { return !ds.FieldByName(field).AsString().empty(); }

TZEKMoney MoneyOf(const TZEKField& field) { return field.AsCurrency(); }

// To the nearest integer, ties to even; a value out of range raises.
std::int64_t RoundHalfEven(double value) { return TZEKValue::Float(value).AsInteger(); }

// Switches the seats' controls off for the walk and, whatever happens, on again with their
// standing filter back.
class TSeatWalk {
public:
  // Takes only a reference, so the seats must outlive the walk. The filter in force at this point
  // stays on during the walk.
  explicit TSeatWalk(TZEKClientDataSet& seats) : FSeats(seats) { FSeats.DisableControls(); }
  ~TSeatWalk() {
    try {
      // An exception between Edit and Post leaves a seat row open; it is cancelled before the
      // filter is touched.
      if (FSeats.State() != TZEKDataSetState::Browse && FSeats.State() != TZEKDataSetState::Inactive) FSeats.Cancel();
      FSeats.SetFiltered(false);
      // The standing filter is this fixed expression, not the one found on entry, so seats without
      // a price level are hidden afterwards.
      FSeats.SetFilter("PRICELEVEL <> ''");
      FSeats.SetFiltered(true);
    } catch (...) {
    }
    // Stands outside the try so that the controls come back even if restoring the filter failed.
    // Nothing may escape a destructor that can run during unwinding, hence the empty handler
    // above.
    FSeats.EnableControls();
  }
  TSeatWalk(const TSeatWalk&) = delete;
  TSeatWalk& operator=(const TSeatWalk&) = delete;

private:
  TZEKClientDataSet& FSeats;
};

}  // namespace

// ---------------------------------------------------------------- the three methods

namespace {

// What the three methods share: the walk over the price-level rows, the sum, and the
// order's amount due and payment afterwards.
struct TLevelStep {
  // Already in edit when the compute function gets it; the function only sets fields and leaves
  // posting to the walk.
  TZEKClientDataSet& discount;
  std::string level;
  // Always above zero, since the walk skips levels without seats.
  std::int64_t seats;
};

// Runs compute once per level that has seats, with cdsSaleClassLevel standing on the rule of the
// same level, and adds up the amounts it returns. A failure at any level becomes a message and
// false; the order and payment are then not written, but level rows posted earlier keep their new
// values.
template <typename TCompute>
bool WalkLevels(TTicketOfficeShowDM& dm, TZEKClientDataSet& order, TZEKClientDataSet& discount,
                TZEKClientDataSet& account, const std::string& isForeBook, TCompute&& compute) {
  TZEKMoney sum = 0;
  // Declared outside the try so that the message can name the level that failed.
  std::string level;
  try {
    for (discount.First(); !discount.Eof(); discount.Next()) {
      const std::int64_t seats = discount.FieldByName("SEATAMOUNT").AsInteger();
      // A level without seats needs no rule and keeps the figures it had.
      if (seats <= 0) continue;
      level = discount.FieldByName("PRICELEVEL").AsString();
      // A level the class has no rule for is not priced by another level's rule.
      if (!dm.cdsSaleClassLevel.Locate("PRICELEVEL", TZEKValue::Text(level)))
        throw ELevelCalculation("no level row");
      discount.Edit();
      sum += compute(TLevelStep{discount, level, seats});
      discount.Post();
    }
  } catch (const std::exception&) {
    // The failing row is still in edit, so its half-written figures are discarded before the
    // message appears.
    TZEKDataModule::CancelOpenEdit(discount);
    ShowPromptMessage(" " + level + " 级票计算失败", "Message");
    return false;
  }
  // Reached only when every level with seats was priced, so the amount due is never a partial sum.
  order.Edit();
  order.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(sum));
  order.Post();
  // A payment is prepared only when the flag is exactly "N". An existing payment row is
  // overwritten rather than joined by a second one, so recalculating does not add payments.
  if (isForeBook == "N") {
    if (account.IsEmpty()) account.Append();
    else account.Edit();
    account.FieldByName("PAYMODECODE").SetAsString("X");
    account.FieldByName("RELACCEPTABLES").SetAsFloat(ZEKMoneyToDouble(sum));
    account.Post();
  }
  return true;
}

}  // namespace

// Prices each level by packages of TICKETNUM tickets sold at the rule's TOTALPRICES. With 3
// tickets for 240, a PRICE of 100 and 6 seats, there are 2 packages, the discount is 100 * 240 /
// 300 = 80, the ticket price is 80 before rounding and the amount is 480.
bool TTicketOfficeShowImpl::TotalPriceCal(TZEKClientDataSet& order, TZEKClientDataSet& discount,
                                          TZEKClientDataSet& account, const std::string& isForeBook,
                                          int postTicketPriceSort) {
  TTicketOfficeShowDM& dm = SharedModule();
  return WalkLevels(SharedModule(), order, discount, account, isForeBook, [&](const TLevelStep& step) -> TZEKMoney {
    const std::int64_t ticketNum = dm.cdsSaleClass.FieldByName("TICKETNUM").AsInteger();
    const TZEKMoney package = MoneyOf(dm.cdsSaleClassLevel.FieldByName("TOTALPRICES"));
    const double price = step.discount.FieldByName("PRICE").AsFloat();
    // Both values are divisors below; raising here lets WalkLevels report the level and cancel its
    // edit.
    if (ticketNum == 0 || price == 0) throw ELevelCalculation("zero divisor");
    // Integer division counts whole packages only.
    const std::int64_t packages = step.seats / ticketNum;
    const double packageAmount = ZEKMoneyToDouble(package);
    step.discount.FieldByName("DISCOUNT")
        .SetAsInteger(RoundHalfEven(100.0 * packageAmount / (static_cast<double>(ticketNum) * price)));
    // The rounded ticket price is for the row alone. The amount comes from the package price, so a
    // package of 3 for 100 still costs exactly 100 although a third of it has no exact price.
    step.discount.FieldByName("TICKETPRICE")
        .SetAsFloat(ZEKRoundTicketPrice(packageAmount / static_cast<double>(ticketNum), postTicketPriceSort));
    const TZEKMoney amount = packages * package;
    step.discount.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(amount));
    return amount;
  });
}

// Prices each level by groups of paid plus free seats and marks the free ones. With TICKETNUM 2,
// GIFTNUM 1, a PRICE of 100 and 6 seats, there are 2 groups, the amount is 100 * 2 * 2 = 400 and
// the discount is 66.67, stored as 67.
bool TTicketOfficeShowImpl::GiftNumCal(TZEKClientDataSet& order, TZEKClientDataSet& discount,
                                       TZEKClientDataSet& account, TZEKClientDataSet& seats,
                                       const std::string& isForeBook) {
  TTicketOfficeShowDM& dm = SharedModule();
  // Lives until the method returns, so one switch-off covers the seat loops of all levels and the
  // filter is restored on failure too.
  TSeatWalk walk(seats);
  return WalkLevels(SharedModule(), order, discount, account, isForeBook, [&](const TLevelStep& step) -> TZEKMoney {
    const std::int64_t paid = dm.cdsSaleClass.FieldByName("TICKETNUM").AsInteger();
    const std::int64_t free = dm.cdsSaleClassLevel.FieldByName("GIFTNUM").AsInteger();
    if (paid + free == 0) throw ELevelCalculation("zero divisor");
    const std::int64_t groups = step.seats / (paid + free);
    const TZEKMoney price = MoneyOf(step.discount.FieldByName("PRICE"));
    // The ticket keeps its full price; the gift shows in TOTALPRICE, DISCOUNT and the seats'
    // status.
    step.discount.FieldByName("TICKETPRICE").SetAsFloat(step.discount.FieldByName("PRICE").AsFloat());
    const TZEKMoney amount = price * paid * groups;
    step.discount.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(amount));
    step.discount.FieldByName("DISCOUNT")
        .SetAsInteger(RoundHalfEven(100.0 * static_cast<double>(paid) / static_cast<double>(paid + free)));
    // The first `free` seats of every group of paid + free, in seat order, are the free ones.
    std::int64_t index = 0;
    for (seats.First(); !seats.Eof(); seats.Next()) {
      // Seats of other levels are passed over without counting, so groups form within one level
      // even when the levels are mixed in the seat order.
      if (seats.FieldByName("PRICELEVEL").AsString() != step.level) continue;
      // Stops after the last whole group, so left-over seats are not marked: with groups of 3 and
      // 7 seats, index 6 gives 6 / 3 = 2 and ends the loop.
      if (index / (paid + free) >= groups) break;
      // With 2 paid and 1 free, indexes 0 and 3 pass this test and become gifts.
      if (index % (paid + free) < free) {
        seats.Edit();
        seats.FieldByName("STATUS").SetAsString(std::string(1, ZEKLetter(TZEKSeatStatus::Gift)));
        seats.Post();
      }
      ++index;
    }
    return amount;
  });
}

// Prices each level at the rule's percentage of PRICE. For a class with sort code 08 it also marks
// every seat of the level as a gift, where GiftNumCal marks only some in each group.
bool TTicketOfficeShowImpl::DiscountCal(TZEKClientDataSet& order, TZEKClientDataSet& discount,
                                        TZEKClientDataSet& account, TZEKClientDataSet& seats,
                                        const std::string& isForeBook, int postTicketPriceSort) {
  TTicketOfficeShowDM& dm = SharedModule();
  const bool giftClass = dm.cdsSaleClass.FieldByName("SORTCODE").AsString() == "08";
  TSeatWalk walk(seats);
  return WalkLevels(SharedModule(), order, discount, account, isForeBook, [&](const TLevelStep& step) -> TZEKMoney {
    const std::int64_t percent = dm.cdsSaleClassLevel.FieldByName("DISCOUNT").AsInteger();
    // The price as money times the percent, then in floating point.
    const TZEKMoney price = MoneyOf(step.discount.FieldByName("PRICE"));
    // Multiplying in integer money keeps the product exact: 33.35 at 50 percent is 333500 * 50 =
    // 16675000, read as 1667.5 and divided to 16.675.
    const double x = ZEKMoneyToDouble(price * percent) / 100.0;
    step.discount.FieldByName("TICKETPRICE").SetAsFloat(ZEKRoundTicketPrice(x, postTicketPriceSort));
    // The unrounded price times the seats, rounded once.
    const double amount = ZEKRoundTicketPrice(static_cast<double>(step.seats) * x, postTicketPriceSort);
    // Three seats at 16.675 are rounded from 50.025, so this total can differ from three times the
    // rounded TICKETPRICE.
    step.discount.FieldByName("TOTALPRICE").SetAsFloat(amount);
    if (giftClass) {
      for (seats.First(); !seats.Eof(); seats.Next()) {
        if (seats.FieldByName("PRICELEVEL").AsString() != step.level) continue;
        seats.Edit();
        seats.FieldByName("STATUS").SetAsString(std::string(1, ZEKLetter(TZEKSeatStatus::Gift)));
        seats.Post();
      }
    }
    // Returns the rounded amount, so the order's sum agrees with the TOTALPRICE values of the
    // rows.
    return ZEKMoneyOf(amount);
  });
}

// Chooses one pricing method for the whole order, runs it, and then stamps the class on the order.
// The class and level sets must already stand on the chosen class's rows. The output arguments are
// written only on success.
bool TTicketOfficeShowImpl::PolicyCalculate(TZEKClientDataSet& order, TZEKClientDataSet& discount,
                                            TZEKClientDataSet& account, TZEKClientDataSet& seats,
                                            const std::string& saleClassCode, const std::string& isForeBook,
                                            int postTicketPriceSort, std::string& sortCode, std::string& saleType,
                                            std::string& appliedSaleClassCode, bool& isGift) {
  TTicketOfficeShowDM& dm = SharedModule();
  TZEKClientDataSet& levels = dm.cdsSaleClassLevel;
  bool done = false;
  // The level row current on entry decides for all levels, and the order of the tests matters: a
  // row with both TOTALPRICES and DISCOUNT filled is priced as a package. An empty level set fails
  // all three tests and ends in the warning.
  if (!levels.Eof() && Filled(levels, "TOTALPRICES"))
    done = TotalPriceCal(order, discount, account, isForeBook, postTicketPriceSort);
  else if (!levels.Eof() && Filled(levels, "GIFTNUM"))
    done = GiftNumCal(order, discount, account, seats, isForeBook);
  else if (!levels.Eof() && Filled(levels, "DISCOUNT"))
    done = DiscountCal(order, discount, account, seats, isForeBook, postTicketPriceSort);
  else {
    ShowWarningMessage("销售政策数据有误 ！", "警告");
    return false;
  }
  // The method has already told the user which level failed, so no second message follows.
  if (!done) return false;

  appliedSaleClassCode = saleClassCode;
  TZEKClientDataSet& cls = dm.cdsSaleClass;
  const bool gift = cls.FieldByName("SORTCODE").AsString() == "08";
  order.Edit();
  order.FieldByName("SALECLASSCODE").SetAsString(saleClassCode);
  // ISSUITE and ISPRINTPRICE are taken over as field values, whereas ISGIFT is derived from the
  // sort code.
  order.FieldByName("ISSUITE").SetValue(cls.FieldByName("ISSUITE").Value());
  order.FieldByName("ISPRINTPRICE").SetValue(cls.FieldByName("ISPRINTED").Value());
  order.FieldByName("ISGIFT").SetAsString(gift ? "Y" : "N");
  order.Post();
  isGift = gift;
  sortCode = ZEKTrim(cls.FieldByName("SORTCODE").AsString());
  // Only two sale types come out: "8" for sort code 08 and "1" for everything else, an empty code
  // included.
  saleType = sortCode == "08" ? "8" : "1";
  return true;
}

// ---------------------------------------------------------------- privileges

void TTicketOfficeShowImpl::SaleClassPrivilegeApply(const std::string& userLevel, const std::string& userGroup,
                                                    const std::string& memberType, bool& changeDiscount,
                                                    bool& changePrint) {
  // Both rights start as refused, so a user without a matching row may change neither.
  changeDiscount = false;
  changePrint = false;
  // Level A has no lookup of its own here; it is searched under C.
  const std::string level = userLevel == "A" ? "C" : userLevel;
  TZEKClientDataSet& rows = SharedModule().cdsSaleClassPrivileges;
  rows.First();
  // The search goes from the user's group and level, to the member type, to the (SYSTEM) row. The
  // first hit ends it and stays current, so a refusal found there is not overruled by a later,
  // more general row.
  const bool found = rows.Locate("GroupCode;ObjectCode", {TZEKValue::Text(userGroup), TZEKValue::Text(level)}) ||
                     rows.Locate("ObjectCode;ObjectType", {TZEKValue::Text(memberType), TZEKValue::Text("M")}) ||
                     rows.Locate("ObjectCode", TZEKValue::Text("(SYSTEM)"));
  if (!found) return;
  // Anything other than an exact "Y", an empty field included, refuses the right.
  changeDiscount = rows.FieldByName("CHANGEDISCOUNT").AsString() == "Y";
  changePrint = rows.FieldByName("CHANGEPRINT").AsString() == "Y";
}

// ---------------------------------------------------------------- classes offered

namespace {

// "CODE=n" lines: whether one names the class (letter case aside) with one of the codes.
bool HasLine(const std::vector<std::string>& lines, const std::string& code, std::initializer_list<const char*> values) {
  // Compares whole lines, so code A1 with value 0 matches "a1=0" but neither "A1=03" nor "A1 = 0".
  for (const auto& line : lines) {
    for (const char* value : values)
      if (SameTextAscii(line, code + "=" + value)) return true;
  }
  return false;
}

}  // namespace

// Decides which classes the list shows and which one is preselected. A class with a "=0" line is
// shown to everyone; one with "=3" needs a valid member whose type holds a grant. The default is
// the first class found through a member grant, then 普通票, then the first class shown, and empty if
// there is none.
void TTicketOfficeShowImpl::SetSaleClassOfListShow(bool memberValid, const std::string& memberType,
                                                   std::string& defaultClass) {
  TTicketOfficeShowDM& dm = SharedModule();
  TZEKClientDataSet& classes = dm.cdsSaleClass;
  bool taken = false;
  if (!classes.Active()) {  // no classes copied in: nothing to offer
    defaultClass.clear();
    return;
  }
  // The walk must also reach classes hidden by the last call, or they could never be shown again.
  classes.SetFiltered(false);
  for (classes.First(); !classes.Eof(); classes.Next()) {
    const std::string code = classes.FieldByName("SALECLASSCODE").AsString();
    classes.Edit();
    // Every row is marked anew, which clears what an earlier member was granted.
    classes.FieldByName("ISVIEW").SetAsString(HasLine(ApplicableSaleClasses, code, {"0"}) ? "Y" : "N");
    classes.Post();
    if (!memberValid) continue;
    for (const char* level : FPriceLevel) {
      // A grant counts only for a price level that also has a rule row; one such level is enough
      // to show the class.
      if (!dm.cdsSaleClassLevel.Locate("PRICELEVEL", TZEKValue::Text(level))) continue;
      if (!dm.cdsSaleClassPrivileges.Locate(
              "ObjectCode;ObjectType;SaleClassLevel",
              {TZEKValue::Text(memberType), TZEKValue::Text("M"), TZEKValue::Text(level)}))
        continue;
      // A withdrawn grant gives nothing, as the applicability test holds it.
      if (ZEKTrim(dm.cdsSaleClassPrivileges.FieldByName("ISVALID").AsString()) == "N") continue;
      if (!HasLine(ApplicableSaleClasses, code, {"0", "3"})) continue;
      classes.Edit();
      classes.FieldByName("ISVIEW").SetAsString("Y");
      classes.Post();
      // Later grants still show their classes but no longer change the default, so the first one
      // in the walk wins.
      if (!taken) {
        defaultClass = code;
        taken = true;
      }
    }
  }
  // Set only after the walk, because posting "N" under this filter would take the current row out
  // from under the loop.
  classes.SetFilter(" ISView = 'Y'");
  classes.SetFiltered(true);
  classes.First();
  if (taken) {
    // First() moved away from the default, so the list is placed on it again and the current row
    // agrees with defaultClass.
    classes.Locate("SALECLASSCODE", TZEKValue::Text(defaultClass));
    return;
  }
  // The filter may leave no rows at all; the default is then empty instead of being read from a
  // missing row.
  defaultClass = classes.Eof() ? std::string() : classes.FieldByName("SALECLASSCODE").AsString();
  // Searched with the filter on, so the ordinary ticket is preferred only when it is among the
  // shown classes.
  if (classes.Locate("CNAME", TZEKValue::Text("普通票")))
    defaultClass = classes.FieldByName("SALECLASSCODE").AsString();
  else
    classes.First();
}

}  // namespace zek

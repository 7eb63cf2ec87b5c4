#pragma once
// Data module of the test sale's order window: the order with one price-level row per
// level, the sale classes or sale sorts it may be sold under, the earlier edition's price
// arithmetic, the settlement and the printing of the order's tickets. The booking window's
// module (uCDTicketOfficeBookShowTest.h) builds on it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKMoney.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {
class TZEKDataSource;
class TZEKTicketFace;
}

namespace zek::autosale {

class TCDTicketOfficeShowTest;
class TTicketOfficeShowImpl;

enum TAccountOption { OptNotAccount, OptAccountFail, OptAccountSuccess };

// One price level of an order as the arithmetic sees it.
struct TZEKEarlierLevel {
  TZEKMoney Price = 0;
  int SeatAmount = 0;
  TZEKMoney TicketPrice = 0;
  TZEKMoney TotalPrice = 0;
  int Discount = 100;
  int GiftSeats = 0;  // seats of the level that go as gifts
};

enum class TZEKPolicyKind { Discount, Package, Gift };

// The level under a sale class: `value` is the class level's DISCOUNT (percent) or GIFTNUM
// (seats) for those kinds, its TOTALPRICES (money) for a package; `ticketNum` the class's
// TICKETNUM. Returns what the level adds to the amount due. Ticket prices are rounded to
// cents (halves to even), discounts to whole percent.
TZEKMoney ZEKEarlierLevelCal(TZEKPolicyKind kind, int ticketNum, std::int64_t value, TZEKEarlierLevel& level);
// The free discount of `percent` on the level, without rounding (to the money's four
// decimals); returns what the level adds to the amount due.
TZEKMoney ZEKEarlierFreeDiscount(std::int64_t percent, TZEKEarlierLevel& level);

// The list texts of a sale class and of a sale sort.
std::string ZEKEarlierSaleClassText(const std::string& sortCode, const std::string& name);
std::string ZEKEarlierSaleSortText(const std::string& sortCode, const std::string& name);

class TCDTicketOfficeOrderShowTest : public TZEKDataModule {
public:
  TCDTicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl);
  ~TCDTicketOfficeOrderShowTest() override;

  TZEKClientDataSet cdsOrder{"cdsOrder"};
  // The offered sale classes with their list text LISTSALECLASS, in the order of that text.
  TZEKClientDataSet cdsSaleClass{"cdsSaleClass"};
  // The sale sorts with their list text LISTSALESORT, in the order of that text.
  TZEKClientDataSet cdsSaleSort{"cdsSaleSort"};
  TZEKDataSource* dsSaleSort;
  // The order's seats, named as the seat window names them ("座位信息").
  TZEKClientDataSet cdsSeatInfo{"cdsSeatInfo"};
  TZEKClientDataSet GroupSaleMoney{"GroupSaleMoney"};
  TZEKClientDataSet& Discounts();
  TZEKClientDataSet& Accounts();
  TZEKClientDataSet& ClassLevels();
  TZEKClientDataSet& ClassPrivileges();

  std::string ContextText;
  std::string NodeCode;
  std::string OrderCode;
  std::string ProductCode;
  std::string SectionCode;
  std::string AppliedSaleClassCode;
  bool IsGift = false;
  TZEKMoney SaleMoney = 0;
  bool SeatsPrepared = false;
  TAccountOption AccountState = OptNotAccount;
  bool Released = false;

  void OrderGather();
  // The seat window's classes, those applicable to the order shown.
  void GetSalePolicy();
  void GetSaleSort(bool withGifts, bool withPickUp);
  // The seats of the order in the seat window's rows.
  void LoadSeatInfo();
  bool PolicyCalculate(const std::string& saleClassCode);
  void SaleSortCalculate();
  // A free discount in whole percent over every level, without rounding.
  void SetOrderDiscountAndMoney(const std::string& discountText);
  TZEKMoney Receivables();
  void SetPaid(TZEKMoney amount);
  TZEKMoney Paid();
  void SaleClassPrivilegeApply(bool& changeDiscount, bool& changePrint);
  void SetOrderPrintOption(bool printPrice, bool original);
  bool CheckMaxSaleMoney();
  // False without a message when the paid amount is short.
  bool SaleAccount(const std::string& sortCode, const std::function<void(const std::string&)>& progress);
  // One ticket per seat of the order on its section's face; false when some were not printed.
  bool PrintTickets(TZEKTicketFace& tf, const std::function<void(const std::string&)>& printing);
  bool ReleaseSeat();
  // The booking window's module.
  bool Booking() const { return FBooking; }

protected:
  // booking: the booking window's module (no account row, no pay mode, no gift seats of a
  // discount class).
  TCDTicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl, bool booking,
                               const char* name);
  // The price-level rows' field under the order row.
  virtual const char* DiscountField() const { return "qryDiscount"; }
  // A new order's own rows besides the price levels: the sale's payment row.
  virtual void AppendOrderRows();

  TCDTicketOfficeShowTest& FSeat;
  TTicketOfficeShowImpl& FImpl;

private:
  bool FBooking;
};

}  // namespace zek::autosale

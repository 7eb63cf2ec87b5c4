#pragma once
// TCDTicketOfficeOrderShow: the order window's data module. It holds the order row of the
// new sale with its price-level, payment and client rows nested, the order's seats, the pay
// modes and client levels; it builds one price-level row per level, chooses the classes
// offered, applies a class or a free discount, searches members, and releases the order's
// seats when the window closes without a settlement.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ticketoffice/ZEKMemberTreeModel.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

// What the order window reads and changes of the seat window; taken from the seat window's
// data module (CDTicketOfficeShow) unless handed over.
struct TZEKSeatWindowData {
  TZEKClientDataSet* Seat = nullptr;       // seat rows; the order's seats are its changes
  TZEKClientDataSet* Price = nullptr;      // PRICELEVEL, PRICE
  TZEKClientDataSet* SaleClass = nullptr;  // classes with nested levels and privileges
  TZEKClientDataSet* Section = nullptr;    // current section: CNAME
  TZEKClientDataSet* Floor = nullptr;      // FLOORNO, NAME (nested in the section)
  TZEKClientDataSet* Row = nullptr;        // ROWNO, NAME (nested in the floor)
  TZEKClientDataSet* Face = nullptr;       // ticket faces
  std::function<void()> ClearSelection;    // of the seat map
  std::function<void()> LockSelectedCells;
};

// The seat window's data module as the order window uses it (empty when there is none).
TZEKSeatWindowData ZEKSeatWindowDataOfSeatWindow();

class TUITicketOfficeOrderShow;
class TCDTicketOfficeOrderShow;
extern TCDTicketOfficeOrderShow* CDTicketOfficeOrderShow;

enum class TAccountOption { OptNotAccount, OptAccountFail, OptAccountSuccess };

class TCDTicketOfficeOrderShow : public TZEKDataModule {
public:
  explicit TCDTicketOfficeOrderShow(TUITicketOfficeOrderShow* owner);
  ~TCDTicketOfficeOrderShow() override;

  TZEKClientDataSet cdsOrder{"cdsOrder"};
  TZEKClientDataSet cdsDiscount{"cdsDiscount"};             // nested qryDiscount
  TZEKClientDataSet cdsOrderAccount{"cdsOrderAccount"};     // nested qryAccount
  TZEKClientDataSet cdsClientInfoBrief{"cdsClientInfoBrief"};  // nested qryOrderClientInfo
  TZEKClientDataSet cdsSeatInfo{"cdsSeatInfo"};
  TZEKClientDataSet cdsPayModeBrief{"cdsPayModeBrief"};
  TZEKClientDataSet cdsClientLevel{"cdsClientLevel"};
  TZEKClientDataSet GroupSaleMoney{"GroupSaleMoney"};
  // The members of the last search; the window's tree shows them.
  TZEKMemberTreeModel MemberTree;

  TZEKAction* actAccountPrint;
  TZEKAction* actReleaseSeat;
  TZEKAction* actSearchMember;

  // ---- state ----
  std::string ContextText, NodeCode, UserCode, OrderCode;
  std::string ProductCode, SectionCode, UserRegType;
  std::string ProductOwnerGroup, PlaceName, ProductName, HappenTime, PostMemberPurchaInfo;
  int PostTicketPrice_Sort = 0;
  std::string SortCode, SaleType, AppliedSaleClassCode;
  bool IsGift = false;
  std::string SaleClassName;
  int MemberID = -1;
  std::string MemberType;
  std::vector<std::string> ApplicableLines;
  double SaleMoney = 0;
  int ClientIndex = 0;
  std::string ClientEditStyle;
  bool SeatsPrepared = false;
  TAccountOption AccountState = TAccountOption::OptNotAccount;
  TZEKSeatWindowData SeatWindow;

  bool MemberSaleTicket() const { return FMemberSaleTicket; }
  void SetMemberSaleTicket(bool value) { FMemberSaleTicket = value; }

  // ---- operations ----
  void SetProductCode(const std::string& text) { ProductCode = text; }
  void SetSectionCode(const std::string& text) { SectionCode = text; }
  void SetUserRegType(const std::string& text) { UserRegType = text; }
  void GetOrderData();
  // One price-level row for each of the twelve levels, and the order's count and amount.
  void OrderGather();
  // The classes whose applicability line is "0" are offered.
  void GetSalePolicy();
  // Prices the order under the class; false when the class could not be applied.
  bool SaleClassApply(const std::string& classCode);
  // A free discount in percent over every level; raises for a text that is no whole number.
  void SetOrderDiscountAndMoney(const std::string& discountText);
  void SearchMember(const std::string& text, const std::string& kind);
  void SetMemberSaleClass(const std::string& memberID, const std::string& memberType, bool flag);
  void GetPayModeData();
  void GetIDTypeBriefData();
  // Releases the order's seats unless it was settled (also asked when the window closes).
  void ReleaseSeat();

  // The settlement and printing chain; its steps are the settlement's own work.
  std::function<bool()> SaleAccountPrint;

protected:
  void ContextChanged() override;

private:
  void actAccountPrintExecute(TZEKAction& sender);
  void actReleaseSeatExecute(TZEKAction& sender);
  void actSearchMemberExecute(TZEKAction& sender);
  // The member classes (line "3") no longer offered, after a failed search.
  void HideMemberClasses();

  TUITicketOfficeOrderShow* FOwner;
  bool FMemberSaleTicket = false;
  TZEKGlobalInstance<TCDTicketOfficeOrderShow> FGlobal;
};

}  // namespace zek

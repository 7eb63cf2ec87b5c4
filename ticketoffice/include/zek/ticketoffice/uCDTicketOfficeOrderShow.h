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
#include "zek/ticketoffice/ZEKSaleHandOver.h"
#include "zek/ticketoffice/ZEKMemberTreeModel.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

class TCDTicketOfficeOrderShow;
extern TCDTicketOfficeOrderShow* CDTicketOfficeOrderShow;

// What the order and the booking window follow alike of their modules' member search.
struct TZEKMemberSearchEvents {
  // The member message (shown from now on when `show`), the class to choose.
  std::function<void(const std::string& message, bool show)> OnMemberMessage;
  std::function<void(const std::string& classCode)> OnChooseClass;
  std::function<void()> OnFocusMemberTree;  // the tree lists members: it takes the focus
};

enum class TAccountOption { OptNotAccount, OptAccountFail, OptAccountSuccess };

// The sale the window was opened with is the module's: product facts, section and order.
class TCDTicketOfficeOrderShow : public TZEKDataModule, public TZEKSaleHandOver, public TZEKMemberSearchEvents {
public:
  TCDTicketOfficeOrderShow(QObject* owner, const TZEKSaleHandOver& sale, const TZEKSeatWindowData& seatWindow);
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
  std::string ContextText, NodeCode, UserCode;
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
  // The seat window's logic object, the shared module of this sale.
  TTicketOfficeShowImpl& Impl() const { return ZEKImplOf(SeatWindow); }
  TTicketOfficeShowDM& Shared() const { return ZEKSharedOf(SeatWindow); }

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

  // ---- what the clerk entered, put here by the window (OnReadEntries) before it is used ----
  std::string PayModeKey;      // the pay mode chosen, empty when the list shows none
  bool SaleClassChosen = false;  // the class list shows a choice
  bool PrintPrice = true;        // "打印票价"
  bool PrintOriginal = false;    // "原价"
  bool PrintDiscounted = true;   // "折扣后票价"
  std::string SearchText, SearchKind, DocumentType;  // the member search
  std::function<void()> OnReadEntries;

  // ---- what the window follows ----
  std::function<void()> OnClassApplied;  // a class was applied: its options and total
  std::function<void()> OnClose;

protected:
  void ContextChanged() override;

private:
  void actAccountPrintExecute(TZEKAction& sender);
  void actReleaseSeatExecute(TZEKAction& sender);
  void actSearchMemberExecute(TZEKAction& sender);
  // The member classes (line "3") no longer offered, after a failed search.
  void HideMemberClasses();

  void ReadEntries();

  bool FMemberSaleTicket = false;
  TZEKGlobalInstance<TCDTicketOfficeOrderShow> FGlobal;
};

}  // namespace zek

#pragma once
// TCDTicketOfficeBookShow: the booking window's data module. It holds the booking order
// with its price-level and client rows nested, the order's seats, the fetch ways and client
// levels; it prices the booking under a class or a free discount and saves it, or releases
// its seats.

#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

enum class TBookOption { OptBookFail, OptBookSuccess };

// The fetch way whose edit holds the order password.
inline constexpr const char* kFetchWayPartner = "D";

// The sale the window was opened with is the module's: product facts, section and order.
// What the clerk entered in the booking window, put there by the window before it is used.
struct TZEKBookingEntries {
  std::string ClientName, Tel, CellPhone, IdentCode, Comment, InvoiceHead;
  std::string Sex;                    // "M", "F" or empty
  TZEKValue IdentTypeID, ClientLevel;  // null when the list shows none
  std::string FetchWay = "1";          // empty when the list shows none
  std::string FetchContext;           // the address, or the order password of the partner's way
  bool PrintPrice = false, PrintOriginal = false, PrintDiscounted = true;
  bool SaleClassChosen = false;
  bool MemberPage = false;  // the member page is the one shown
  std::string SearchText, SearchKind, DocumentType;
};

class TCDTicketOfficeBookShow : public TZEKDataModule, public TZEKSaleHandOver, public TZEKMemberSearchEvents {
public:
  TCDTicketOfficeBookShow(QObject* owner, const TZEKSaleHandOver& sale, const TZEKSeatWindowData& seatWindow);
  ~TCDTicketOfficeBookShow() override;

  TZEKClientDataSet cdsOrder{"cdsOrder"};
  TZEKClientDataSet cdsDiscount{"cdsDiscount"};  // nested SQLForeBookDiscount
  TZEKClientDataSet cdsClient{"cdsClient"};      // nested SQLForeBookClient
  TZEKClientDataSet cdsSeatInfo{"cdsSeatInfo"};
  TZEKClientDataSet cdsFetchWay{"cdsFetchWay"};
  TZEKClientDataSet cdsClientLevel{"cdsClientLevel"};
  // The members of the last search; the window's tree shows them.
  TZEKMemberTreeModel MemberTree;

  TZEKAction* actExecute;
  TZEKAction* actReleaseSeat;
  TZEKAction* actSearchMember;

  std::string ContextText, NodeCode;
  std::string SortCode, AppliedSaleClassCode, SaleType;
  int MemberID = -1;
  std::string MemberType;
  std::vector<std::string> ApplicableLines;
  std::string SaleClassName;
  TBookOption BookState = TBookOption::OptBookFail;
  // The member page is in use.
  bool IsMemberBooking = false;
  TZEKSeatWindowData SeatWindow;
  // The seat window's logic object, the shared module of this sale.
  TTicketOfficeShowImpl& Impl() const { return ZEKImplOf(SeatWindow); }
  TTicketOfficeShowDM& Shared() const { return ZEKSharedOf(SeatWindow); }

  void SetProductCode(const std::string& text) { ProductCode = text; }
  void SetSectionCode(const std::string& text) { SectionCode = text; }
  void GetOrderData();
  void OrderGather();
  void GetSalePolicy();
  bool SaleClassApply(const std::string& classCode);
  void SetOrderDiscountAndMoney(const std::string& discountText);
  void SetMemberSaleClass(const std::string& memberID, const std::string& memberType, bool flag);
  void GetFetchWay();
  void GetClientLevel();
  void GetIDTypeBriefData();

  // "确定": the booking saved on the server, or the reason it was not.
  bool FreeBooking();
  bool SelectedSaleClass();
  bool SetForeBookClientInfo(bool memberFlag);
  bool SetOrderData(bool memberFlag);
  bool SaveForeBookInfo(const std::string& saleType, const std::string& sortCode);
  // Releases the booking's seats; true when the server let them go.
  bool ReleaseSeat();

  TZEKBookingEntries Entries;
  std::function<void()> OnReadEntries;

  // ---- what the window follows ----
  std::function<void()> OnClassApplied;  // a class was applied: its options and total
  std::function<void()> OnDone;   // the booking went to the server: the window closes
  std::function<void()> OnClose;  // "关闭"

protected:
  void ContextChanged() override;

private:
  void actExecuteExecute();
  void actSearchMemberExecute();
  void ReadEntries();
};

}  // namespace zek

#pragma once
// TCDTicketOfficeBookShow: the booking window's data module. It holds the booking order
// with its price-level and client rows nested, the order's seats, the fetch ways and client
// levels; it prices the booking under a class or a free discount and saves it, or releases
// its seats.
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

class TUITicketOfficeBookShow;
class TCDTicketOfficeBookShow;
extern TCDTicketOfficeBookShow* CDTicketOfficeBookShow;

enum class TBookOption { OptBookFail, OptBookSuccess };

// The fetch way whose edit holds the order password.
inline constexpr const char* kFetchWayPartner = "D";

class TCDTicketOfficeBookShow : public TZEKDataModule {
public:
  explicit TCDTicketOfficeBookShow(TUITicketOfficeBookShow* owner);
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

  std::string ContextText, NodeCode, OrderCode, SectionCode, ProductCode;
  std::string SortCode, AppliedSaleClassCode, SaleType;
  int MemberID = -1;
  std::string MemberType;
  std::vector<std::string> ApplicableLines;
  std::string PlaceName, ProductName, HappenTime, SaleClassName;
  int PostTicketPrice_Sort = 0;
  TBookOption BookState = TBookOption::OptBookFail;
  TZEKSeatWindowData SeatWindow;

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

protected:
  void ContextChanged() override;

private:
  void actExecuteExecute();
  void actSearchMemberExecute();

  TUITicketOfficeBookShow* FOwner;
  TZEKGlobalInstance<TCDTicketOfficeBookShow> FGlobal;
};

}  // namespace zek

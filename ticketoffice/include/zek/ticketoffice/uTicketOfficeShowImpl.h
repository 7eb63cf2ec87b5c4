#pragma once
// TTicketOfficeShowImpl: the sale windows' logic object. The seat, order and booking windows
// reach the server only through it; it keeps the login context text and what outlives one
// window (the order created last, the venue-reserve flag, the sale point's money checker,
// the applicable sale classes and the member search).
//
// Every remote call sends ContextText first (the order creation second), uses a fresh
// client-access object and lets the server's error reach the caller unchanged. Packets are
// the bytes a client data set takes (SetData) and gives (Delta).
#include <QMetaType>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/sale/ZEKSaleLimits.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"

namespace zek {

class TTicketOfficeShowDM;
class TZEKMemberTreeModel;

// Results of ComfirmPlaceReserve.
enum TPlaceReserveCode : int {
  prcNone = 0,   // no venue-reserved seat
  prcOnly = 1,   // only venue-reserved seats
  prcMixed = 2   // venue-reserved seats mixed with others
};

// Applicability codes of a sale class for a selection of seats.
enum TSaleClassApplyCode : int {
  scaOrdinary = 0,      // every level with seats passed
  scaNoLevel = 1,       // a level with seats has no level row in the class
  scaCountMisfit = 2,   // not whole packages or gift groups, or fewer than TICKETNUM
  scaMember = 3,        // usable only for a valid member of a granted type
  scaWithdrawn = 4,     // the user's level grant is withdrawn (ISVALID "N")
  scaNotApplicable = 5, // outside APPLYTIME..ENDTIME, no method, or a level row that cannot be tested
  scaNotGranted = 6     // neither the user's level nor "(SYSTEM)" is granted
};

// One member in the member tree (its row's Qt::UserRole holds it).
struct TMemberInfoNodeData {
  std::string Name;
  std::string MemberID;
  std::string IdentTypeName;
  std::string IdentCode;
  std::string Phone;
  std::string Mobile;
  std::string Address;
  bool IsValid = false;
  std::string MemberType;
  std::string MemberTypeName;
  std::string CardType;
  std::string CardTypeName;
};

class TTicketOfficeShowImpl {
public:
  TTicketOfficeShowImpl();
  ~TTicketOfficeShowImpl();
  TTicketOfficeShowImpl(const TTicketOfficeShowImpl&) = delete;
  TTicketOfficeShowImpl& operator=(const TTicketOfficeShowImpl&) = delete;

  // The module shared by the order or booking window of the sale under way, whose classes,
  // levels and member search the arithmetic reads; the seat window sets it for each sale.
  void SetSharedModule(TTicketOfficeShowDM* shared);
  // Raises when none is set.
  TTicketOfficeShowDM& SharedModule() const;

  // ---- state ----
  std::string ContextText;
  std::string OrderCode;
  bool IsPlaceReserve = false;
  // One "SALECLASSCODE=code" line per usable class, each ended by CR LF.
  std::string SaleClassCodeStr;
  std::vector<std::string> ApplicableSaleClasses;
  std::unique_ptr<IGroupMaxSaleMoney> GroupMaxSaleMoney;
  TZEKClientDataSet OrderData{"OrderData"};
  TZEKClientDataSet TicketInfo{"TicketInfo"};

  // member search state
  TQueryUserInfoConditionRecord_WBN QueryCondition;
  TMemberUserInfoList_WBN MemberList;
  int MemberIndex = 0;
  bool MemberFound = false;

  // ---- context and plain setters ----
  void SetContext(const std::string& text);
  void SetOrderCode(const std::string& text);
  void SetSaleClassCodeStr(const std::string& text);

  // ---- product data ----
  std::string GetPrice(const std::string& productCode);
  std::string GetSection(const std::string& productCode, const std::string& sectionCode);
  std::string GetTicketFace(const std::string& productCode);
  // The section code comes before the product code here.
  std::string RefreshSeat(const std::string& sectionCode, const std::string& productCode);
  // The sale classes' packet becomes the data of saleClasses; second is not touched.
  void GetSaleClassAndPrivileges(const std::string& productCode, TZEKClientDataSet& saleClasses,
                                 TZEKClientDataSet& second);

  // ---- sale checks and the order ----
  // True (after the prompt) when count is more than the group may sell at once.
  bool MoreThanMaxSaleNum(int count, const std::string& productCode);
  // seatChanges: the change set of the selected seat rows.
  int ComfirmPlaceReserve(const std::string& seatChanges);
  // False when the server created no order (the seats were taken); OrderCode stays.
  bool CreateOrderAndBooking(bool isBooking, const std::string& productCode, const std::string& sectionCode,
                             int count, const std::string& seatChanges);
  bool ReleaseSeat(const std::string& orderCode);
  bool AccountFail(const std::string& orderCode);
  // An empty sale type goes as "1", an empty sort code as "01".
  bool Account(const std::string& saleType, const std::string& sortCode, const std::string& orderCode,
               const std::string& orderPacket, const std::string& moneyPacket);
  bool SaveForeBookInfo(const std::string& saleType, const std::string& sortCode, const std::string& orderCode,
                        const std::string& orderPacket);
  std::string OutputTicket(const std::string& seatCode, const std::string& outputKind, const std::string& giftFlag,
                           const std::string& saleClassCode, const std::string& productCode);
  // Loads TicketInfo; true when the ticket look-up is empty.
  bool OutputTicketFail(const std::string& orderCode, const std::string& seatCode);

  // ---- sale point money ----
  void GetGroupMaxSaleMoney(TZEKClientDataSet& moneyData, const std::string& ownerGroup);
  bool CheckMaxSaleMoney(double amount, TZEKClientDataSet& moneyData, const std::string& ownerGroup);
  void AccountGroupActualSaleMoney(double amount, TZEKClientDataSet& moneyData);

  // ---- SQL pipe queries ----
  std::string GetReservePrivilegeData(const std::string& productCode, const std::string& objectCode);
  // Fills cdsIDTypeBrief of the shared module (the one set, or the one given).
  void GetIDTypeBriefData();
  void GetIDTypeBriefData(TTicketOfficeShowDM& shared);
  std::string GetPayModeData();
  bool CanSaleAccount(const std::string& orderCode, int seatCount);
  // The unsettled orders this clerk holds on these seats of the product: what an order
  // creation whose answer never arrived left on the server.
  std::vector<std::string> UnheardOrders(const std::string& productCode, const std::vector<std::int64_t>& seatCodes);

  // ---- sale classes ----
  // seatCounts: twelve "L=n" lines. True when a class may be used; otherwise the prompt
  // "没有合适的销售政策出票！" is shown.
  bool SaleClassApply(const std::string& seatCounts, TZEKClientDataSet& saleClasses, TZEKClientDataSet& levels,
                      TZEKClientDataSet& privileges);
  // The code of the current class at time `now`.
  static int SaleClassTest(const TZEKContext& context, const std::vector<std::pair<std::string, std::string>>& counts,
                           double now, TZEKClientDataSet& saleClasses, TZEKClientDataSet& levels,
                           TZEKClientDataSet& privileges);

  // ---- sale-policy arithmetic and privileges (classes of the shared module) ----
  bool PolicyCalculate(TZEKClientDataSet& order, TZEKClientDataSet& discount, TZEKClientDataSet& orderAccount,
                       TZEKClientDataSet& seatInfo, const std::string& saleClassCode, const std::string& isForeBook,
                       int postTicketPriceSort, std::string& sortCode, std::string& saleType,
                       std::string& appliedSaleClassCode, bool& isGift);
  bool TotalPriceCal(TZEKClientDataSet& order, TZEKClientDataSet& discount, TZEKClientDataSet& orderAccount,
                     const std::string& isForeBook, int postTicketPriceSort);
  bool GiftNumCal(TZEKClientDataSet& order, TZEKClientDataSet& discount, TZEKClientDataSet& orderAccount,
                  TZEKClientDataSet& seatInfo, const std::string& isForeBook);
  bool DiscountCal(TZEKClientDataSet& order, TZEKClientDataSet& discount, TZEKClientDataSet& orderAccount,
                   TZEKClientDataSet& seatInfo, const std::string& isForeBook, int postTicketPriceSort);
  void SaleClassPrivilegeApply(const std::string& userLevel, const std::string& userGroup,
                               const std::string& memberType, bool& changeDiscount, bool& changePrint);
  void SetSaleClassOfListShow(bool memberValid, const std::string& memberType, std::string& defaultClassCode);

  // ---- member look-up and member sale ----
  bool SearchMember(const std::string& text, const std::string& kind, const std::string& certificateType,
                    TZEKMemberTreeModel& tree, int& memberID);
  void ResetSearchMemberCondition();
  void GetUserInfoConditionRecord();
  void InitVST_MemberInfo(TZEKMemberTreeModel& tree);
  void PopulateVST_MemberInfo(TZEKMemberTreeModel& tree);
  // The text of a node (a row of the tree; none outside its rows) in a column.
  std::string VST_MemberInfoGetText(const TZEKMemberTreeModel& tree, int node, int column);
  void SetMemberSaleClass(const std::string& memberID, const std::string& memberType, std::string& defaultClassCode,
                          std::string& memberMessage);
  std::string GetClientType(bool memberFlag);
  int GetMemberID(bool memberFlag, int memberID);
  std::string GetIDentTypeID();
  void PostClientInfoByMemberInfo(TZEKClientDataSet& clientRows, const std::string& address,
                                  const std::string& comment);
  std::string GetMemberAddress();
  bool SaveMemberSaleInfo(TMemberInfoRecord_HOTQ& purchase, bool print);

private:
  QPointer<TTicketOfficeShowDM> FShared;
};

// The logic object while the seat window is open (created and freed by it).
extern TTicketOfficeShowImpl* TicketOfficeShowImpl;

}  // namespace zek

Q_DECLARE_METATYPE(zek::TMemberInfoNodeData)

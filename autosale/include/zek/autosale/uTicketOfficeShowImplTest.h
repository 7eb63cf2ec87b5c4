#pragma once
// TTicketOfficeShowImpl of the test sale: the earlier edition of the sale windows' logic
// object. The seat, order and booking windows of the test sale reach the server only
// through it. It differs from the sale window's: no member system, no reserve privileges,
// a sale-sort mode for products without sale classes, and the sale point's money limit of
// the login group.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKMoney.h"
#include "zek/domain/sale/ZEKSaleLimits.h"

namespace zek::autosale {

enum TSaleApplyOption { OptSaleClassApply, OptSaleSortApply };

class TTicketOfficeShowImpl {
public:
  TTicketOfficeShowImpl();
  ~TTicketOfficeShowImpl();
  TTicketOfficeShowImpl(const TTicketOfficeShowImpl&) = delete;
  TTicketOfficeShowImpl& operator=(const TTicketOfficeShowImpl&) = delete;

  std::string ContextText;
  std::string OrderCode;
  bool IsPlaceReserve = false;
  // The applicable sale-class codes, one a line.
  std::string SaleClassCodeStr;
  std::vector<std::string> ApplicableSaleClasses;
  std::unique_ptr<IGroupMaxSaleMoney> GroupMaxSaleMoney;
  TZEKClientDataSet OrderData{"OrderData"};
  TSaleApplyOption SaleApplyOption = OptSaleClassApply;

  void SetContext(const std::string& text) { ContextText = text; }
  void SetOrderCode(const std::string& text) { OrderCode = text; }

  std::string GetPrice(const std::string& productCode);
  std::string GetSection(const std::string& productCode, const std::string& sectionCode);
  std::string GetTicketFace(const std::string& productCode);
  std::string RefreshSeat(const std::string& sectionCode, const std::string& productCode);
  // The product's sale classes; without any, the node's sale sorts and the sale-sort mode.
  void GetSaleClassAndPrivileges(const std::string& productCode, TZEKClientDataSet& saleClasses,
                                 TZEKClientDataSet& saleSorts);
  std::string GetSaleSortData();

  // True (after the prompt) when count is more than may be sold at once.
  bool MoreThanMaxSaleNum(int count, const std::string& productCode);
  // counts: "L=n" lines of the twelve levels. True when some class applies; otherwise the
  // prompt "没有合适的销售政策出票！".
  bool SaleClassApply(const std::string& counts, TZEKClientDataSet& saleClasses, TZEKClientDataSet& privileges,
                      TZEKClientDataSet& levels);
  // True refuses: venue-reserved seats (kind "C") mixed with others.
  bool ComfirmPlaceReserve(const std::string& seatChanges);
  bool CreateOrderAndBooking(bool isBooking, const std::string& productCode, const std::string& sectionCode,
                             int count, const std::string& seatChanges);
  bool ReleaseSeat(const std::string& orderCode);
  bool AccountFail(const std::string& orderCode);
  bool Account(const std::string& saleType, const std::string& sortCode, const std::string& orderCode,
               const std::string& orderPacket, const std::string& moneyPacket);
  bool SaveForeBookInfo(const std::string& saleType, const std::string& sortCode, const std::string& orderCode,
                        const std::string& orderPacket);
  // Four texts after the context: no product code in this edition.
  std::string OutputTicket(const std::string& seatCode, const std::string& outputKind, const std::string& giftFlag,
                           const std::string& saleClassCode);

  void GetGroupMaxSaleMoney(TZEKClientDataSet& moneyData);
  // True allows the amount.
  bool CheckMaxSaleMoney(TZEKMoney amount, TZEKClientDataSet& moneyData);
  void AccountGroupActualSaleMoney(TZEKMoney amount, TZEKClientDataSet& moneyData);
};

// The applicability rules of one sale class (the current row of saleClasses) for seat
// counts per level at the platform time `now`.
bool ZEKSaleClassApplies(const std::string& loginGroup, const std::string& loginUserLevel,
                         const std::vector<std::pair<std::string, int>>& counts, double now,
                         TZEKClientDataSet& saleClasses, TZEKClientDataSet& privileges, TZEKClientDataSet& levels);

}  // namespace zek::autosale

#pragma once
// TCDForeBookManageShow: the booking orders of the chosen performance (one row per order and
// price level), the code tables they are shown through, and the actions of the booking
// window: choose the performance, refresh, draw, cancel one, cancel all.
#include <functional>
#include <memory>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

class QWidget;

namespace zek {

class TCDForeBookManageShow;
class TUIForeBookManageSearchShow;
extern TCDForeBookManageShow* CDForeBookManageShow;

inline constexpr const char* kForeBookOperationText = "预订取票 和 预定取消";
inline constexpr const char* kForeBookCancelAsk = "您确实要取消所选定的预订订单吗?";
inline constexpr const char* kForeBookCancelAllAsk = "您确实要取消所有的预订订单吗?";
inline constexpr const char* kForeBookCancelled = "取消预订成功!";
inline constexpr const char* kForeBookNotCancelled = "取消预订未成功!";
inline constexpr const char* kForeBookAllCancelled = "取消全部预订成功!";
inline constexpr const char* kForeBookNotAllCancelled = "取消全部预订未成功!";

class TCDForeBookManageShow : public TZEKDataModule {
public:
  explicit TCDForeBookManageShow(QObject* owner = nullptr);
  ~TCDForeBookManageShow() override;

  TZEKClientDataSet cdsForeBookOrder{"cdsForeBookOrder"};
  TZEKClientDataSet cdsCondition{"cdsCondition"};
  TZEKClientDataSet cdsClientLevel{"cdsClientLevel"};
  TZEKClientDataSet cdsStatus{"cdsStatus"};
  TZEKClientDataSet cdsFetchWay{"cdsFetchWay"};
  TZEKClientDataSet cdsIDTypeBrief{"cdsIDTypeBrief"};
  TZEKDataSource* dsForeBookOrder;

  TZEKAction* actSelectProduct;
  TZEKAction* actSelectForeBookOrder;
  TZEKAction* actForeDistillTicket;
  TZEKAction* actCancelForeBook;
  TZEKAction* actCancelAllForeBook;

  std::string ProductCode;
  std::string ProductName;
  std::string UserRegType;
  std::string ProductOwnerGroup;
  std::string OrderCode;      // the order being drawn
  std::string SaleClassCode;  // its sale class
  bool CanDistill = false;    // right "3"
  bool CanCancel = false;     // right "4"

  // The window's: the product-name label and its record of the product.
  std::function<void()> OnProductChosen;
  // The window's: closes it (the first choice of a performance was cancelled).
  std::function<void()> OnNoProduct;
  // Where the last draw's tickets went (see TCDForeDistillTicketShow::OutputText), and the
  // window's handler that shows it.
  std::string OutputText;
  std::function<void()> OnOutput;

  // The search dialog, made on first use and kept with its conditions and results.
  TUIForeBookManageSearchShow* SearchDialog();
  // "1" lists every booking at the next refresh, "0" those still to handle.
  void SetAllOrders(bool all);

  void actSelectProductExecute(TZEKAction& sender);
  void actSelectForeBookOrderExecute(TZEKAction& sender);
  void actForeDistillTicketExecute(TZEKAction& sender);
  void actCancelForeBookExecute(TZEKAction& sender);
  void actCancelAllForeBookExecute(TZEKAction& sender);

private:
  // The current row is a booking still to handle.
  bool CurrentRowOpen();
  void MarkCancelled();
  // The window the module's dialogs open in front of: its owner, when that is a window.
  QWidget* DialogParent() const;
  std::unique_ptr<TUIForeBookManageSearchShow> FSearch;
  TZEKGlobalInstance<TCDForeBookManageShow> FGlobal{CDForeBookManageShow, this};
};

}  // namespace zek

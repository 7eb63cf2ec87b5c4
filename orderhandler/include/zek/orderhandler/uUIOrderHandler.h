#pragma once
// The window "订单处理": the detailed and exact search of call-centre and web orders, the
// result grid with the chosen columns, the search summary, the hint of the selected order's
// seats, and the actions on the selected order.
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKUISysPrivilege.h"
#include "zek/orderhandler/uOrderHandlerTypes.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zek {

class TUIOrderHandler;
class TZEKDBDateTimeEdit;
class TZEKOrderHeaderSort;
extern TUIOrderHandler* UIOrderHandler;

inline constexpr const char* kOrderHandlerWindow = "UIOrderHandler";
inline constexpr const char* kOrderHandlerCaption = "订单处理";
inline constexpr const char* kOrderSummaryNone = "查询结果：未找到订单记录，请确认查询条件是否正确！";
// Header clicks sort by the columns below this one; any other click removes the sort.
inline constexpr int kOrderSortableColumns = 20;
inline constexpr const char* kOrderCancelConfirm = "确认取消当前所选订单？";
inline constexpr const char* kOrderPeriodUnreadable = "CONFIGURE.CONF 中的订单创建时间段无法读取，已使用默认时间段：";
inline constexpr const char* kOrderNoSeatsHint =
    "当前订单没有座位信息，如果您想要查看当前订单的座位信息，但又不想通过订单取票窗口查看的话，请单击舅标右键“获取座位信息”！";

// What the user may do with a product's orders, asked once per product.
struct TCanOrderHandlerRecord {
  std::string ProductCode;
  bool CanHandle = false;
  bool CanCancel = false;
};
class TCanOrderHandlerList : public TodrHOwningList<TCanOrderHandlerRecord> {
public:
  TCanOrderHandlerRecord& Add(const std::string& productCode, bool canHandle, bool canCancel);
  TCanOrderHandlerRecord* Find(const std::string& productCode) const;
  void ClearList() { Clear(); }
};

// Writes the export data set of the last search to an .xlsx file: the shown fields in field
// order under their captions, the money due with at most two decimals.
void ExportOrdersToXlsx(const std::string& fileName);

// The text of an order's cell for a column key, as the grid shows it.
std::string OrderCellText(const TodrHOrderInfoRecord& order, const std::string& key);
// The hint describing an order's seats.
std::string OrderSeatHint(const TodrHOrderInfoRecord& order);

// Asks for the file the export writes.
class TUIOrderHandlerExport : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIOrderHandlerExport(QWidget* parent = nullptr);
  QLineEdit* edtFileName;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

class TUIOrderHandler : public TZEKForm {
  Q_OBJECT
public:
  explicit TUIOrderHandler(QWidget* parent = nullptr);
  ~TUIOrderHandler() override;

  QTabWidget* pcSearch;
  QComboBox* cboOrderFrom;
  QComboBox* cboOrderStatus;
  TZEKDBDateTimeEdit* dtBegin;
  TZEKDBDateTimeEdit* tmBegin;
  TZEKDBDateTimeEdit* dtEnd;
  TZEKDBDateTimeEdit* tmEnd;
  QLineEdit* edtProductName;
  QComboBox* cboCustomerType;
  QLineEdit* edtName;
  QLineEdit* edtTel;
  QLineEdit* edtCellPhone;
  QComboBox* cboIdentType;
  QLineEdit* edtIdentCode;
  QLineEdit* edtOrderCode;
  QGroupBox* gbResult;
  QTreeWidget* vstSearchResult;
  QLabel* lblPrinted;
  QPushButton* btnSearch;

  TZEKActionList* Actions;
  TZEKAction* actSearch;
  TZEKAction* actCancelOrder;
  TZEKAction* actGetSeatInfo;
  TZEKAction* actSetting;
  TZEKAction* actShippingSet;
  TZEKAction* actTitleSetting;
  TZEKAction* actResetProduct;
  TZEKAction* actSearchProduct;
  TZEKAction* actModifyCustomer;
  TZEKAction* actExportExcel;
  TZEKAction* actHandleOrder;
  TZEKAction* actPrintShipping;
  TZEKAction* actPrintNote;

  // The order of the selected row, or null.
  TodrHOrderInfoRecord* SelectedOrder() const;
  // The order of a grid row.
  TodrHOrderInfoRecord* OrderOfRow(int row) const;
  TOrderTitleInfoList& Titles() { return FTitles; }
  // The delivery note of the last print.
  TZEKClientDataSet cdsRpOrderShipping{"cdsRpOrderShipping"};
  const TOrderHandlerSearchCondition& Condition() const { return FCondition; }
  // The hint of the grid: the selected order's seats.
  std::string SearchResultHint() const;
  // The chosen products (codes) and their names, as the product picker gives them.
  void SetChosenProducts(std::vector<std::string> codes, const std::string& names);

  void RefreshColumns_vstSearchResult();

protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void DetailSearch();
  void ExactSearch();
  void BuildCondition();
  // Raises EodrSearchCondition for a detail the privileges ask for and the clerk left empty.
  void ValidateCondition() const;
  void ClearResult();
  void FillGrid(const TodrHOrderInfoList& orders);
  void ShowSummary(int count);
  void SelectionChanged();
  void DefaultPeriod();
  TCanOrderHandlerRecord& Rights(const std::string& productCode);
  void DeleteSelectedRow();

  TOrderHandlerSearchCondition FCondition;
  std::vector<std::string> FProductCodes;
  TOrderTitleInfoList FTitles;
  TCanOrderHandlerList FRights;
  TSPOrderHandler FPrivileges;
  // A product whose rights could not be read counts as "not allowed" until the selection
  // changes; then it is asked again.
  std::string FRightsFailed;
  TZEKOrderHeaderSort* FSort;  // owned by the grid
  int FPrinterIndex = 0;  // the printer current when the window was made
  int FSeatTotal = 0;
  double FMoneyTotal = 0;
  TZEKGlobalInstance<TUIOrderHandler> FGlobal{UIOrderHandler, this};
};

}  // namespace zek

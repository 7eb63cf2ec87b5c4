#pragma once
// TUITicketOfficeBookShow ("演出售票-预订"): the modal booking window. The clerk enters the
// client or picks a member, the fetch way with its address or order password, the invoice
// head, a remark and the class, and saves the booking; nothing is paid or printed. Every
// way out but a saved booking releases the seats.
#include <QPointer>

#include <string>

#include "zek/ticketoffice/ZEKSaleHandOver.h"
#include "zek/ticketoffice/uCDTicketOfficeBookShow.h"
#include "zek/ui/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QModelIndex;
class QTreeView;
class QWidget;

namespace zek {

class TZEKDataSource;
class TZEKDBGrid;
class TZEKDBLookupComboBox;
class TZEKDBText;
class TUITicketOfficeBookShow;
extern TUITicketOfficeBookShow* UITicketOfficeBookShow;

inline constexpr const char* kBookShowCaption = "演出售票-预订";

// The seat window opens it on the sale it hands over and the seat window's data it reads.
class TUITicketOfficeBookShow : public TZEKDialog {
public:
  TUITicketOfficeBookShow(const TZEKSaleHandOver& handOver, const TZEKSeatWindowData& seatWindow,
                          QWidget* parent = nullptr);
  ~TUITicketOfficeBookShow() override;

  TCDTicketOfficeBookShow* DataModule() const { return FDataModule; }

  // 订单信息
  TZEKDBText* lblOrderCode;
  TZEKDBText* lblCreateTime;
  QLabel* lblProductName;
  TZEKDBText* lblSeatCount;
  QLabel* lbPrice;
  // 客户信息
  QTabWidget* pcClient;
  QWidget* tsBook;
  QWidget* tsMemberBook;
  QLineEdit* Edt_Name;
  QRadioButton* rb_Men;
  QRadioButton* rb_woman;
  QLineEdit* Edt_Tel;
  QLineEdit* Edt_CellPhone;
  TZEKDBLookupComboBox* DBCB_IdentType;
  QLineEdit* edt_IdentityNumber;
  TZEKDBLookupComboBox* lcbClientLevel;
  TZEKDBLookupComboBox* cbSearchConditionType;
  TZEKDBLookupComboBox* lcbMemberIdentType;
  QLineEdit* etSearchCondition;
  QPushButton* btnSearchMember;
  QLabel* LB_ValidMember;
  QTreeView* VST_MemberInfo;
  TZEKDBLookupComboBox* lcbFetchWay;
  QLabel* lblFetchContext;
  QLineEdit* Edt_FetchContext;
  QLineEdit* Edt_InvoiceHead;
  QLineEdit* Edt_Comment;
  // 销售信息
  QLabel* lblSaleClass;
  TZEKDBLookupComboBox* lcbSaleClass;
  QLineEdit* EdtDiscount;
  QCheckBox* cbPrintPrice;
  QRadioButton* rbFormerlyPrice;
  QRadioButton* rbDiscountPrice;
  TZEKDBGrid* grdSeats;
  QPushButton* btnExecute;
  QPushButton* btnClose;

  // The sale handed over is the data module's; the setters change it there.
  const TZEKSaleHandOver& Sale() const { return *FDataModule; }
  int PickedMemberID = -1;
  std::string PickedMemberType;

  void SetProductCode(const std::string& text);
  void SetSectionCode(const std::string& text);
  void SetFullProductName(const std::string& text);
  void SetProductName(const std::string& text);
  void SetHappenTime(const std::string& text);
  void SetPlaceName(const std::string& text);
  void SetCanChangeDiscount(bool value);
  void SetCanFreeDiscount(bool value);
  void SetCanTicketPrice(bool value);
  void SetCanPrintOriginal(bool value);
  void SetMemberSysEnabled(const std::string& text);
  void SetPostTicketPrice_Sort(int value);
  void OrderGather();
  void GetSalePolicy();
  void ShowModalWindow() { ShowModal(); }

  void InitializeParameters();
  void lcbSaleClassClick();
  void lcbFetchWayClick();
  void cbSearchConditionTypeClick();
  void pcClientChange();
  void EdtDiscountChange();
  void VST_MemberInfoChange(const QModelIndex& node);
  // Discount, print options and rights after a class was applied.
  void ShowClassOptions();
  // What the clerk entered, into the data module.
  void PutEntries();
  std::string FetchWayKey() const;
  bool MemberPageActive() const;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  TZEKGlobalInstance<TUITicketOfficeBookShow> FGlobal{UITicketOfficeBookShow, this};
  TCDTicketOfficeBookShow* FDataModule;
  TZEKDataSource* dsOrder;
  TZEKDataSource* dsSeatInfo;
  TZEKDataSource* dsFetchWay;
  TZEKDataSource* dsClientLevel;
  TZEKDataSource* dsIDType;
  TZEKDataSource* dsSearchIndex;
  TZEKDataSource* dsSaleClass;
};

}  // namespace zek

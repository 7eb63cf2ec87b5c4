#pragma once
// TUITicketOfficeBookShow ("演出售票-预订"): the modal booking window. The clerk enters the
// client or picks a member, the fetch way with its address or order password, the invoice
// head, a remark and the class, and saves the booking; nothing is paid or printed. Every
// way out but a saved booking releases the seats.
#include <QPointer>

#include <string>

#include "zek/ticketoffice/uCDTicketOfficeBookShow.h"
#include "zek/ticketoffice/uTicketOfficeHandOver.h"
#include "zek/ticketoffice/uTicketOfficeHandOverForm.h"
#include "zek/ui/ZEKWindowRegistry.h"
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

class TUITicketOfficeBookShow : public TZEKDialog, public ITicketOfficeHandOver {
public:
  explicit TUITicketOfficeBookShow(QWidget* parent = nullptr);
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

  std::string ProductCode, SectionCode, FullProductName, ProductName, HappenTime, PlaceName, MemberSysEnabled;
  int PostTicketPrice_Sort = 0;
  bool CanChangeDiscount = false, CanFreeDiscount = false, CanTicketPrice = false, CanPrintOriginal = false;
  int PickedMemberID = -1;
  std::string PickedMemberType;
  bool IsMemberBooking = false;

  // ---- ITicketOfficeHandOver ----
  void SetProductCode(const std::string& text) override;
  void SetSectionCode(const std::string& text) override;
  void SetFullProductName(const std::string& text) override;
  void SetProductName(const std::string& text) override;
  void SetHappenTime(const std::string& text) override;
  void SetPlaceName(const std::string& text) override;
  void SetCanChangeDiscount(bool value) override { CanChangeDiscount = value; }
  void SetCanFreeDiscount(bool value) override { CanFreeDiscount = value; }
  void SetCanTicketPrice(bool value) override { CanTicketPrice = value; }
  void SetCanPrintOriginal(bool value) override { CanPrintOriginal = value; }
  void SetMemberSysEnabled(const std::string& text) override { MemberSysEnabled = text; }
  void SetPostTicketPrice_Sort(int value) override;
  void OrderGather() override;
  void GetSalePolicy() override;
  void ShowModalWindow() override { ShowModal(); }

  void InitializeParameters();
  void lcbSaleClassClick();
  void lcbFetchWayClick();
  void cbSearchConditionTypeClick();
  void pcClientChange();
  void EdtDiscountChange();
  void VST_MemberInfoChange(const QModelIndex& node);
  // Discount, print options and rights after a class was applied.
  void ShowClassOptions();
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

// The booking window as the shell's window registry holds it ("UITicketOfficeBookShow").
class TUITicketOfficeBookShowForm : public TTicketOfficeHandOverForm<TUITicketOfficeBookShow> {
public:
  explicit TUITicketOfficeBookShowForm(QWidget* parent = nullptr);

  void SetProductCode(const std::string& v) override { Window().SetProductCode(v); }
  void SetSectionCode(const std::string& v) override { Window().SetSectionCode(v); }
  void SetFullProductName(const std::string& v) override { Window().SetFullProductName(v); }
  void SetProductName(const std::string& v) override { Window().SetProductName(v); }
  void SetHappenTime(const std::string& v) override { Window().SetHappenTime(v); }
  void SetPlaceName(const std::string& v) override { Window().SetPlaceName(v); }
  void SetCanChangeDiscount(bool v) override { Window().SetCanChangeDiscount(v); }
  void SetCanFreeDiscount(bool v) override { Window().SetCanFreeDiscount(v); }
  void SetCanTicketPrice(bool v) override { Window().SetCanTicketPrice(v); }
  void SetCanPrintOriginal(bool v) override { Window().SetCanPrintOriginal(v); }
  void SetMemberSysEnabled(const std::string& v) override { Window().SetMemberSysEnabled(v); }
  void SetPostTicketPrice_Sort(int v) override { Window().SetPostTicketPrice_Sort(v); }
  void OrderGather() override { Window().OrderGather(); }
  void GetSalePolicy() override { Window().GetSalePolicy(); }
  void ShowModalWindow() override { Window().ShowModalWindow(); }
};

TZEKWindowClass ZEKTicketOfficeBookWindowClass();

}  // namespace zek

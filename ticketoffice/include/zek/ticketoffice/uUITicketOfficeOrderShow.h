#pragma once
// TUITicketOfficeOrderShow ("演出售票 - 售票"): the modal order window of a new sale. It shows
// the order, looks up members, offers the sale classes that apply, applies the chosen one or
// a free discount, takes the pay mode and the amount paid, and settles or releases the order.
// It has no title-bar buttons: "关闭" (also Escape) and every other way out release the seats
// of an order that was not settled.
#include <cstdint>
#include <memory>

#include <QPointer>
#include <string>

#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uTicketOfficeHandOver.h"
#include "zek/ticketoffice/uTicketOfficeHandOverForm.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/ui/form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QModelIndex;
class QTreeView;

namespace zek {

class TCDTicketOfficeOrderShow;
class TZEKDataSource;
class TZEKDBGrid;
class TZEKDBEdit;
class TZEKDBText;
class TZEKDBLookupComboBox;
class TUITicketOfficeOrderShow;
extern TUITicketOfficeOrderShow* UITicketOfficeOrderShow;

inline constexpr const char* kOrderShowCaption = "演出售票 - 售票";

class TUITicketOfficeOrderShow : public TZEKDialog, public ITicketOfficeHandOver {
public:
  explicit TUITicketOfficeOrderShow(QWidget* parent = nullptr);
  ~TUITicketOfficeOrderShow() override;

  TCDTicketOfficeOrderShow* DataModule() const { return FDataModule; }

  // ---- controls ----
  QGroupBox* gbOrder;
  TZEKDBText* lblOrderCode;
  QLabel* lblProductName;
  TZEKDBText* lblCreateTime;
  TZEKDBText* lblSeatCount;
  QLabel* lbPrice;
  QGroupBox* gbClient;  // "客户信息" with the page "会员售票"
  TZEKDBLookupComboBox* DBLCB_SearchIndex;
  QLabel* lblIdentType;
  TZEKDBLookupComboBox* DBLookupComboBox4;
  QLabel* lblSearchCondition;
  QLineEdit* etSearchCondition;
  QPushButton* btnSearchMember;
  QLabel* LB_ValidMember;
  QTreeView* VST_MemberInfo;
  QGroupBox* gbSale;
  QLabel* lblSaleClass;
  TZEKDBLookupComboBox* lcbSaleClass;
  QLineEdit* EdtDiscount;
  TZEKDBText* lblReceivables;
  QCheckBox* cbPrintPrice;
  QRadioButton* rbFormerlyPrice;
  QRadioButton* rbDiscountPrice;
  QLabel* lblTime;
  QGroupBox* gbOutput;
  TZEKDBLookupComboBox* DBLCB_PayMode;
  TZEKDBEdit* DBERealPrice;
  QLabel* lbChange;
  QLabel* lblProgress;
  QProgressBar* pbProgress;
  QPushButton* btnAccountPrint;
  QPushButton* btnClose;
  QGroupBox* gbSeats;
  TZEKDBGrid* grdSeats;

  // ---- state ----
  std::string ProductCode, SectionCode, FullProductName, UserRegType, MemberSysEnabled, MemberMobile;
  std::string ProductOwnerGroup, PlaceName, ProductName, HappenTime, PostMemberPurchaInfo;
  int PostTicketPrice_Sort = 0;
  bool CanGift = false, CanChangeDiscount = false, CanFreeDiscount = false, CanTicketPrice = false,
       CanPrintOriginal = false, CanGiftPrice = false;
  int PickedMemberID = -1;
  std::string PickedMemberType;

  // The seat window's data sets and seat map; CDTicketOfficeShow's unless handed over.
  void SetSeatWindowData(const TZEKSeatWindowData& data);

  // ---- ITicketOfficeHandOver ----
  void SetProductCode(const std::string& text) override;
  void SetSectionCode(const std::string& text) override;
  void SetFullProductName(const std::string& text) override;
  void SetProductName(const std::string& text) override;
  void SetHappenTime(const std::string& text) override;
  void SetPlaceName(const std::string& text) override;
  void SetCanGift(bool value) override { CanGift = value; }
  void SetCanChangeDiscount(bool value) override { CanChangeDiscount = value; }
  void SetCanFreeDiscount(bool value) override { CanFreeDiscount = value; }
  void SetCanTicketPrice(bool value) override { CanTicketPrice = value; }
  void SetCanPrintOriginal(bool value) override { CanPrintOriginal = value; }
  void SetCanGiftPrice(bool value) override { CanGiftPrice = value; }
  void SetUserRegType(const std::string& text) override;
  void SetMemberMobile(const std::string& text) override { MemberMobile = text; }
  void SetMemberSysEnabled(const std::string& text) override { MemberSysEnabled = text; }
  void SetPostMemberPurchaInfo(const std::string& text) override;
  void SetPostTicketPrice_Sort(int value) override;
  void SetProductOwnerGroup(const std::string& text) override;
  void ShowUsedTime(long long milliseconds) override;
  void OrderGather() override;
  void GetSalePolicy() override;
  void ShowModalWindow() override { ShowModal(); }

  void InitializeParameters();
  // A class picked in the list.
  void lcbSaleClassClick();
  void DBLCB_SearchIndexClick();
  void VST_MemberInfoChange(const QModelIndex& node);
  void EdtDiscountChange();
  void DBERealPriceChange();
  // The class's print options, discount and rights after a class was applied.
  void ShowClassOptions();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  TZEKGlobalInstance<TUITicketOfficeOrderShow> FGlobal{UITicketOfficeOrderShow, this};
  TCDTicketOfficeOrderShow* FDataModule;
  TZEKDataSource* dsOrder;
  TZEKDataSource* dsOrderAccount;
  TZEKDataSource* dsSeatInfo;
  TZEKDataSource* dsPayMode;
  TZEKDataSource* dsSearchIndex;
  TZEKDataSource* dsIDType;
  TZEKDataSource* dsSaleClass;
};

// The order window as the shell's window registry holds it ("UITicketOfficeOrderShow"): a
// form that takes the seat window's hand-over and shows the modal order window. Shown on its
// own (from the shell's list) it has no order and closes again.
class TUITicketOfficeOrderShowForm : public TTicketOfficeHandOverForm<TUITicketOfficeOrderShow> {
public:
  explicit TUITicketOfficeOrderShowForm(QWidget* parent = nullptr);

  void SetProductCode(const std::string& v) override { Window().SetProductCode(v); }
  void SetSectionCode(const std::string& v) override { Window().SetSectionCode(v); }
  void SetFullProductName(const std::string& v) override { Window().SetFullProductName(v); }
  void SetProductName(const std::string& v) override { Window().SetProductName(v); }
  void SetHappenTime(const std::string& v) override { Window().SetHappenTime(v); }
  void SetPlaceName(const std::string& v) override { Window().SetPlaceName(v); }
  void SetCanGift(bool v) override { Window().SetCanGift(v); }
  void SetCanChangeDiscount(bool v) override { Window().SetCanChangeDiscount(v); }
  void SetCanFreeDiscount(bool v) override { Window().SetCanFreeDiscount(v); }
  void SetCanTicketPrice(bool v) override { Window().SetCanTicketPrice(v); }
  void SetCanPrintOriginal(bool v) override { Window().SetCanPrintOriginal(v); }
  void SetCanGiftPrice(bool v) override { Window().SetCanGiftPrice(v); }
  void SetUserRegType(const std::string& v) override { Window().SetUserRegType(v); }
  void SetMemberMobile(const std::string& v) override { Window().SetMemberMobile(v); }
  void SetMemberSysEnabled(const std::string& v) override { Window().SetMemberSysEnabled(v); }
  void SetPostMemberPurchaInfo(const std::string& v) override { Window().SetPostMemberPurchaInfo(v); }
  void SetPostTicketPrice_Sort(int v) override { Window().SetPostTicketPrice_Sort(v); }
  void SetProductOwnerGroup(const std::string& v) override { Window().SetProductOwnerGroup(v); }
  void ShowUsedTime(long long ms) override { Window().ShowUsedTime(ms); }
  void OrderGather() override { Window().OrderGather(); }
  void GetSalePolicy() override { Window().GetSalePolicy(); }
  void ShowModalWindow() override { Window().ShowModalWindow(); }
};

// The registry's entry of the order window, for the package's window list.
TZEKWindowClass ZEKTicketOfficeOrderWindowClass();

}  // namespace zek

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

#include "zek/ticketoffice/ZEKSaleHandOver.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ui/ZEKDataModule.h"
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

// The seat window opens it on the sale it hands over and the seat window's data it reads.
class TUITicketOfficeOrderShow : public TZEKDialog {
public:
  TUITicketOfficeOrderShow(const TZEKSaleHandOver& handOver, const TZEKSeatWindowData& seatWindow,
                           QWidget* parent = nullptr);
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
  // The sale handed over is the data module's; the setters change it there.
  const TZEKSaleHandOver& Sale() const { return *FDataModule; }
  std::string MemberMobile;
  int PickedMemberID = -1;
  std::string PickedMemberType;

  void SetProductCode(const std::string& text);
  void SetSectionCode(const std::string& text);
  void SetFullProductName(const std::string& text);
  void SetProductName(const std::string& text);
  void SetHappenTime(const std::string& text);
  void SetPlaceName(const std::string& text);
  void SetCanGift(bool value);
  void SetCanChangeDiscount(bool value);
  void SetCanFreeDiscount(bool value);
  void SetCanTicketPrice(bool value);
  void SetCanPrintOriginal(bool value);
  void SetCanGiftPrice(bool value);
  void SetUserRegType(const std::string& text);
  void SetMemberMobile(const std::string& text) { MemberMobile = text; }
  void SetMemberSysEnabled(const std::string& text);
  void SetPostMemberPurchaInfo(const std::string& text);
  void SetPostTicketPrice_Sort(int value);
  void SetProductOwnerGroup(const std::string& text);
  void ShowUsedTime(long long milliseconds);
  void OrderGather();
  void GetSalePolicy();
  void ShowModalWindow() { ShowModal(); }

  void InitializeParameters();
  // A class picked in the list.
  void lcbSaleClassClick();
  void DBLCB_SearchIndexClick();
  void VST_MemberInfoChange(const QModelIndex& node);
  void EdtDiscountChange();
  void DBERealPriceChange();
  // The class's print options, discount and rights after a class was applied.
  void ShowClassOptions();
  // What the clerk entered, into the data module.
  void PutEntries();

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
  // The seat window's data sets and seat map, with the seats' names looked up in them.
  void SetSeatWindowData(const TZEKSeatWindowData& data);
};

}  // namespace zek

#pragma once
// The product search dialog: the clerk finds a performance by date range, city, place and
// class, and confirms it when the action's rights allow; the seat window then reads the
// product and its rights from the dialog's state. The dialog is kept and reused, so its
// condition, lists and the system switches survive between choices.
#include <string>

#include "zek/ticketoffice/uCDTicketOfficeSearchShow.h"
#include "zek/ui/form.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace zek {

class TZEKDBDateTimeEdit;
class TZEKDBEdit;
class TZEKDBGrid;
class TZEKDBLookupComboBox;
class TZEKDBMemo;

class TUITicketOfficeSearchShow : public TZEKDialog {
public:
  explicit TUITicketOfficeSearchShow(QWidget* parent = nullptr);
  ~TUITicketOfficeSearchShow() override;

  // Set by the caller before showing.
  std::string ActionCode;
  std::string ActionName;

  // Read by the caller after a confirmed choice.
  std::string ProductCode;
  std::string FullProductName;
  std::string ProductName;
  std::string HappenTime;
  std::string PlaceName;
  std::string UserRegType;
  std::string PlaceGroupCode;
  std::string OwnerGroupCode;
  std::string ProductOwnerGroup;
  std::string MapCode;  // never filled here
  bool CanSale = false;
  bool CanForeBook = false;
  bool CanGift = false;
  bool CanChangeDiscount = false;
  bool CanFreeDiscount = false;
  bool CanTicketPrice = false;
  bool CanPrintOriginal = false;
  bool CanGiftPrice = false;
  std::string MemberSysEnabled;  // empty until a product is confirmed
  std::string PostMemberPurchaInfo;
  int PostTicketPrice_Sort = 0;

  TCDTicketOfficeSearchShow* DataModule() const { return FDataModule; }

  QTabWidget* PageControl1;
  QWidget* tsSearch;
  QWidget* tsIntro;
  TZEKDBDateTimeEdit* dtFromDate;
  TZEKDBDateTimeEdit* dtToDate;
  TZEKDBLookupComboBox* cbProductClass;
  TZEKDBLookupComboBox* cbCity;
  TZEKDBLookupComboBox* cbPlace;
  QPushButton* btnRetrieve;
  QPushButton* btnReset;
  TZEKDBGrid* dbgProduct;
  TZEKDBEdit* edtProductName;
  TZEKDBMemo* memProductIntro;
  QPushButton* btnProductInfo;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  TZEKActionList* ActionList1;
  TZEKAction* actOk;
  TZEKAction* actCancel;

  // The sale period and whether the introduction is offered, from ZEKCLIENT.INI.
  void GetandSetSalePeriod();
  // The rights of the current product row for the snap-in's login.
  void GetProductPrivilege(const std::string& productCode);

  void actOkExecute(TZEKAction& sender);
  void actOkUpdate(TZEKAction& sender);
  void actCancelExecute(TZEKAction& sender);

protected:
  void FormShow() override;

private:
  void SetRights(const TZEKProductRights& rights);

  TCDTicketOfficeSearchShow* FDataModule;
};

}  // namespace zek

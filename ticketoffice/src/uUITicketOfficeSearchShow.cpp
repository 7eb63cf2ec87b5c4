/*
 * Runs the performance search, lets the user pick one show and hands the choice back through
 * member fields. The constructor ties the condition fields, the list and the introduction tab to
 * datasets of one data module, so the tab follows the list's current row. When the dialog is
 * shown, FormShow reads the settings, prepares the conditions and runs the search. Confirming
 * works out the user's rights for the current row first; without the right to sell or book the
 * dialog stays open, otherwise the row's values are copied and it closes as accepted.
 */
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/cp936text.h"
#include "zek/support/clock.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {


TUITicketOfficeSearchShow::TUITicketOfficeSearchShow(QWidget* parent) : TZEKDialog(parent) {
  SetName("UITicketOfficeSearchShow");
  SetCaption("演出售票 - 选择演出");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(775, 534);

  // The controls and buttons below take their data sources and actions from this module, so it has
  // to exist before they are created.
  FDataModule = new TCDTicketOfficeSearchShow(this);
  BindDataModule(this, FDataModule);
  TCDTicketOfficeSearchShow& dm = *FDataModule;

  ActionList1 = new TZEKActionList(this);
  actOk = ActionList1->Add("actOk", "确定(&O)");
  actOk->OnExecute = [this](TZEKAction& a) { actOkExecute(a); };
  actOk->OnUpdate = [this](TZEKAction& a) { actOkUpdate(a); };
  actCancel = ActionList1->Add("actCancel", "关闭");
  actCancel->OnExecute = [this](TZEKAction& a) { actCancelExecute(a); };

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  tsSearch = new QWidget;
  tsSearch->setObjectName("tsSearch");
  tsIntro = new QWidget;
  tsIntro->setObjectName("tsIntro");
  PageControl1->addTab(tsSearch, ZEKQString("演出查询"));
  PageControl1->addTab(tsIntro, ZEKQString("演出介绍"));

  // The condition panel.
  dtFromDate = ZEKNewDBDate(tsSearch, "dtFromDate", dm.dsSearch, "FROMDATE");
  dtToDate = ZEKNewDBDate(tsSearch, "dtToDate", dm.dsSearch, "TODATE");
  cbProductClass =
      ZEKNewDBLookup(tsSearch, "cbProductClass", dm.dsSearch, "PRODUCTCLASSCODE", dm.dsProductClassBrief);
  cbCity = ZEKNewDBLookup(tsSearch, "cbCity", dm.dsSearch, "CITYCODE", dm.dsCityBrief);
  cbPlace = ZEKNewDBLookup(tsSearch, "cbPlace", dm.dsSearch, "PLACECODE", dm.dsPlaceBrief);
  btnRetrieve = ZEKNewActionButton(tsSearch, "btnRetrieve", dm.actRetrieve);
  btnReset = ZEKNewActionButton(tsSearch, "btnReset", dm.actReset);
  QGridLayout* condition = ZEKNewSearchConditionGrid(tsSearch, dtFromDate, dtToDate, cbProductClass, cbCity, cbPlace,
                                                     btnRetrieve, btnReset);

  dbgProduct = new TZEKDBGrid(tsSearch);
  dbgProduct->setObjectName("dbgProduct");
  dbgProduct->SetReadOnly(true);
  dbgProduct->SetRowSelect(true);
  dbgProduct->SetDataSource(dm.dsProduct);
  // A double click runs the same action as the OK button, so the rights check in actOkExecute
  // applies to both.
  dbgProduct->OnDblClick = [this] { actOk->Execute(); };
  auto* search = new QVBoxLayout(tsSearch);
  search->addLayout(condition);
  search->addWidget(dbgProduct, 1);

  // The introduction tab.
  edtProductName = new TZEKDBEdit(tsIntro);
  edtProductName->setObjectName("edtProductName");
  // Both introduction fields read the grid's own data source, so they show the row selected there
  // without a query of their own.
  edtProductName->SetDataSource(dm.dsProduct);
  edtProductName->SetDataField("CNAME");
  edtProductName->SetReadOnly(true);
  memProductIntro = new TZEKDBMemo(tsIntro);
  memProductIntro->setObjectName("memProductIntro");
  memProductIntro->SetDataSource(dm.dsProduct);
  memProductIntro->SetDataField("PRODUCTINTRO");
  memProductIntro->SetReadOnly(true);
  auto* intro = new QVBoxLayout(tsIntro);
  intro->addWidget(edtProductName);
  intro->addWidget(memProductIntro, 1);

  btnProductInfo = ZEKNewActionButton(this, "btnProductInfo", dm.actProductInfo);
  btnOk = ZEKNewActionButton(this, "btnOk", actOk);
  btnOk->setDefault(true);
  btnCancel = ZEKNewActionButton(this, "btnCancel", actCancel);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnProductInfo);
  bottom->addStretch(1);
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  layout->addLayout(bottom);
}

TUITicketOfficeSearchShow::~TUITicketOfficeSearchShow() = default;

// Runs at each opening, and the order matters: settings and lookup data come first, then the
// conditions, and the search last because it works with what the earlier steps set up.
void TUITicketOfficeSearchShow::FormShow() {
  // Masks out just the minimized and maximized bits, so a dialog kept from an earlier choice
  // reopens at normal size while its other state bits survive.
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  GetandSetSalePeriod();
  // actOkExecute copies this value from the data module, so once a choice has brought back a
  // non-empty value, later openings skip the query.
  if (MemberSysEnabled.empty()) FDataModule->actGetMemberSearchPrivilege->Execute();
  FDataModule->GetConditionData();
  FDataModule->GetObjectProperty();
  // An inactive list means no search result is held yet, so the conditions start from their
  // defaults. On a later opening with the list still active, the user's last conditions stay and
  // the search is repeated with them.
  if (!FDataModule->cdsProduct.Active()) FDataModule->ResetCondition();
  FDataModule->actRetrieve->Execute();
  // The dialog is kept between choices: each time it opens on its list, so Enter is 确定.
  PageControl1->setCurrentWidget(tsSearch);
  dbgProduct->setFocus(Qt::OtherFocusReason);
}

void TUITicketOfficeSearchShow::GetandSetSalePeriod() {
  // Set before the setting is read, so an absent one leaves a period of 1 and not the value of an
  // earlier opening.
  FDataModule->SalePeriod = 1;
  const std::string period = TCDTicketOfficeSearchShow::ReadConfig("ZEKCLIENT.INI", "SALEPERIOD", "SALEPERIOD", "");
  const std::string showIntro =
      TCDTicketOfficeSearchShow::ReadConfig("ZEKCLIENT.INI", "setProductIntro", "ShowProductIntro", "");
  if (period.empty()) return;
  // A period that is no number keeps the default.
  FDataModule->SalePeriod = ZEKSettingInteger(period, 1);
  // Exactly "N" hides the introduction; an empty setting, "Y" or a lower-case "n" leaves it
  // visible.
  const bool visible = showIntro != "N";
  FDataModule->actProductInfo->SetVisible(visible);
  // The tab is hidden, not removed, so indexOf still finds the page on the next opening and the
  // setting can show it again.
  PageControl1->setTabVisible(PageControl1->indexOf(tsIntro), visible);
}

void TUITicketOfficeSearchShow::SetRights(const TZEKProductRights& r) {
  CanSale = r.CanSale;
  CanForeBook = r.CanForeBook;
  CanGift = r.CanGift;
  CanChangeDiscount = r.CanChangeDiscount;
  CanFreeDiscount = r.CanFreeDiscount;
  CanTicketPrice = r.CanTicketPrice;
  CanPrintOriginal = r.CanPrintOriginal;
  CanGiftPrice = r.CanGiftPrice;
}

// Fills the Can... fields for the current row of the product list. The ownership test reads that
// row and the query uses productCode, so the caller must pass the code of the same row.
void TUITicketOfficeSearchShow::GetProductPrivilege(const std::string& productCode) {
  TZEKClientDataSet& products = FDataModule->cdsProduct;
  if (!products.Active()) return;
  TZEKContext login;
  login.SetAsString(SnapIn()->Context());
  const std::string group = login.LoginGroupCode();
  // A show flagged "Y" whose creating group is the login's own group gets full rights without a
  // query. Both parts are needed: the same flag with another group falls through to the privilege
  // query. Trimming keeps padded column values from failing the comparison.
  if (ZEKTrim(products.FieldByName("ISREGIE").AsString()) == "Y" &&
      ZEKTrim(products.FieldByName("CREATEGROUP").AsString()) == group) {
    SetRights(TZEKProductRights::All());
    return;
  }
  // The rights of the previously checked show are replaced before the query, so they do not linger
  // if the call throws.
  SetRights({});
  FDataModule->GetProductPrivilege(SnapIn()->Context(), productCode);
  SetRights(ZEKRightsOfPrivileges(FDataModule->cdsProductPrivilege));
}

void TUITicketOfficeSearchShow::actOkExecute(TZEKAction&) {
  TCDTicketOfficeSearchShow& dm = *FDataModule;
  TZEKClientDataSet& products = dm.cdsProduct;
  dm.SetActionCode(ActionCode);
  GetProductPrivilege(products.FieldByName("PRODUCTCODE").AsString());
  // Either right is enough here: a user who may book but not sell still gets through, and the
  // caller can tell the cases apart by the copied fields. With neither, the return skips done(),
  // so another show can be picked.
  if (!CanSale && !CanForeBook) {
    ShowWarningMessage("您无权对本次演出进行“" + ActionName + "”操作!", "警告");
    return;
  }
  ProductCode = products.FieldByName("PRODUCTCODE").AsString();
  ProductName = products.FieldByName("CName").AsString();
  HappenTime = products.FieldByName("HappenTime").AsString();
  PlaceName = products.FieldByName("PlaceName").AsString();
  UserRegType = products.FieldByName("USERREGTYPE").AsString();
  OwnerGroupCode = products.FieldByName("CREATEGROUP").AsString();
  PlaceGroupCode = products.FieldByName("PLACEGROUP").AsString();
  const TZEKField happen = products.FieldByName("HAPPENTIME");
  // Joins place, time and name with " - ". A null time becomes empty text but both separators
  // stay, so place "A" and name "B" give "A -  - B".
  FullProductName = products.FieldByName("PLACENAME").AsString() + " - " +
                    (happen.IsNull() ? std::string() : ZEKFormatDateTimeShort(ZEKDoubleToDateTime(happen.AsDateTime()))) +
                    " - " + products.FieldByName("CNAME").AsString();
  ProductOwnerGroup = products.FieldByName("ProductOwnerGroup").AsString();
  MemberSysEnabled = dm.MemberSysEnabled;
  PostMemberPurchaInfo = dm.PostMemberPurchaInfo;
  PostTicketPrice_Sort = dm.PostTicketPrice_Sort;
  // Comes last, so the result fields are complete by the time the caller sees the accepted result.
  done(QDialog::Accepted);
}

// Keeps OK disabled until the list is open and has a row, since actOkExecute reads the current row
// without checking for one.
void TUITicketOfficeSearchShow::actOkUpdate(TZEKAction& sender) {
  const TZEKClientDataSet& products = FDataModule->cdsProduct;
  sender.SetEnabled(products.Active() && !products.IsEmpty());
}

// Leaves the product fields untouched, so they still hold the last accepted choice; a caller has
// to look at the dialog result before using them.
void TUITicketOfficeSearchShow::actCancelExecute(TZEKAction&) { done(QDialog::Rejected); }

}  // namespace zek

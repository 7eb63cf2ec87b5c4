/*
 * Lets the operator, or an unattended run, pick the performance to sell. The data module holds the
 * search row, the lookups and the product list; the dialog's controls are bound to its sources and
 * its buttons to actions in its list. FormShow needs the snap-in's context set beforehand, then
 * loads the conditions and, if no list is open yet, the products. Accepting checks the operator's
 * rights on the current row before copying that row into the result fields, so a caller reads
 * those only after an accepted close.
 */
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/support/clock.h"
#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uUIProductInfoShowTest.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek::autosale {

// Points at the dialog built last. The destructor clears it only when it still names the dying
// instance.
TUITicketOfficeSearchShowTest* UITicketOfficeSearchShowTest = nullptr;

TUITicketOfficeSearchShowTest::TUITicketOfficeSearchShowTest(QWidget* parent) : TZEKDialog(parent) {
  UITicketOfficeSearchShowTest = this;
  SetName("UITicketOfficeSearchShowTest");
  SetCaption("演出售票测试 - 选择演出");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  resize(760, 480);
  FDataModule = new TCDTicketOfficeSearchShowTest(this);
  CDTicketOfficeSearchShowTest = FDataModule;
  BindDataModule(this, FDataModule);

  // The dialog's own actions join the module's list before the buttons are made, because each
  // button is built from an action that must already exist.
  actOk = FDataModule->ActionList1->Add("actOk", "确定(&O)");
  actOk->OnExecute = [this](TZEKAction& a) { actOkExecute(a); };
  actCancel = FDataModule->ActionList1->Add("actCancel", "关闭");
  actCancel->OnExecute = [this](TZEKAction&) { reject(); };
  actProductInfo = FDataModule->ActionList1->Add("actProductInfo", "演出介绍");
  actProductInfo->OnExecute = [this](TZEKAction& a) { actProductInfoExecute(a); };
  TCDTicketOfficeSearchShowTest& dm = *FDataModule;
  Button1 = ZEKNewActionButton(this, "Button1", dm.actRetrieve);
  Button2 = ZEKNewActionButton(this, "Button2", dm.actReset);
  Button3 = ZEKNewActionButton(this, "Button3", actOk);
  Button3->setDefault(true);
  Button4 = ZEKNewActionButton(this, "Button4", actCancel);
  btnProductInfo = ZEKNewActionButton(this, "btnProductInfo", actProductInfo);
  dtFromDate = ZEKNewDBDate(this, "dtFromDate", dm.dsSearch, "FROMDATE");
  dtToDate = ZEKNewDBDate(this, "dtToDate", dm.dsSearch, "TODATE");
  cbProductClass = ZEKNewDBLookup(this, "cbProductClass", dm.dsSearch, "PRODUCTCLASSCODE", dm.dsProductClassBrief);
  cbCity = ZEKNewDBLookup(this, "cbCity", dm.dsSearch, "CITYCODE", dm.dsCityBrief);
  cbPlace = ZEKNewDBLookup(this, "cbPlace", dm.dsSearch, "PLACECODE", dm.dsPlaceBrief);
  dbgProduct = new TZEKDBGrid(this);
  dbgProduct->setObjectName("dbgProduct");
  dbgProduct->SetDataSource(dm.dsProduct);
  dbgProduct->SetReadOnly(true);
  dbgProduct->SetRowSelect(true);
  // A double click takes the same path as Button3, so the rights check in actOkExecute cannot be
  // bypassed.
  dbgProduct->OnDblClick = [this] { actOk->Execute(); };

  QGridLayout* condition =
      ZEKNewSearchConditionGrid(this, dtFromDate, dtToDate, cbProductClass, cbCity, cbPlace, Button1, Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(condition);
  layout->addWidget(dbgProduct, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnProductInfo);
  bottom->addStretch(1);
  bottom->addWidget(Button3);
  bottom->addWidget(Button4);
  layout->addLayout(bottom);
}

TUITicketOfficeSearchShowTest::~TUITicketOfficeSearchShowTest() {
  // The info window was built on the module's dsProduct, so it is destroyed while the module still
  // exists.
  FProductInfo.reset();
  if (UITicketOfficeSearchShowTest == this) UITicketOfficeSearchShowTest = nullptr;
  if (CDTicketOfficeSearchShowTest == FDataModule) CDTicketOfficeSearchShowTest = nullptr;
}

void TUITicketOfficeSearchShowTest::FormShow() {
  TCDTicketOfficeSearchShowTest& dm = *FDataModule;
  // The context goes in first, ahead of the load and retrieve calls below.
  dm.SetContext(SnapIn()->Context());
  dm.SalePeriod = ZEKSettingInteger(ZEKReadSetting("ZEKCLIENT.INI", "SALEPERIOD", "SALEPERIOD", ""), 1);
  dm.QueryInterval = ZEKSettingInteger(ZEKReadSetting("CONFIGURE.CONF", "FreeSale", "ProductQueryInterval", "0"), 0);
  dm.GetConditionData();
  // Only a show without an open product list resets the conditions and retrieves. Showing the same
  // dialog again keeps the conditions and the list as they were left.
  if (!dm.cdsProduct.Active()) {
    dm.ResetCondition();
    dm.actRetrieve->Execute();
  }
  // During a test run the sale module's Timer2 is switched on last, after the list has been
  // loaded, so that its ticks do not start on a half-prepared dialog. The module may not exist at
  // all, hence the null check.
  if (CDTicketOfficeShowTest != nullptr && CDTicketOfficeShowTest->FTesting) CDTicketOfficeShowTest->Timer2.SetEnabled(true);
}

// Works out the rights on the current product row from the server's grants, the row's ISREGIE and
// CREATEGROUP and the operator's login group. It needs a current row, which actOkExecute makes
// sure of before calling.
void TUITicketOfficeSearchShowTest::GetProductPrivilege() {
  TZEKClientDataSet& products = FDataModule->cdsProduct;
  TZEKClientDataSet& privileges = FDataModule->cdsProductPrivilege;
  // Cleared before the server call, so that if the call throws, the rights of a previously checked
  // product do not remain.
  Rights = {};
  const std::string product = products.FieldByName("PRODUCTCODE").AsString();
  privileges.SetData(TCATicketOffice().GetProductPrivilege(SnapIn()->Context(), product));
  Rights = ZEKEarlierRightsOf(privileges, products.FieldByName("ISREGIE").AsString(),
                              products.FieldByName("CREATEGROUP").AsString(), FDataModule->ctx.LoginGroupCode());
}

void TUITicketOfficeSearchShowTest::actOkExecute(TZEKAction&) {
  TZEKClientDataSet& products = FDataModule->cdsProduct;
  // With a closed or empty list there is no row to take; the dialog simply stays open.
  if (!products.Active() || products.IsEmpty()) return;
  FDataModule->ActionCode = ActionCode;
  GetProductPrivilege();
  // Either right is enough: an operator who may book but not sell still gets through, so an
  // accepted dialog does not prove that both are allowed. Rights tells which.
  if (!Rights.CanSale && !Rights.CanForeBook) {
    // With the ActionName “售票和预定” the text reads 您无权对本次演出进行“售票和预定”操作!. The return leaves the
    // dialog open and the result fields untouched, so another row can be tried.
    ShowWarningMessage("您无权对本次演出进行“" + ActionName + "”操作!", "警告");
    return;
  }
  ProductCode = products.FieldByName("PRODUCTCODE").AsString();
  CreateGroup = products.FieldByName("CREATEGROUP").AsString();
  PlaceGroup = products.FieldByName("PLACEGROUP").AsString();
  // A performance without a time leaves the middle part empty but keeps both separators: name "A"
  // at place "B" becomes "A -  - B".
  const TZEKValue happen = products.FieldByName("HAPPENTIME").Value();
  FullProductName = products.FieldByName("CNAME").AsString() + " - " +
                    (happen.IsNull() ? std::string() : ZEKFormatDateTimeShort(ZEKDoubleToDateTime(happen.AsDateTime()))) +
                    " - " + products.FieldByName("PLACENAME").AsString();
  // Comes last, so the result fields are complete when the modal call returns to its caller.
  done(QDialog::Accepted);
}

void TUITicketOfficeSearchShowTest::actProductInfoExecute(TZEKAction&) {
  // Built at the first request and reused afterwards. It is handed the data source rather than a
  // product code.
  if (!FProductInfo) FProductInfo = std::make_unique<TUIProductInfoShowTest>(FDataModule->dsProduct);
  FProductInfo->ShowModal();
}

}  // namespace zek::autosale

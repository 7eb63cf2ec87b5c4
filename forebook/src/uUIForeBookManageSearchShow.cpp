/*
 * Lets a clerk filter performances by date, city, venue, product class and the TRADESHOW flag,
 * then pick one from a grid. The condition controls edit the data module's condition dataset, the
 * module's retrieve action fills cdsProduct, and the grid and the OK action both read that list.
 * OK checks rights on the current row and copies it into the dialog's own fields for the caller.
 * ActionCode and OperationText therefore have to be set before OK is pressed, and the results are
 * meaningful only after Accepted.
 */
#include "zek/forebook/uUIForeBookManageSearchShow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/forebook/uCDForeBookManageSearchShow.h"
#include "zek/support/clock.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIForeBookManageSearchShow* UIForeBookManageSearchShow = nullptr;

TUIForeBookManageSearchShow::TUIForeBookManageSearchShow(QWidget* parent) : TZEKDialog(parent) {
  SetName("UIForeBookManageSearchShow");
  SetCaption("请选择演出");
  resize(775, 534);

  FDataModule = new TCDForeBookManageSearchShow(this);
  BindDataModule(this, FDataModule);
  TCDForeBookManageSearchShow& dm = *FDataModule;

  ActionList1 = new TZEKActionList(this);
  actOk = ActionList1->Add("actOk", "确定(&O)");
  actOk->OnExecute = [this](TZEKAction& a) { actOkExecute(a); };
  // A list closed by a reset is inactive, while a search without hits is active but empty; OK
  // needs a current row, so both states disable it.
  actOk->OnUpdate = [this](TZEKAction& a) {
    const TZEKClientDataSet& products = FDataModule->cdsProduct;
    a.SetEnabled(products.Active() && !products.IsEmpty());
  };
  actCancel = ActionList1->Add("actCancel", "关闭");
  actCancel->OnExecute = [this](TZEKAction&) { done(QDialog::Rejected); };

  dtFromDate = ZEKNewDBDate(this, "dtFromDate", dm.dsCondition, "FROMDATE");
  dtToDate = ZEKNewDBDate(this, "dtToDate", dm.dsCondition, "TODATE");
  cbCity = ZEKNewDBLookup(this, "cbCity", dm.dsCondition, "CITYCODE", dm.dsCityBrief);
  cbPlace = ZEKNewDBLookup(this, "cbPlace", dm.dsCondition, "PLACECODE", dm.dsPlaceBrief);
  cbProductClass = ZEKNewDBLookup(this, "cbProductClass", dm.dsCondition, "PRODUCTCLASSCODE", dm.dsProductClassBrief);
  chkTradeShow = new TZEKDBCheckBox("内部售票", this);
  chkTradeShow->setObjectName("chkTradeShow");
  chkTradeShow->SetValueChecked("Y;T;-1;1");
  chkTradeShow->SetValueUnchecked("N;F;0;");
  chkTradeShow->SetDataSource(dm.dsCondition);
  chkTradeShow->SetDataField("TRADESHOW");
  btnRetrieve = ZEKNewActionButton(this, "btnRetrieve", dm.actRetrieve);
  btnReset = ZEKNewActionButton(this, "btnReset", dm.actReset);

  QGridLayout* condition =
      ZEKNewSearchConditionGrid(this, dtFromDate, dtToDate, cbProductClass, cbCity, cbPlace, btnRetrieve, btnReset);
  // The helper has no slot for this box, so it goes in by cell; row 2, column 1 must stay free in
  // the helper's arrangement.
  condition->addWidget(chkTradeShow, 2, 1);

  dbgProduct = new TZEKDBGrid(this);
  dbgProduct->setObjectName("dbgProduct");
  dbgProduct->SetReadOnly(true);
  dbgProduct->SetRowSelect(true);
  dbgProduct->SetDataSource(dm.dsProduct);
  // Goes through the action, so a double-click meets the same rights check as the button.
  dbgProduct->OnDblClick = [this] { actOk->Execute(); };

  btnOk = ZEKNewActionButton(this, "btnOk", actOk);
  btnOk->setDefault(true);
  btnCancel = ZEKNewActionButton(this, "btnCancel", actCancel);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(condition);
  layout->addWidget(dbgProduct, 1);
  layout->addLayout(bottom);
}

TUIForeBookManageSearchShow::~TUIForeBookManageSearchShow() = default;

void TUIForeBookManageSearchShow::FormShow() {
  FDataModule->GetConditionData();
  // The first showing, or after a reset: the default conditions' performances.
  if (!FDataModule->cdsProduct.Active()) {
    // The search works from the condition row, so the defaults must be in place before the
    // retrieve action runs. A list that is still open skips both steps and keeps its rows.
    FDataModule->ResetCondition();
    FDataModule->actRetrieve->Execute();
  }
}

// A refusal returns before any result field is written and without done(), so the dialog stays
// open for another choice.
void TUIForeBookManageSearchShow::actOkExecute(TZEKAction&) {
  TCDForeBookManageSearchShow& dm = *FDataModule;
  TZEKClientDataSet& products = dm.cdsProduct;
  dm.ActionCode = ActionCode;
  dm.GetRights(products.FieldByName("PRODUCTCODE").AsString());
  // One right is enough: CanDistill true with CanCancel false passes, and both flags are handed on
  // so the caller can tell which action is allowed.
  if (!dm.CanDistill && !dm.CanCancel) {
    ShowWarningMessage("您无权对本次演出进行“" + OperationText + "”操作!", "警告");
    return;
  }
  ProductCode = products.FieldByName("PRODUCTCODE").AsString();
  const TZEKField happen = products.FieldByName("HAPPENTIME");
  // A null HAPPENTIME is never formatted; it leaves the middle part empty, so the name reads
  // "place -  - title".
  ProductName = products.FieldByName("PLACENAME").AsString() + " - " +
                (happen.IsNull() ? std::string() : ZEKFormatDateTimeShort(ZEKDoubleToDateTime(happen.AsDateTime()))) +
                " - " + products.FieldByName("CNAME").AsString();
  UserRegType = products.FieldByName("USERREGTYPE").AsString();
  ProductOwnerGroup = products.FieldByName("PRODUCTOWNERGROUP").AsString();
  CanDistill = dm.CanDistill;
  CanCancel = dm.CanCancel;
  done(QDialog::Accepted);
}

}  // namespace zek

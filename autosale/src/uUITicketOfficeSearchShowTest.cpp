#include "zek/autosale/uUITicketOfficeSearchShowTest.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/support/clock.h"
#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek::autosale {

TUITicketOfficeSearchShowTest* UITicketOfficeSearchShowTest = nullptr;

namespace {

std::string ReadConfig(const char* file, const char* section, const char* key, const char* defaultValue) {
  try {
    return TZEKIniFile(ProgramPath(file)).ReadString(section, key, defaultValue);
  } catch (const std::exception&) {
    return defaultValue;
  }
}

int Number(const std::string& text, int defaultValue) {
  bool ok = false;
  const int value = QString::fromStdString(text).trimmed().toInt(&ok);
  return ok ? value : defaultValue;
}

}  // namespace

TUITicketOfficeSearchShowTest::TUITicketOfficeSearchShowTest(QWidget* parent) : TZEKDialog(parent) {
  UITicketOfficeSearchShowTest = this;
  SetName("UITicketOfficeSearchShowTest");
  SetCaption("演出售票测试 - 选择演出");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  resize(760, 480);
  FDataModule = new TCDTicketOfficeSearchShowTest(this);
  CDTicketOfficeSearchShowTest = FDataModule;
  BindDataModule(this, FDataModule);

  actOk = FDataModule->ActionList1->Add("actOk", "确定(&O)");
  actOk->OnExecute = [this](TZEKAction& a) { actOkExecute(a); };
  actCancel = FDataModule->ActionList1->Add("actCancel", "取消");
  actCancel->OnExecute = [this](TZEKAction&) { reject(); };
  Button1 = ZEKNewActionButton(this, "Button1", FDataModule->actRetrieve);
  Button3 = ZEKNewActionButton(this, "Button3", actOk);
  Button4 = ZEKNewActionButton(this, "Button4", actCancel);
  dtFromDate = new QDateEdit(this);
  dtFromDate->setObjectName("dtFromDate");
  dtFromDate->setDisplayFormat("yyyy-MM-dd");
  dtToDate = new QDateEdit(this);
  dtToDate->setObjectName("dtToDate");
  dtToDate->setDisplayFormat("yyyy-MM-dd");
  // The days as typed go into the condition before each search.
  FDataModule->BeforeSearch = [this] {
    TZEKClientDataSet& c = FDataModule->cdsCondition;
    c.Edit();
    c.FieldByName("FROMDATE").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(dtFromDate->date(), QTime(0, 0))));
    c.FieldByName("TODATE").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(dtToDate->date(), QTime(0, 0))));
    c.Post();
  };
  dbgProduct = new TZEKDBGrid(this);
  dbgProduct->setObjectName("dbgProduct");
  dbgProduct->SetDataSource(FDataModule->dsProduct);
  dbgProduct->SetReadOnly(true);

  auto* layout = new QVBoxLayout(this);
  auto* condition = new QHBoxLayout;
  condition->addWidget(new QLabel(ZEKQString("演出日期"), this));
  condition->addWidget(dtFromDate);
  condition->addWidget(new QLabel(ZEKQString("至"), this));
  condition->addWidget(dtToDate);
  condition->addWidget(Button1);
  condition->addStretch(1);
  layout->addLayout(condition);
  layout->addWidget(dbgProduct, 1);
  layout->addLayout(ZEKButtonRow({Button3, Button4}));
}

TUITicketOfficeSearchShowTest::~TUITicketOfficeSearchShowTest() {
  if (UITicketOfficeSearchShowTest == this) UITicketOfficeSearchShowTest = nullptr;
  if (CDTicketOfficeSearchShowTest == FDataModule) CDTicketOfficeSearchShowTest = nullptr;
}

void TUITicketOfficeSearchShowTest::FormShow() {
  TCDTicketOfficeSearchShowTest& dm = *FDataModule;
  dm.SetContext(SnapIn()->Context());
  const std::string period = ReadConfig("ZEKCLIENT.INI", "SALEPERIOD", "SALEPERIOD", "");
  dm.SalePeriod = period.empty() ? 1 : Number(period, 1);
  dm.QueryInterval = Number(ReadConfig("CONFIGURE.CONF", "FreeSale", "ProductQueryInterval", "0"), 0);
  if (!dm.cdsProduct.Active()) {
    dm.ResetCondition();
    dtFromDate->setDate(ZEKDoubleToDateTime(dm.cdsCondition.FieldByName("FROMDATE").AsDateTime()).date());
    dtToDate->setDate(ZEKDoubleToDateTime(dm.cdsCondition.FieldByName("TODATE").AsDateTime()).date());
    dm.actRetrieve->Execute();
  }
  if (CDTicketOfficeShowTest != nullptr && CDTicketOfficeShowTest->FTesting) CDTicketOfficeShowTest->Timer2.SetEnabled(true);
}

void TUITicketOfficeSearchShowTest::GetProductPrivilege() {
  TZEKClientDataSet& products = FDataModule->cdsProduct;
  TZEKClientDataSet& privileges = FDataModule->cdsProductPrivilege;
  Rights = {};
  const std::string product = products.FieldByName("PRODUCTCODE").AsString();
  privileges.SetData(TCATicketOffice().GetProductPrivilege(SnapIn()->Context(), product));
  Rights = ZEKEarlierRightsOf(privileges, products.FieldByName("ISREGIE").AsString(),
                              products.FieldByName("CREATEGROUP").AsString(), FDataModule->ctx.LoginGroupCode());
}

void TUITicketOfficeSearchShowTest::actOkExecute(TZEKAction&) {
  TZEKClientDataSet& products = FDataModule->cdsProduct;
  if (!products.Active() || products.IsEmpty()) return;
  FDataModule->ActionCode = ActionCode;
  GetProductPrivilege();
  if (!Rights.CanSale && !Rights.CanForeBook) {
    ShowWarningMessage("您无权对本次演出进行“" + ActionName + "”操作!", "警告");
    return;
  }
  ProductCode = products.FieldByName("PRODUCTCODE").AsString();
  CreateGroup = products.FieldByName("CREATEGROUP").AsString();
  PlaceGroup = products.FieldByName("PLACEGROUP").AsString();
  std::string placeName;
  try {
    TZEKClientDataSet places;
    places.SetData(TCASaleSearchShow().GetValidPlaceBrief(SnapIn()->Context(), true));
    if (places.Locate("PLACECODE", TZEKValue::Text(products.FieldByName("PLACECODE").AsString())))
      placeName = places.FieldByName("CNAME").AsString();
  } catch (const std::exception&) {
    // The name without its place still names the performance.
  }
  const TZEKValue happen = products.FieldByName("HAPPENTIME").Value();
  FullProductName = products.FieldByName("CNAME").AsString() + " - " +
                    (happen.IsNull() ? std::string() : ZEKFormatDateTimeShort(ZEKDoubleToDateTime(happen.AsDateTime()))) +
                    " - " + placeName;
  done(QDialog::Accepted);
}

}  // namespace zek::autosale

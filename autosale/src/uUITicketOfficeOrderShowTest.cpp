#include "zek/autosale/uUITicketOfficeOrderShowTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/foundation/cp936text.h"
#include "zek/support/clock.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek::autosale {

TUITicketOfficeOrderShowTest* UITicketOfficeOrderShowTest = nullptr;

namespace {

QString MoneyText(double value) { return QString::number(value, 'g', 15); }

bool TextIsTrue(const std::string& text) { return !text.empty() && (text[0] == 'Y' || text[0] == 'y'); }

}  // namespace

TUITicketOfficeOrderShowTest::TUITicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                                                           const TZEKOrderHandOver& handOver, bool booking,
                                                           QWidget* parent)
    : TZEKDialog(parent),
      HandOver(handOver),
      Booking(booking),
      FModule(std::make_unique<TCDTicketOfficeOrderShowTest>(seat, impl, booking)) {
  UITicketOfficeOrderShowTest = this;
  SetName(booking ? "UITicketOfficeBookShowTest" : "UITicketOfficeOrderShowTest");
  SetCaption(booking ? "演出售票测试-预订" : "演出售票测试 - 售票");
  resize(640, 560);
  BindDataModule(this, FModule.get());
  SnapIn()->SetContext(handOver.ContextText);
  FModule->SetContext(handOver.ContextText);

  auto* banner = new QLabel(ZEKQString(booking ? "演出售票-预订      座位已订，请确认预订，放弃预订该座位请按“关闭”按钮"
                                               : "演出售票-售票      座位已订，请收款出票，释放座位请按“关闭”按钮"),
                            this);
  lblProductName = new QLabel(ZEKQString(handOver.FullProductName), this);
  lblProductName->setObjectName("lblProductName");
  tab_SaleClass = new QLabel(this);
  tab_SaleClass->setObjectName("tab_SaleClass");
  lcbSaleClass = new QComboBox(this);
  lcbSaleClass->setObjectName("lcbSaleClass");
  lcbSaleSort = new TZEKDBLookupComboBox(this);
  lcbSaleSort->setObjectName("lcbSaleSort");
  lcbSaleSort->SetKeyField("SORTCODE");
  lcbSaleSort->SetListField("LISTSALESORT");
  lcbSaleSort->SetListSource(FModule->dsSaleSort);
  EdtDiscount = new QLineEdit(this);
  EdtDiscount->setObjectName("EdtDiscount");
  // Signs are not taken.
  EdtDiscount->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), EdtDiscount));
  lblTotal = new QLabel(this);
  lblTotal->setObjectName("lblTotal");
  cbPrintPrice = new QCheckBox(ZEKQString("打印票价"), this);
  rbFormerlyPrice = new QRadioButton(ZEKQString("原价"), this);
  rbDiscountPrice = new QRadioButton(ZEKQString("折扣后票价"), this);
  DBERealPrice = new QLineEdit(this);
  DBERealPrice->setObjectName("DBERealPrice");
  DBERealPrice->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*\\.?[0-9]{0,4}"), DBERealPrice));
  lbChange = new QLabel(this);
  lbChange->setObjectName("lbChange");
  edtName = new QLineEdit(this);
  edtName->setObjectName("CNAME");
  edtName->setMaxLength(32);
  edtTel = new QLineEdit(this);
  edtTel->setObjectName("TEL");
  edtTel->setMaxLength(24);
  edtAddress = new QLineEdit(this);
  edtAddress->setObjectName("CADDRESS");
  edtAddress->setMaxLength(100);
  cbSex = new QComboBox(this);
  cbSex->setObjectName("SEX");
  cbSex->addItem(ZEKQString("男"), "M");
  cbSex->addItem(ZEKQString("女"), "F");
  cbLevel = new QComboBox(this);
  cbLevel->setObjectName("CLIENTLEVEL");
  for (const auto& [level, name] : {std::pair{"1", "大客户"}, std::pair{"2", "重要"}, std::pair{"3", "普通"}})
    cbLevel->addItem(ZEKQString(name), level);
  lblProgress = new QLabel(this);
  ProgressBar1 = new QProgressBar(this);
  tf = new TZEKTicketFace(this);
  tf->setObjectName("tf");
  tf->setVisible(false);

  actAccountPrint = FModule->ActionList1->Add("actAccountPrint", booking ? "确定" : "收款出票");
  actAccountPrint->OnExecute = [this](TZEKAction&) { if (Booking) FreeBooking(); else actAccountPrintExecute(); };
  actReleaseSeat = FModule->ActionList1->Add("actReleaseSeat", "关闭");
  actReleaseSeat->OnExecute = [this](TZEKAction&) { actReleaseSeatExecute(); };
  Button1 = ZEKNewActionButton(this, "Button1", actAccountPrint);
  Button2 = ZEKNewActionButton(this, "Button2", actReleaseSeat);

  auto* form = new QFormLayout;
  form->addRow(tab_SaleClass, lcbSaleClass);
  form->addRow(QString(), lcbSaleSort);
  auto* discount = new QHBoxLayout;
  discount->addWidget(EdtDiscount);
  discount->addWidget(new QLabel("%", this));
  form->addRow(ZEKQString("自由折扣"), discount);
  form->addRow(ZEKQString("应收金额"), lblTotal);
  auto* face = new QHBoxLayout;
  face->addWidget(cbPrintPrice);
  face->addWidget(rbFormerlyPrice);
  face->addWidget(rbDiscountPrice);
  form->addRow(ZEKQString("票面"), face);
  if (booking) {
    form->addRow(ZEKQString("姓  名"), edtName);
    form->addRow(ZEKQString("电  话"), edtTel);
    form->addRow(ZEKQString("地  址"), edtAddress);
    form->addRow(ZEKQString("性  别"), cbSex);
    form->addRow(ZEKQString("级  别"), cbLevel);
    DBERealPrice->setVisible(false);
    lbChange->setVisible(false);
    lblTotal->setVisible(false);
  } else {
    form->addRow(ZEKQString("实收金额"), DBERealPrice);
    form->addRow(ZEKQString("应找零"), lbChange);
    for (QWidget* w : std::initializer_list<QWidget*>{edtName, edtTel, edtAddress, cbSex, cbLevel}) w->setVisible(false);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(banner);
  layout->addWidget(lblProductName);
  layout->addLayout(form);
  layout->addWidget(lblProgress);
  layout->addWidget(ProgressBar1);
  layout->addLayout(ZEKButtonRow({Button1, Button2}));

  QObject::connect(lcbSaleClass, &QComboBox::activated, this, [this](int) { ApplySaleClass(); });
  lcbSaleSort->OnChange = [this] {
    if (!Booking) ApplySaleSort();
  };
  QObject::connect(EdtDiscount, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (FFilling || text.isEmpty()) return;
    QString t = text;
    if (t.size() > 4) {
      t.chop(1);
      EdtDiscount->setText(t);
      return;
    }
    CallShowingErrors([&] { FModule->SetOrderDiscountAndMoney(t.toStdString()); });
    ShowTotal();
  });
  QObject::connect(cbPrintPrice, &QCheckBox::toggled, this, [this](bool on) {
    rbFormerlyPrice->setEnabled(on);
    rbDiscountPrice->setEnabled(on);
  });
  QObject::connect(DBERealPrice, &QLineEdit::textEdited, this, [this](const QString& text) {
    FModule->SetPaid(text.toDouble());
    lbChange->setText(MoneyText(text.toDouble() - FModule->Receivables()));
  });
}

TUITicketOfficeOrderShowTest::~TUITicketOfficeOrderShowTest() {
  if (UITicketOfficeOrderShowTest == this) UITicketOfficeOrderShowTest = nullptr;
}

void TUITicketOfficeOrderShowTest::ShowTotal() {
  lblTotal->setText(MoneyText(FModule->Receivables()));
  if (!Booking) {
    FFilling = true;
    DBERealPrice->setText(MoneyText(FModule->Paid()));
    FFilling = false;
  }
}

std::string TUITicketOfficeOrderShowTest::CurrentSortCode() const {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  if (lcbSaleClass->isVisible() || lcbSaleClass->currentIndex() >= 0) {
    if (lcbSaleClass->currentIndex() >= 0 &&
        dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(lcbSaleClass->currentData().toString().toStdString())))
      return ZEKTrim(dm.cdsSaleClass.FieldByName("SORTCODE").AsString());
  }
  if (dm.cdsSaleSort.Active() && !dm.cdsSaleSort.IsEmpty()) return ZEKTrim(dm.cdsSaleSort.FieldByName("SORTCODE").AsString());
  return {};
}

void TUITicketOfficeOrderShowTest::FormShow() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  lbChange->setText("0");
  dm.AccountState = OptNotAccount;
  dm.SeatsPrepared = false;
  if (!dm.cdsSaleClass.Active() || dm.cdsSaleClass.IsEmpty()) {
    if (dm.cdsSaleSort.Active()) SaleSortOptions();
  } else {
    SaleClassOptions();
  }
  if (Booking) edtName->setFocus();
  else if (CDTicketOfficeShowTest != nullptr) CDTicketOfficeShowTest->FOrderFormShown = true;
}

void TUITicketOfficeOrderShowTest::SaleClassOptions() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  tab_SaleClass->setText(ZEKQString("销售政策"));
  lcbSaleClass->setVisible(true);
  lcbSaleSort->setVisible(false);
  lcbSaleClass->clear();
  int preselected = 0;
  for (dm.cdsSaleClass.First(); !dm.cdsSaleClass.Eof(); dm.cdsSaleClass.Next()) {
    const std::string name = dm.cdsSaleClass.FieldByName("CNAME").AsString();
    if (name == "普通票") preselected = lcbSaleClass->count();
    lcbSaleClass->addItem(ZEKQString(ZEKEarlierSaleClassText(dm.cdsSaleClass.FieldByName("SORTCODE").AsString(), name)),
                          ZEKQString(dm.cdsSaleClass.FieldByName("SALECLASSCODE").AsString()));
  }
  lcbSaleClass->setCurrentIndex(preselected);
  ApplySaleClass();
}

void TUITicketOfficeOrderShowTest::ApplySaleClass() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  dm.LoadSeatInfo();
  const std::string code = lcbSaleClass->currentData().toString().toStdString();
  if (code.empty() || !dm.PolicyCalculate(code)) return;
  TZEKClientDataSet& levels = dm.ClassLevels();
  FFilling = true;
  if (levels.IsEmpty() || levels.FieldByName("DISCOUNT").IsNull()) {
    EdtDiscount->clear();
    EdtDiscount->setEnabled(false);
  } else {
    EdtDiscount->setEnabled(true);
    EdtDiscount->setText(ZEKQString(levels.FieldByName("DISCOUNT").AsString()));
  }
  FFilling = false;
  cbPrintPrice->setChecked(TextIsTrue(dm.cdsSaleClass.FieldByName("ISPRINTED").AsString()));
  const bool original = TextIsTrue(dm.cdsSaleClass.FieldByName("ISPRINTORIGINALLY").AsString());
  rbFormerlyPrice->setChecked(original);
  rbDiscountPrice->setChecked(!original);
  bool changeDiscount = false, changePrint = false;
  dm.SaleClassPrivilegeApply(changeDiscount, changePrint);
  EdtDiscount->setEnabled(changeDiscount);
  cbPrintPrice->setEnabled(changePrint);
  rbFormerlyPrice->setEnabled(changePrint);
  rbDiscountPrice->setEnabled(changePrint);
  ShowTotal();
  if (Booking) edtName->setFocus();
}

void TUITicketOfficeOrderShowTest::SaleSortOptions() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  dm.LoadSeatInfo();
  if (Booking) dm.GetSaleSort(false, false);
  tab_SaleClass->setText(ZEKQString("销售类别"));
  lcbSaleClass->setVisible(false);
  lcbSaleSort->setVisible(true);
  EdtDiscount->setEnabled(Booking ? HandOver.CanFreeDiscount : HandOver.CanChangeDiscount);
  cbPrintPrice->setEnabled(HandOver.CanTicketPrice);
  rbFormerlyPrice->setEnabled(cbPrintPrice->isChecked());
  rbDiscountPrice->setEnabled(cbPrintPrice->isChecked());
  lcbSaleSort->SetKeyValue(TZEKValue::Text("01"));
  if (!lcbSaleSort->KeyValue().IsNull()) ApplySaleSort();
}

void TUITicketOfficeOrderShowTest::ApplySaleSort() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  const std::string sort = ZEKTrim(lcbSaleSort->KeyValue().AsString());
  if (sort.empty() || !dm.cdsSaleSort.Locate("SORTCODE", lcbSaleSort->KeyValue())) return;
  EdtDiscount->setText(ZEKQString(dm.cdsSaleSort.FieldByName("DISCOUNT").AsString()));
  EdtDiscount->setEnabled(HandOver.CanFreeDiscount && sort != "08");
  dm.SaleSortCalculate();
  ShowTotal();
}

bool TUITicketOfficeOrderShowTest::SaleAccountPrint() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  const auto progress = [this](const std::string& text) { lblProgress->setText(ZEKQString(text)); };
  if (!dm.CheckMaxSaleMoney()) return false;
  ProgressBar1->setValue(10);
  dm.SetOrderPrintOption(cbPrintPrice->isChecked(), rbFormerlyPrice->isChecked());
  const std::uint64_t start = ZEKTickCount();
  if (!dm.SaleAccount(CurrentSortCode(), progress)) return false;
  lblProgress->setText(lblProgress->text() + ZEKQString(" 耗时 " +
                                                        std::to_string((ZEKTickCount() - start) / 1000) + "秒."));
  ProgressBar1->setMaximum(dm.cdsSeatInfo.RecordCount());
  ProgressBar1->setValue(0);
  dm.PrintTickets(*tf, [this, &progress](const std::string& text) {
    progress(text);
    ProgressBar1->setValue(ProgressBar1->value() + 1);
  });
  if (CDTicketOfficeShowTest != nullptr) CDTicketOfficeShowTest->SeatMap()->ClearSelection();
  ShowPromptMessage("出票完毕!", "操作提示");
  done(QDialog::Accepted);
  return true;
}

void TUITicketOfficeOrderShowTest::actAccountPrintExecute() {
  actAccountPrint->SetEnabled(false);
  actReleaseSeat->SetEnabled(false);
  bool ok = false;
  CallShowingErrors([&] { ok = SaleAccountPrint(); });
  actAccountPrint->SetEnabled(true);
  actReleaseSeat->SetEnabled(true);
  if (!ok) actReleaseSeatExecute();
}

void TUITicketOfficeOrderShowTest::FreeBooking() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  const std::string name = edtName->text().trimmed().toStdString();
  const std::string tel = edtTel->text().trimmed().toStdString();
  if (name.empty() && tel.empty()) {
    ShowPromptMessage("客户信息不能为空!", "提示信息");
    return;
  }
  TZEKClientDataSet& client = *dm.Clients();
  client.First();
  client.Edit();
  client.FieldByName("CNAME").SetAsString(name);
  client.FieldByName("TEL").SetAsString(tel);
  client.FieldByName("CADDRESS").SetAsString(edtAddress->text().trimmed().toStdString());
  client.FieldByName("SEX").SetAsString(cbSex->currentData().toString().toStdString());
  client.FieldByName("CLIENTLEVEL").SetAsString(cbLevel->currentData().toString().toStdString());
  client.Post();
  const std::string sort = CurrentSortCode();
  const std::string saleType = sort == "01" ? "1" : sort == "08" ? "8" : "";
  dm.SetOrderPrintOption(cbPrintPrice->isChecked(), rbFormerlyPrice->isChecked());
  bool saved = false;
  CallShowingErrors([&] { saved = dm.SaveForeBook(saleType, sort); });
  ShowPromptMessage(saved ? "订票完毕!" : "订票未成功!", "操作提示");
  done(saved ? QDialog::Accepted : QDialog::Rejected);
}

void TUITicketOfficeOrderShowTest::actReleaseSeatExecute() {
  // FormClose gives the seats back.
  done(QDialog::Rejected);
}

void TUITicketOfficeOrderShowTest::FormClose() {
  // However the window is closed, an order left unsettled gives its seats back.
  bool released = false;
  if (CallShowingErrors([&] { released = FModule->ReleaseSeat(); }) && released && CDTicketOfficeShowTest != nullptr)
    CDTicketOfficeShowTest->SeatMap()->ClearSelection();
}

}  // namespace zek::autosale

/*
 * Turns the order window into a booking window by adding a box for the client's data and replacing
 * the sale with a saved booking. The constructor hands the base a booking module, which makes the
 * base build its booking layout, and then slips the client box in below the ticket options.
 * Confirming runs FreeBooking, which passes the client, the print choice and the current sort to
 * the module and closes the window with the outcome.
 */
#include "zek/autosale/uUITicketOfficeBookShowTest.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKNamed.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek::autosale {

namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength) {
  auto* edit = ZEKNamed(new QLineEdit(parent), name);
  edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

// The base constructor runs first and takes the module over, so DataModule() is ready for
// FBookModule. The static_cast holds because the module made here is exactly of that type;
// FBookModule owns nothing.
TUITicketOfficeBookShowTest::TUITicketOfficeBookShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                                                         const TZEKOrderHandOver& handOver, QWidget* parent)
    : TUITicketOfficeOrderShowTest(handOver, std::make_unique<TCDTicketOfficeBookShowTest>(seat, impl), parent),
      FBookModule(static_cast<TCDTicketOfficeBookShowTest*>(&DataModule())) {
  TCDTicketOfficeBookShowTest& dm = *FBookModule;
  gbClient = ZEKNamed(new QGroupBox(ZEKQString("顾客信息"), this), "gbClient");
  auto* client = new QGridLayout(gbClient);
  edtName = NewEdit(gbClient, "CNAME", 20);
  edtTel = NewEdit(gbClient, "TEL", 24);
  edtAddress = NewEdit(gbClient, "CADDRESS", 100);
  rgSex = ZEKNamed(new QGroupBox(ZEKQString("性  别"), gbClient), "SEX");
  auto* sex = new QHBoxLayout(rgSex);
  rbMen = ZEKNamed(new QRadioButton(ZEKQString("男"), rgSex), "rbMen");
  rbWoman = ZEKNamed(new QRadioButton(ZEKQString("女"), rgSex), "rbWoman");
  sex->addWidget(rbMen);
  sex->addWidget(rbWoman);
  lcbClientLevel = ZEKNamed(new TZEKDBLookupComboBox(gbClient), "CLIENTLEVEL");
  lcbClientLevel->SetListSource(dm.dsClientLevel);
  lcbClientLevel->SetKeyField("ClientLevel");
  lcbClientLevel->SetListField("LevelName");
  const auto caption = [this](const char* text) { return new QLabel(ZEKQString(text), gbClient); };
  client->addWidget(caption("姓  名"), 0, 0);
  client->addWidget(edtName, 0, 1);
  client->addWidget(caption("电  话"), 0, 2);
  client->addWidget(edtTel, 0, 3);
  client->addWidget(caption("地  址"), 1, 0);
  client->addWidget(edtAddress, 1, 1, 1, 3);
  client->addWidget(rgSex, 2, 0, 1, 2);
  client->addWidget(caption("级  别"), 2, 2);
  client->addWidget(lcbClientLevel, 2, 3);
  // Below the ticket's options.
  FPanels->insertWidget(FPanels->indexOf(gbSaleOption) + 1, gbClient);
}

// This runs before the base destroys the module that owns dsClientLevel, while the combo box, a
// child widget, lives on until later.
TUITicketOfficeBookShowTest::~TUITicketOfficeBookShowTest() { lcbClientLevel->SetListSource(nullptr); }

// Does not call the base's FormShow, which writes to lbChange, a label that Build makes only for
// the sale window.
void TUITicketOfficeBookShowTest::FormShow() {
  TCDTicketOfficeBookShowTest& dm = *FBookModule;
  dm.AccountState = OptNotAccount;
  lcbClientLevel->SetKeyValue(TZEKValue::Text("1"));
  // A booking is never a pick-up nor a gift.
  if (dm.cdsSaleSort.Active()) dm.GetSaleSort(false, false);
  // Comes after the sorts are narrowed, as it preselects and applies one of them.
  ShowOptions();
  edtName->setFocus();
}

// Both buttons stay disabled while the booking runs, so it cannot be started twice or closed
// midway. Unlike the sale, a return without booking does not close the window by itself.
void TUITicketOfficeBookShowTest::actAccountPrintExecute() {
  actAccountPrint->SetEnabled(false);
  actReleaseSeat->SetEnabled(false);
  CallShowingErrors([this] { FreeBooking(); });
  actAccountPrint->SetEnabled(true);
  actReleaseSeat->SetEnabled(true);
}

void TUITicketOfficeBookShowTest::FreeBooking() {
  TCDTicketOfficeBookShowTest& dm = *FBookModule;
  TZEKBookingClient entered;
  entered.Name = edtName->text().toStdString();
  entered.Tel = edtTel->text().toStdString();
  entered.Address = edtAddress->text().toStdString();
  // With neither button chosen the sex is sent as an empty text; SetForeBookClientInfo decides
  // whether the data will do.
  entered.Sex = rbMen->isChecked() ? "M" : rbWoman->isChecked() ? "F" : "";
  const TZEKValue level = lcbClientLevel->KeyValue();
  entered.Level = level.IsNull() ? std::string() : level.AsString();
  if (!dm.SetForeBookClientInfo(entered)) {
    ShowPromptMessage("客户信息不能为空!", "提示信息");
    // Leaves the window open with the entries kept, so the clerk can complete them.
    return;
  }
  const std::string sort = CurrentSortCode();
  // Sort "01" gives type "1" and "08" gives "8"; another sort, such as "02", gives an empty type.
  const std::string saleType = sort == "01" ? "1" : sort == "08" ? "8" : "";
  dm.SetOrderPrintOption(cbPrintPrice->isChecked(), rbFormerlyPrice->isChecked());
  bool saved = false;
  // Wrapped on its own so that an error still leads to the message and to done() below, with saved
  // left false.
  CallShowingErrors([&] { saved = dm.SaveForeBook(saleType, sort); });
  ShowPromptMessage(saved ? "订票完毕!" : "订票未成功!", "操作提示");
  // Either outcome closes the window.
  done(saved ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace zek::autosale

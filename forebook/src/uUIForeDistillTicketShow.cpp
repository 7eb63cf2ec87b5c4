/*
 * Presents one booking for confirmation, then settles it and prints its tickets. The order, sale
 * and customer texts read the current row of the data source passed in by the caller, while the
 * seat grid and the print action come from the data module. The setters give that module the codes
 * it works with, so they have to run before printing starts. During a run the module reports
 * through OnProgress, and OnAllPrinted closes the dialog with Accepted.
 */
#include "zek/forebook/uUIForeDistillTicketShow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/forebook/uCDForeDistillTicketShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIForeDistillTicketShow* UIForeDistillTicketShow = nullptr;

TUIForeDistillTicketShow::TUIForeDistillTicketShow(TZEKDataSource* orders, QWidget* parent) : TZEKDialog(parent) {
  SetName("UIForeDistillTicketShow");
  SetCaption(kDistillCaption);
  // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back the
  // title alone, so the clerk leaves with the 关闭 button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // A module already in the global pointer is used; otherwise one is built on the dataset behind
  // `orders`, with this dialog as its parent.
  if (!CDForeDistillTicketShow) FDataModule = new TCDForeDistillTicketShow(orders->DataSet(), this);
  else FDataModule = CDForeDistillTicketShow;
  BindDataModule(this, FDataModule);
  TCDForeDistillTicketShow& dm = *FDataModule;

  auto* header =
      new QLabel(ZEKQString("预订管理-确认订单      座位信息确认，放弃操作请按“关闭”按钮"), this);
  lblProductName = new QLabel(this);
  lblProductName->setObjectName("lblProductName");
  auto* order = new QGroupBox(ZEKQString("订单信息"), this);
  auto* orderForm = new QFormLayout(order);
  orderForm->addRow(header);
  orderForm->addRow(ZEKQString("订 单 号"), Field(order, orders, "ORDERCODE"));
  orderForm->addRow(ZEKQString("演    出"), lblProductName);
  orderForm->addRow(ZEKQString("订单时间"), Field(order, orders, "CREATETIME"));

  auto* sale = new QGroupBox(ZEKQString("销售信息"), this);
  auto* saleForm = new QFormLayout(sale);
  saleForm->addRow(ZEKQString("总张数："), Field(sale, orders, "SEATCOUNT"));
  saleForm->addRow(ZEKQString("总金额："), Field(sale, orders, "RECEIVABLES"));
  // The booking list calculates this text from class and discount: code "05" named "N" at 80 gives
  // "N(80%)", while a blank code gives just "80%".
  saleForm->addRow(ZEKQString("销售政策:"), Field(sale, orders, "calSALECLASSNAME"));

  auto* seats = new QGroupBox(ZEKQString("座位信息"), this);
  grdSeatInfo = new TZEKDBGrid(seats);
  grdSeatInfo->setObjectName("grdSeatInfo");
  grdSeatInfo->SetDataSource(dm.dsSeatInfo);
  grdSeatInfo->SetReadOnly(true);
  grdSeatInfo->SetRowSelect(true);
  auto* seatsLayout = new QVBoxLayout(seats);
  seatsLayout->addWidget(grdSeatInfo);

  auto* customer = new QGroupBox(ZEKQString("顾客信息"), this);
  auto* customerForm = new QFormLayout(customer);
  const std::pair<const char*, const char*> customerFields[] = {
      {"姓  名:", "CNAME"},         {"电  话:", "TEL"},         {"证件类型：", "IDENTTYPENAME"},
      {"证件号码：", "IdentCode"},  {"配送方式：", "FetchWayName"}, {"配送地址：", "CADDRESS"},
      {"手  机：", "CellPhone"},     {"订单发票抬头：", "InvoiceHead"}, {"备  注：", "Comment"},
  };
  // Rows appear in array order; a further customer line needs just another pair whose second part
  // is a field of the `orders` dataset.
  for (const auto& [label, field] : customerFields)
    customerForm->addRow(ZEKQString(label), Field(customer, orders, field));

  lblProgress = new QLabel(this);
  lblProgress->setObjectName("lblProgress");
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName("pbProgress");
  // Idle until a print run sets its range: an empty bar, not a busy one.
  pbProgress->setRange(0, 1);
  pbProgress->setValue(0);
  // No action stands behind this button, so its caption and click handler are set by hand.
  btnClose = ZEKNewActionButton(this, "btnClose", nullptr);
  btnClose->setText(ZEKQString("关闭"));
  connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  btnAccountPrint = ZEKNewActionButton(this, "btnAccountPrint", dm.actAccountPrint);

  // Filled and printed by the sale-ticket core; never shown.
  tf = new TZEKTicketFace(this);
  tf->setObjectName("tf");
  // A child widget is shown along with its parent unless it was hidden explicitly.
  tf->hide();
  dm.SetTicketFace(tf);
  dm.OnProgress = [this] {
    const TCDForeDistillTicketShow& m = *FDataModule;
    // The range must come first, because QProgressBar ignores a value outside its current range:
    // with the idle range 0 to 1, position 2 of 2 would be dropped.
    pbProgress->setRange(0, m.ProgressMax);
    pbProgress->setValue(m.ProgressPosition);
    lblProgress->setText(ZEKQString(m.ProgressText));
    // setText() only schedules painting. The print run occupies the event loop, so the label is
    // painted at once to keep the message current.
    lblProgress->repaint();
  };
  // A printer failure does not lead here: the dialog stays open and is left through 关闭 with
  // Rejected, even though the order may already be settled.
  dm.OnAllPrinted = [this] { done(QDialog::Accepted); };

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lblProgress, 1);
  buttons->addWidget(btnAccountPrint);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(order);
  layout->addWidget(sale);
  layout->addWidget(seats, 1);
  layout->addWidget(customer);
  layout->addWidget(pbProgress);
  layout->addLayout(buttons);
  resize(640, 720);
}

TUIForeDistillTicketShow::~TUIForeDistillTicketShow() = default;

// Makes a read-only text bound to one field and named after it, such as txtORDERCODE. The widget
// belongs to `parent`, and the caller only places it in a layout.
QLabel* TUIForeDistillTicketShow::Field(QWidget* parent, TZEKDataSource* source, const char* field) {
  auto* text = new TZEKDBText(parent);
  text->setObjectName(QString("txt") + field);
  text->SetDataSource(source);
  text->SetDataField(field);
  return text;
}

void TUIForeDistillTicketShow::SetProductCode(const std::string& code) { FDataModule->ProductCode = code; }
// The name is for display only, so it goes to the label and not to the module.
void TUIForeDistillTicketShow::SetProductName(const std::string& name) { lblProductName->setText(ZEKQString(name)); }
void TUIForeDistillTicketShow::SetUserRegType(const std::string& type) { FDataModule->UserRegType = type; }
void TUIForeDistillTicketShow::SetOrderCode(const std::string& code) { FDataModule->OrderCode = code; }
void TUIForeDistillTicketShow::SetSaleClassCode(const std::string& code) { FDataModule->SaleClassCode = code; }
void TUIForeDistillTicketShow::SetProductOwnerGroup(const std::string& group) {
  FDataModule->ProductOwnerGroup = group;
}
void TUIForeDistillTicketShow::SetIsGift(bool gift) { FDataModule->IsGift = gift; }

}  // namespace zek

/*
 * Lets the clerk edit the customer, certificate and shipping data of one order, which is held by
 * reference and so must outlive the dialog. FormShow fills the controls from the order; after that
 * each edit runs UpdateSave, which compares what is typed (Typed) with what the order holds (Read)
 * and enables the save button only on a difference. Save sends both versions to the data provider
 * and copies the typed values into the order once the update has succeeded. After a refused update
 * the order's fields are read again instead.
 */
#include "zek/orderhandler/uUIModifyCustomerInfo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIModifyCustomerInfo* UIModifyCustomerInfo = nullptr;

TUIModifyCustomerInfo::TUIModifyCustomerInfo(TodrHOrderInfoRecord& order, QWidget* parent)
    : TZEKDialog(parent), FOrder(order) {
  SetName("UIModifyCustomerInfo");
  SetCaption(kModifyCustomerCaption);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    connect(e, &QLineEdit::textChanged, this, [this] { UpdateSave(); });
    return e;
  };
  edtName = edit("edtName");
  cboIdentType = new QComboBox(this);
  cboIdentType->setObjectName("cboIdentType");
  edtIdentCode = edit("edtIdentCode");
  edtTel = edit("edtTel");
  edtCellPhone = edit("edtCellPhone");
  cboShippingWay = new QComboBox(this);
  cboShippingWay->setObjectName("cboShippingWay");
  edtAddress = edit("edtAddress");
  edtInvoiceHead = edit("edtInvoiceHead");
  edtComment = edit("edtComment");
  btnSave = new QPushButton(ZEKQString("保存"), this);
  btnSave->setObjectName("btnSave");
  btnSave->setDefault(true);
  btnCancel = new QPushButton(ZEKQString("取消"), this);
  btnCancel->setObjectName("btnCancel");
  // The blank entry at index 0 means no type is chosen, so the number goes with it. Clearing a
  // filled field fires UpdateSave by itself, but clearing an empty one does not, hence the call
  // below.
  connect(cboIdentType, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index == 0) edtIdentCode->clear();
    UpdateSave();
  });
  connect(cboShippingWay, &QComboBox::currentIndexChanged, this, [this] { UpdateSave(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

  auto* form = new QFormLayout;
  form->addRow(ZEKQString("姓名："), edtName);
  form->addRow(ZEKQString("证件类型："), cboIdentType);
  form->addRow(ZEKQString("证件号码："), edtIdentCode);
  form->addRow(ZEKQString("电话："), edtTel);
  form->addRow(ZEKQString("手机："), edtCellPhone);
  form->addRow(ZEKQString("配送方式："), cboShippingWay);
  form->addRow(ZEKQString("配送地址："), edtAddress);
  form->addRow(ZEKQString("订单发票抬头："), edtInvoiceHead);
  form->addRow(ZEKQString("配送单备注："), edtComment);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void TUIModifyCustomerInfo::FormShow() {
  // Refilling the lists would otherwise run the handlers above, emptying the number field and
  // comparing against half-filled lists. The blockers last to the end of the method, which
  // therefore calls UpdateSave itself.
  const QSignalBlocker blockIdent(cboIdentType);
  const QSignalBlocker blockWay(cboShippingWay);
  // Entry 0 is blank and the provider's types follow, so list index and FIdentTypes index are the
  // same: with two types both run from 0 to 2.
  FIdentTypes = {TCertificateTypeInfoRecord_WBN{{}, {}, -1}};
  for (const auto& t : odrHDataProvider().GetCertificateTypes()) FIdentTypes.push_back(t);
  cboIdentType->clear();
  int ident = 0;
  for (std::size_t i = 0; i < FIdentTypes.size(); ++i) {
    cboIdentType->addItem(ZEKQString(FIdentTypes[i].Name));
    if (ident == 0 && i > 0 && FIdentTypes[i].Code == FOrder.CertificateType.Code) ident = static_cast<int>(i);
  }
  // An order whose type the list does not offer: the empty entry stands for its stored type,
  // so that opening and saving another field leave it as it is.
  if (ident == 0) FIdentTypes[0].ID = FOrder.CertificateType.ID;
  cboIdentType->setCurrentIndex(ident);
  cboShippingWay->clear();
  // -1 leaves the list without a choice when the order's way is not offered; ChosenShippingWay
  // then returns the order's own way, so it does not count as a change.
  int way = -1;
  const auto& ways = odrHDataProvider().GetShippingWays();
  for (std::size_t i = 0; i < ways.size(); ++i) {
    cboShippingWay->addItem(ZEKQString(ways[i].Name));
    if (ways[i].Code == FOrder.ShippingWay.Code) way = static_cast<int>(i);
  }
  cboShippingWay->setCurrentIndex(way);
  edtName->setText(ZEKQString(FOrder.CustomerName));
  edtIdentCode->setText(ZEKQString(FOrder.IdentCode));
  edtTel->setText(ZEKQString(FOrder.CustomerTel));
  edtCellPhone->setText(ZEKQString(FOrder.CustomerCellphone));
  edtAddress->setText(ZEKQString(FOrder.FetchAddress));
  edtInvoiceHead->setText(ZEKQString(FOrder.InvoiceHead));
  edtComment->setText(ZEKQString(FOrder.ShippingComment));
  UpdateSave();
}

const TCertificateTypeInfoRecord_WBN& TUIModifyCustomerInfo::ChosenIdentType() const {
  const int i = cboIdentType->currentIndex();
  // No choice (-1) or an index past the end falls back to entry 0, so FIdentTypes must not be
  // empty here; FormShow fills it and UpdateSave checks for it.
  return FIdentTypes[i < 0 || static_cast<std::size_t>(i) >= FIdentTypes.size() ? 0 : static_cast<std::size_t>(i)];
}

TShippingWayTypeInfoRecord TUIModifyCustomerInfo::ChosenShippingWay() const {
  const int i = cboShippingWay->currentIndex();
  const auto& ways = odrHDataProvider().GetShippingWays();
  if (i < 0 || static_cast<std::size_t>(i) >= ways.size()) return FOrder.ShippingWay;
  return ways[static_cast<std::size_t>(i)];
}

TOrderCustomerData TUIModifyCustomerInfo::Read() const {
  // The values are positional and must stand in the same order as in Typed: two strings swapped in
  // one of them would compile, yet compare and save the wrong fields.
  const TodrHOrderInfoRecord& o = FOrder;
  return {o.OrderCode,         o.CustomerName,      o.FetchAddress, o.CustomerTel,      o.CustomerCellphone,
          o.IdentCode,         o.ShippingComment,   o.InvoiceHead,  o.ShippingWay.Code, o.CertificateType.ID};
}

TOrderCustomerData TUIModifyCustomerInfo::Typed() const {
  return {FOrder.OrderCode,
          ZEKStdString(edtName->text()),
          ZEKStdString(edtAddress->text()),
          ZEKStdString(edtTel->text()),
          ZEKStdString(edtCellPhone->text()),
          ZEKStdString(edtIdentCode->text()),
          ZEKStdString(edtComment->text()),
          ZEKStdString(edtInvoiceHead->text()),
          ChosenShippingWay().Code,
          ChosenIdentType().ID};
}

void TUIModifyCustomerInfo::UpdateSave() {
  if (FIdentTypes.empty()) return;  // not shown yet
  // Typing a change and then undoing it disables the button again, because whole values are
  // compared and not edits.
  btnSave->setEnabled(!(Typed() == Read()));
}

void TUIModifyCustomerInfo::Save() {
  // The order needs the whole type and way records, while the typed data carries only an ID and a
  // code.
  const TCertificateTypeInfoRecord_WBN ident = ChosenIdentType();
  const TShippingWayTypeInfoRecord way = ChosenShippingWay();
  const TOrderCustomerData typed = Typed();
  bool saved = false;
  {
    TZEKHourglass wait;
    // Only what the clerk changed: a change made meanwhile to another field stays.
    saved = odrHDataProvider().UpdateCustomerClientChanges(Read(), typed);
  }
  if (!saved) {
    ShowErrorMessage(kModifyCustomerFailed, "错误");
    // The first of the two updates may have been applied: the record shows what is stored.
    TZEKHourglass wait;
    // If this read finds nothing, the order keeps its old values. The typed text stays in the
    // controls either way, so after a re-read a field that did get stored no longer counts as a
    // difference.
    if (const auto stored = odrHReadOrder(FOrder.OrderCode)) {
      const TodrHOrderInfoRecord& s = *stored;
      FOrder.CustomerName = s.CustomerName;
      FOrder.CertificateType = s.CertificateType;
      FOrder.IdentCode = s.IdentCode;
      FOrder.CustomerTel = s.CustomerTel;
      FOrder.CustomerCellphone = s.CustomerCellphone;
      FOrder.ShippingWay = s.ShippingWay;
      FOrder.FetchAddress = s.FetchAddress;
      FOrder.InvoiceHead = s.InvoiceHead;
      FOrder.ShippingComment = s.ShippingComment;
    }
    UpdateSave();
    return;
  }
  FOrder.ShippingWay = way;
  FOrder.CertificateType = ident;
  FOrder.CustomerName = typed.CustomerName;
  FOrder.IdentCode = typed.IdentCode;
  FOrder.CustomerTel = typed.Tel;
  FOrder.CustomerCellphone = typed.CellPhone;
  FOrder.FetchAddress = typed.Address;
  FOrder.InvoiceHead = typed.InvoiceHead;
  FOrder.ShippingComment = typed.Comment;
  accept();
}

// True only after a successful save, but the order may have changed on false too: a refused save
// followed by cancel leaves it with the re-read values.
bool ShowModifyCustomerInfoDialog(TodrHOrderInfoRecord& order) {
  TUIModifyCustomerInfo dialog(order);
  return dialog.ShowModal() == QDialog::Accepted;
}

}  // namespace zek

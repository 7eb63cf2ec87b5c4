/*
 * Opens one product for creating, editing, viewing or copying. TProductPropDialog picks the mode,
 * puts the dataset into the matching state, sets read-only flags on its fields and undoes both
 * afterwards. TUIProductPropShow is the form used by the first three modes; its controls are bound
 * to the module's shared product data, so what the user types goes straight into the current row.
 * Saving posts that row and calls UpdateProduct, and a failed save puts the typed values back
 * while the dialog stays open.
 */
#include "zek/product/uUIProductPropShow.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/product/uCDProductShow.h"
#include "zek/product/uUICopyProductShow.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

// The row's data values, to be typed back after a refused save.
std::vector<std::pair<int, TZEKValue>> TypedValues(TZEKClientDataSet& ds) {
  // Values are paired with their field index, because skipped fields leave gaps in the numbering.
  std::vector<std::pair<int, TZEKValue>> values;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const TZEKFieldDef& def = ds.FieldDef(i);
    // Leaves out fields that are not plain data, nested datasets, and read-only fields, which the
    // user could not have changed.
    if (def.Kind != TZEKFieldKind::Data || def.Type == TZEKFieldType::DataSet || def.ReadOnly) continue;
    values.emplace_back(i, ds.Fields(i).Value());
  }
  return values;
}

}  // namespace

// ---------------------------------------------------------------- modes

TZEKClientDataSet& TProductPropDialog::Products() {
  // Without a wrapper, or when the wrapper has no dataset, the module's own product dataset is
  // used.
  TZEKClientDataSet* ds = FWrapper ? FWrapper->GetProductDataSet() : nullptr;
  return ds ? *ds : FModule.cdsProduct;
}

void TProductPropDialog::NewDialog() {
  FMode = TProductPropDialogType::ppNew;
  TZEKClientDataSet& ds = Products();
  // The new row exists before the dialog is built, so the bound controls open on it. Leaving in
  // any way other than OK removes it again through CancelOpenEdit.
  ds.Insert();
  try {
    TUIProductPropShow dialog(FModule, FWrapper);
    dialog.SetCaption("新建演出计划");
    if (dialog.ShowModal() != QDialog::Accepted) TZEKDataModule::CancelOpenEdit(ds);
  } catch (...) {
    TZEKDataModule::CancelOpenEdit(ds);
    throw;
  }
}

void TProductPropDialog::EditDialog() {
  FMode = TProductPropDialogType::ppEdit;
  TZEKClientDataSet& ds = Products();
  ds.Edit();
  try {
    TUIProductPropShow dialog(FModule, FWrapper);
    dialog.SetCaption("编辑演出计划");
    // Called inside the try block, so that flags already set are cleared even if showing the
    // dialog throws.
    SetFieldReadOnly();
    if (dialog.ShowModal() != QDialog::Accepted) TZEKDataModule::CancelOpenEdit(ds);
  } catch (...) {
    TZEKDataModule::CancelOpenEdit(ds);
    ResetFieldReadOnly();
    throw;
  }
  // Reached after OK and after cancel alike; the flags belong to the dataset and would otherwise
  // affect the next dialog.
  ResetFieldReadOnly();
}

void TProductPropDialog::LookupDialog() {
  FMode = TProductPropDialogType::ppLookup;
  try {
    TUIProductPropShow dialog(FModule, FWrapper);
    SetFieldReadOnly();
    // Viewing opens no edit on the dataset, and with the save action hidden only closing remains.
    dialog.act_Save->SetVisible(false);
    dialog.SetCaption("查看演出计划");
    dialog.ShowModal();
  } catch (...) {
    ResetFieldReadOnly();
    throw;
  }
  ResetFieldReadOnly();
}

void TProductPropDialog::CopyDialog() {
  FMode = TProductPropDialogType::ppCopy;
  // This constructor throws when there is no product to copy; the exception goes on to the caller,
  // and there is no dataset state to undo here.
  TUICopyProductShow dialog(FModule, FWrapper);
  dialog.SetCaption("复制演出");
  dialog.ShowModal();
}

// Depends on FMode, so the mode must be set first. When editing, status 2 locks the place, status
// 7 locks place and class, and other statuses lock nothing; a missing wrapper counts as status 0.
// Viewing locks every field.
void TProductPropDialog::SetFieldReadOnly() {
  TZEKClientDataSet& ds = Products();
  if (FMode == TProductPropDialogType::ppEdit) {
    const int status = FWrapper ? FWrapper->GetProductStatus() : 0;
    if (status == 2) ds.FieldByName("PLACECODE").SetReadOnly(true);
    if (status == 7) {
      ds.FieldByName("PLACECODE").SetReadOnly(true);
      ds.FieldByName("PRODUCTCLASSCODE").SetReadOnly(true);
    }
  } else if (FMode == TProductPropDialogType::ppLookup) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).SetReadOnly(true);
  }
}

// Clears the flag on every field, whichever mode set it, so it does not depend on FMode or on the
// product's status.
void TProductPropDialog::ResetFieldReadOnly() {
  TZEKClientDataSet& ds = Products();
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).SetReadOnly(false);
}

// ---------------------------------------------------------------- dialog

TUIProductPropShow::TUIProductPropShow(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper,
                                       QWidget* parent)
    : TZEKDialog(parent), FModule(module), FWrapper(std::move(wrapper)), FActions(new TZEKActionList(this)) {
  SetName("UIProductPropShow");
  SetCaption("基本信息");
  auto* form = new QFormLayout;
  auto edit = [&](const char* label, const char* field) {
    auto* e = new TZEKDBEdit(this);
    e->SetDataSource(module.dsProduct);
    e->SetDataField(field);
    form->addRow(QString::fromUtf8(label), e);
    return e;
  };
  // Builds a combo box that displays CNAME from the list source but stores that row's key in the
  // product field. The key column may differ from the field name: POINTEDENTREPRENEUR takes its
  // value from GROUPCODE.
  auto list = [&](const char* label, const char* field, TZEKDataSource* source, const char* key) {
    auto* c = new TZEKDBLookupComboBox(this);
    c->SetListSource(source);
    c->SetKeyField(key);
    c->SetListField("CNAME");
    c->SetDataSource(module.dsProduct);
    c->SetDataField(field);
    form->addRow(QString::fromUtf8(label), c);
    return c;
  };
  auto time = [&](const char* label, const char* field) {
    auto* t = new TZEKDBDateTimeEdit(this);
    t->SetKind(TZEKDBDateTimeEdit::TKind::DateTime);
    t->SetEditFormat("YYYY/MM/DD HH:NN");
    t->SetDataSource(module.dsProduct);
    t->SetDataField(field);
    form->addRow(QString::fromUtf8(label), t);
    return t;
  };
  edtCName = edit("名称(中文)", "CNAME");
  edtEName = edit("名称(英文)", "ENAME");
  cbbProductClass = list("演出分类", "PRODUCTCLASSCODE", module.dsProductClass, "PRODUCTCLASSCODE");
  cbbPlace = list("演出地点", "PLACECODE", module.dsPlace, "PLACECODE");
  dtpHappenTime = time("演出时间", "HAPPENTIME");
  dtpSaleBegin = time("售票开始", "SALEBEGINTIME");
  dtpSaleEnd = time("售票截止", "SALEENDTIME");
  edtFootage = edit("片    长", "FOOTAGE");
  edtEntrepreneur = edit("主办单位", "ENTREPRENEUR");
  edtUndertaker = edit("承办单位", "UNDERTAKER");
  edtUrl = edit("网    址", "URL");
  edtChineseUrl = edit("演出介绍(中文)网址", "CHINESEURL");
  edtEnglishUrl = edit("演出介绍(英文)网址", "ENGLISHURL");
  edtOrderNo = edit("场 次 号", "ORDERNO");
  edtOrderNo->SetReadOnly(true);
  cbbPointedEntrepreneur = list("指定主办单位", "POINTEDENTREPRENEUR", module.dsGroupBrief, "GROUPCODE");
  cbbOwnerGroup = list("所属票务中心", "PRODUCTOWNERGROUP", module.dsOwnerGroupBrief, "GROUPCODE");
  cbbProductProperty = list("演出性质", "PRODUCTPROPERTYCODE", module.dsProductProperty, "PRODUCTPROPERTYCODE");
  cbbEntrepreneurProperty = list("经营性质", "ENTREPRENEURPROPERTYCODE", module.dsEntrepreneurProperty, "CODE");
  cbbSaleClass = list("销售方式", "PRODUCTSALECLASSCODE", module.dsProSaleClass, "CODE");

  chkIsRegie = new TZEKDBCheckBox("本场专卖", this);
  chkIsRegie->SetValueChecked("Y;T;-1;1");
  chkIsRegie->SetValueUnchecked("N");
  chkIsRegie->SetDataSource(module.dsProduct);
  chkIsRegie->SetDataField("ISREGIE");
  form->addRow(chkIsRegie);
  chkUserReg = new TZEKDBCheckBox("实名制", this);
  // S and O are the two values of the radio group below, which is bound to the same field. The box
  // therefore stands for either kind, and the group tells which.
  chkUserReg->SetValueChecked("S;O");
  chkUserReg->SetValueUnchecked("N");
  chkUserReg->SetDataSource(module.dsProduct);
  chkUserReg->SetDataField("USERREGType");
  form->addRow(chkUserReg);
  rgUserRegType = new TZEKDBRadioGroup(this);
  rgUserRegType->SetItems({"客户对应座位", "客户对应订单"});
  rgUserRegType->SetValues({"S", "O"});
  rgUserRegType->SetDataSource(module.dsProduct);
  rgUserRegType->SetDataField("USERREGType");
  // Stays disabled until the check box is clicked on.
  rgUserRegType->setEnabled(false);
  form->addRow(rgUserRegType);
  chkUserReg->OnClick = [this] {
    rgUserRegType->setEnabled(chkUserReg->Checked());
    // Ticking the box selects the first item, S, so a kind is chosen at once.
    if (chkUserReg->Checked()) rgUserRegType->SetItemIndex(0);
  };
  cbbPlace->OnCloseUp = [this] { PlaceChosen(); };
  cbbPlace->installEventFilter(this);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
  btnClose = buttons->addButton(QStringLiteral("关闭(&C)"), QDialogButtonBox::RejectRole);
  btnOK->setDefault(true);
  act_Save = FActions->Add("act_Save", "确定(&O)");
  act_Save->OnExecute = [this](TZEKAction&) { act_SaveExecute(); };
  act_Save->OnUpdate = [this](TZEKAction& a) {
    TZEKClientDataSet& ds = FModule.cdsProduct;
    // A row being inserted or edited enables OK even before anything is typed; in browse state
    // there must be unsaved changes.
    a.SetEnabled(ds.Active() && (ds.State() != TZEKDataSetState::Browse || ds.ChangeCount() > 0));
  };
  BindButton(btnOK, act_Save);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Fills in the owner group from the chosen place. If the place belongs to group 12 and 12 is among
// the owner groups, PRODUCTOWNERGROUP becomes 12; otherwise the field keeps its value.
void TUIProductPropShow::PlaceChosen() {
  TZEKClientDataSet& ds = FModule.cdsProduct;
  // Writing needs an open edit and a writable field; viewing mode offers neither.
  if (ds.State() == TZEKDataSetState::Browse || ds.FieldByName("PRODUCTOWNERGROUP").ReadOnly()) return;
  const std::string group = FModule.GetLookUpFieldData(FModule.cdsPlace, "PLACECODE", "GROUPCODE",
                                                       ds.FieldByName("PLACECODE").AsString());
  // Looking GROUPCODE up by itself is a test for existence: an empty result means the owner list
  // has no such group, and the combo box could not display it.
  if (!group.empty() && !FModule.GetLookUpFieldData(FModule.cdsOwnerGroupBrief, "GROUPCODE", "GROUPCODE", group).empty())
    ds.FieldByName("PRODUCTOWNERGROUP").SetAsString(group);
}

// Swallows keys and wheel turns on the place box by returning true. The wheel counts because it
// can change a combo box without opening it.
bool TUIProductPropShow::eventFilter(QObject* watched, QEvent* event) {
  // The place stays as it is, by keyboard too, while the field may not change.
  if (watched == cbbPlace && (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel) &&
      FModule.cdsProduct.FieldByName("PLACECODE").ReadOnly())
    return true;
  return TZEKDialog::eventFilter(watched, event);
}

void TUIProductPropShow::act_SaveExecute() {
  TZEKClientDataSet& ds = FModule.cdsProduct;
  // A refused post reaches the user through the default error display; the dialog stays.
  if (ds.State() != TZEKDataSetState::Browse) ds.Post();
  // Nothing changed, so the dialog closes as accepted without a save.
  if (ds.ChangeCount() == 0) {
    accept();
    return;
  }
  // Row status and values are read before UpdateProduct, because after a failed save the current
  // row may no longer be the one the user was editing.
  const bool inserted = ds.UpdateStatus() == TZEKRowState::Inserted;
  const auto typed = TypedValues(ds);
  try {
    FModule.UpdateProduct();
    accept();
  } catch (const std::exception& e) {
    // The save was undone: the clerk's own row comes back with what was typed, so the
    // dialog never stays bound to another product.
    try {
      // A new product needs a fresh row, while an existing one only has to be reopened for
      // editing.
      if (inserted) ds.Append();
      else ds.Edit();
      for (const auto& [field, value] : typed) ds.Fields(field).SetValue(value);
    } catch (const std::exception&) {
    }
    // The caption names the mode, so the message reads as a failed creation or a failed edit.
    ShowErrorMessage(Caption() + "失败，原因如下：" + e.what(), "错误信息");
  }
}

}  // namespace zek

/*
 * Shows the introduction text of the current product and, where permitted, saves changes to it.
 * ShowProdcutIntroModal decides on write access and records it as the read-only flag of the
 * PRODUCTINTRO field, which FormShow then reads to choose between editing and viewing. The memo
 * works directly on the module's shared cdsProduct, so leaving the dialog must either save the
 * edit or cancel it.
 */
#include "zek/product/uUIProductIntroShow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/product/uCDProductShow.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TUIProductIntroShow::TUIProductIntroShow(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper,
                                         QWidget* parent)
    : TZEKDialog(parent), FModule(module), FWrapper(std::move(wrapper)), FActions(new TZEKActionList(this)) {
  SetName("UIProductIntroShow");
  SetCaption("演出介绍");
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  memIntro = new TZEKDBMemo(this);
  memIntro->SetDataSource(module.dsProduct);
  memIntro->SetDataField("PRODUCTINTRO");
  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
  btnClose = buttons->addButton(QStringLiteral("关闭(&C)"), QDialogButtonBox::RejectRole);
  act_Save = FActions->Add("act_Save", "确定(&O)");
  act_Save->OnExecute = [this](TZEKAction&) { act_SaveExecute(); };
  act_Save->OnUpdate = [this](TZEKAction& a) {
    TZEKClientDataSet& ds = FModule.cdsProduct;
    // Modified covers typing that is not yet posted; ChangeCount covers posted changes not yet
    // saved.
    a.SetEnabled(ds.Active() && (ds.Modified() || ds.ChangeCount() > 0));
  };
  BindButton(btnOK, act_Save);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memIntro, 1);
  layout->addWidget(buttons);
}

void TUIProductIntroShow::FormShow() {
  const bool writable = !FModule.cdsProduct.FieldByName("PRODUCTINTRO").ReadOnly();
  act_Save->SetVisible(writable);
  if (!writable) SetCaption(Caption() + " - 查看");
}

void TUIProductIntroShow::FormClose() {
  // Closing without OK drops the pending edit of the introduction.
  if (result() != QDialog::Accepted) TZEKDataModule::CancelOpenEdit(FModule.cdsProduct);
}

void TUIProductIntroShow::act_SaveExecute() {
  TZEKClientDataSet& ds = FModule.cdsProduct;
  // Post comes first so that the memo's text is included in the change count tested next.
  if (ds.State() != TZEKDataSetState::Browse) ds.Post();
  // With nothing to save the dialog closes as accepted, without calling UpdateProduct.
  if (ds.ChangeCount() == 0) {
    accept();
    return;
  }
  // Taken before the save so the catch block can put the user's text back for another try.
  const std::string typed = ds.FieldByName("PRODUCTINTRO").AsString();
  try {
    FModule.UpdateProduct();
    accept();
  } catch (const std::exception& e) {
    // A second failure while restoring the text is swallowed, so the message below still reports
    // why the save failed.
    try {
      ds.Edit();
      ds.FieldByName("PRODUCTINTRO").SetAsString(typed);
    } catch (const std::exception&) {
    }
    ShowErrorMessage(std::string("保存演出介绍失败，原因如下：") + e.what(), "错误信息");
  }
}

void ShowProdcutIntroModal(std::shared_ptr<IProductDSWrapper> wrapper, TZEKContext& context, TCDProductShow& module) {
  TZEKField intro = module.cdsProduct.FieldByName("PRODUCTINTRO");
  const int status = wrapper->GetProductStatus();
  // Only the creator may write, and only in status 1, 2 or 7. A product in status 2 opened by
  // another user is shown for viewing.
  const bool writable =
      (status == 1 || status == 2 || status == 7) && wrapper->GetCreateUser() == context.LoginUserCode();
  intro.SetReadOnly(!writable);
  try {
    TUIProductIntroShow dialog(module, wrapper);
    dialog.ShowModal();
  } catch (...) {
    // The flag sits on the shared field and outlives the dialog, so it is cleared on the exception
    // path as well as the normal one.
    intro.SetReadOnly(false);
    throw;
  }
  intro.SetReadOnly(false);
}

}  // namespace zek

/*
 * Builds the terminal window around a data module it creates itself, and leaves the work to that
 * module's actions. Choosing a group stores its key in the module and then runs the refresh, which
 * fills the grid. The window also supplies the property dialog that the module asks for when a row
 * is added or edited.
 */
#include "zek/terminal/uUITerminal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/terminal/uCDTerminal.h"
#include "zek/terminal/uUITerminalProp.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/actions.h"

namespace zek {

TUITerminal* UITerminal = nullptr;

TUITerminal::TUITerminal(QWidget* parent) : TZEKForm(parent) {
  SetName(kTerminalWindow);
  SetCaption(kTerminalCaption);
  FModule = new TCDTerminal(this);
  BindDataModule(this, FModule);

  lblGroup = new QLabel(QString::fromUtf8("所属用户组:"), this);
  cboGroup = new TZEKDBLookupComboBox(this);
  cboGroup->setObjectName("cboGroup");
  cboGroup->SetListSource(FModule->dsGroupBrief);
  cboGroup->SetKeyField("GROUPCODE");
  cboGroup->SetListField("CNAME");
  // The module must know the new key before a refresh runs, because the refresh takes its group
  // from there and not from the box.
  connect(cboGroup, &TZEKDBLookupComboBox::KeyValueChanged, this,
          [this] { FModule->SetChosenGroup(cboGroup->KeyValue().AsString()); });
  cboGroup->OnChange = [this] { FModule->actRetrieve->Execute(); };
  // The dialog lives only for this call. It is destroyed before the module acts on the answer, and
  // its destructor takes back the callback it had set.
  FModule->OnShowProp = [this] { return TUITerminalProp(FModule, this).ShowModal() == QDialog::Accepted; };

  grdTerminal = new TZEKDBGrid(this);
  grdTerminal->setObjectName("grdTerminal");
  grdTerminal->SetDataSource(FModule->dsTerminal);
  grdTerminal->SetReadOnly(true);
  grdTerminal->SetRowSelect(true);

  btnAdd = ZEKNewActionButton(this, "btnAdd", FModule->actAdd);
  btnModify = ZEKNewActionButton(this, "btnModify", FModule->actModifiy);
  btnDel = ZEKNewActionButton(this, "btnDel", FModule->actDel);
  btnRetrieve = ZEKNewActionButton(this, "btnRetrieve", FModule->actRetrieve);
  btnHelp = ZEKNewActionButton(this, "btnHelp", FModule->actHelp);
  btnClose = ZEKNewActionButton(this, "btnClose", nullptr);
  btnClose->setText(QString::fromUtf8(" 关闭 "));
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

  auto* group = new QHBoxLayout;
  group->addWidget(lblGroup);
  group->addWidget(cboGroup, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(ZEKButtonRow({btnAdd, btnModify, btnDel, btnRetrieve, btnHelp, btnClose}));
  layout->addLayout(group);
  layout->addWidget(grdTerminal);
  resize(760, 480);
}

TUITerminal::~TUITerminal() = default;

// The order matters: the groups are loaded, the first one is chosen, and only then are its
// terminals fetched. With no groups, the refresh shows its warning.
void TUITerminal::FormShow() {
  FModule->actGetGroupBrief->Execute();
  if (cboGroup->EntryCount() > 0) cboGroup->SetKeyValue(cboGroup->EntryKey(0));
  FModule->actRetrieve->Execute();
}

}  // namespace zek

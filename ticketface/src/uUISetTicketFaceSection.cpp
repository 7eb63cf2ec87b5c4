/*
 * Lets the user tick the sections a ticket face belongs to. The dialog keeps no result of its own:
 * each change in the tree goes to the data module's SectionNodeChecked, and the OK and Close
 * buttons run the module's actOK and actCancel.
 */
#include "zek/ticketface/uUISetTicketFaceSection.h"

#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "zek/ticketface/uCDTicketFaceShow.h"
#include "zek/ui/ZEKControls.h"

namespace zek {

TUISetTicketFaceSection::TUISetTicketFaceSection(TCDTicketFaceShow& dataModule, QWidget* parent)
    : TZEKDialog(parent) {
  SetName("UISetTicketFaceSection");
  SetCaption("所属分区");
  VST_Sections = new QTreeWidget(this);
  VST_Sections->setObjectName("VST_Sections");
  VST_Sections->setColumnCount(1);
  VST_Sections->setHeaderHidden(true);
  TCDTicketFaceShow* dm = &dataModule;
  // Qt emits itemChanged for setCheckState calls from code as well as for clicks. The lambda keeps
  // a plain pointer, so the module must live as long as the tree can change.
  connect(VST_Sections, &QTreeWidget::itemChanged, this,
          [dm](QTreeWidgetItem* node, int) { dm->SectionNodeChecked(node); });
  btnOK = new TZEKButton(this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  BindButton(btnOK, dataModule.actOK);
  btnClose = new TZEKButton(this);
  btnClose->setObjectName("btnClose");
  BindButton(btnClose, dataModule.actCancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(VST_Sections, 1);
  layout->addLayout(buttons);
  resize(320, 420);
}

TUISetTicketFaceSection::~TUISetTicketFaceSection() = default;

}  // namespace zek

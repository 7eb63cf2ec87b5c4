/*
 * Builds a dialog that shows the current seat and lets the clerk edit the client record that goes
 * with it. The controls are bound to data sets of the order module, so there is no copying of
 * entries back and forth here. The four buttons carry actions of the settlement object, which does
 * the moving, saving and closing. Both the module and the settlement object come in by reference
 * and are not owned, so they have to outlive the dialog.
 */
#include "zek/ticketoffice/uUIClientInfoShow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderSettlement.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIClientInfoShow* UIClientInfoShow = nullptr;

namespace {

// Captions made with required set to true are blue. This is a visual hint and nothing here checks
// that the field is filled.
QLabel* NewCaption(QWidget* parent, const char* text, bool required = false) {
  auto* label = new QLabel(ZEKQString(text), parent);
  if (required) label->setStyleSheet("color: blue");
  return label;
}

// Being a template, it returns the concrete control type, so the result can be assigned to a typed
// member and then given lookup or radio settings.
template <typename TControl>
TControl* Bound(TControl* control, const char* name, TZEKDataSource* source, const char* field) {
  control->setObjectName(name);
  control->SetDataSource(source);
  control->SetDataField(field);
  return control;
}

}  // namespace

TUIClientInfoShow::TUIClientInfoShow(TCDTicketOfficeOrderShow& module, TTicketOfficeOrderSettlement& settlement,
                                     QWidget* parent)
    : TZEKDialog(parent) {
  SetName("UIClientInfoShow");
  // The first living instance takes the global pointer. A second one leaves it alone, and the
  // destructor clears it only for the instance that holds it.
  if (UIClientInfoShow == nullptr) UIClientInfoShow = this;
  dsSeat = new TZEKDataSource(&module.cdsSeatInfo, this);
  dsClient = new TZEKDataSource(&module.cdsClientInfoBrief, this);
  dsIDType = new TZEKDataSource(&module.Shared().cdsIDTypeBrief, this);
  dsClientLevel = new TZEKDataSource(&module.cdsClientLevel, this);

  auto* seat = new QGroupBox(ZEKQString("座位信息"), this);
  auto* seatGrid = new QGridLayout(seat);
  lblSectionName = Bound(new TZEKDBText(seat), "lblSectionName", dsSeat, "SectionName");
  lblFloorName = Bound(new TZEKDBText(seat), "lblFloorName", dsSeat, "FloorName");
  lblRowName = Bound(new TZEKDBText(seat), "lblRowName", dsSeat, "RowName");
  lblSeatNo = Bound(new TZEKDBText(seat), "lblSeatNo", dsSeat, "SEATNO");
  int column = 0;
  // Captions take the even columns and values the odd ones: "分区" lands in column 0 with its value
  // in 1, and "座位" ends in 6 and 7. The four pairs must share one type, or the braced list cannot
  // be deduced.
  for (auto [text, control] : {std::pair{"分区", lblSectionName}, std::pair{"楼层", lblFloorName},
                               std::pair{"排", lblRowName}, std::pair{"座位", lblSeatNo}}) {
    seatGrid->addWidget(NewCaption(seat, text), 0, column++);
    seatGrid->addWidget(control, 0, column++);
  }

  auto* client = new QGroupBox(ZEKQString("客户资料"), this);
  auto* grid = new QGridLayout(client);
  edtName = Bound(new TZEKDBEdit(client), "edtName", dsClient, "NAME");
  // The record keeps the IDENTTYPEID key, while the list shows IDENTTYPENAME from the identity
  // type data set.
  lcbIdentType = Bound(new TZEKDBLookupComboBox(client), "lcbIdentType", dsClient, "IDENTTYPEID");
  lcbIdentType->SetListSource(dsIDType);
  lcbIdentType->SetKeyField("IDENTTYPEID");
  lcbIdentType->SetListField("IDENTTYPENAME");
  edtIDNum = Bound(new TZEKDBEdit(client), "edtIDNum", dsClient, "IDNUM");
  edtAddress = Bound(new TZEKDBEdit(client), "edtAddress", dsClient, "CADDRESS");
  edtPost = Bound(new TZEKDBEdit(client), "edtPost", dsClient, "POST");
  rgSex = Bound(new TZEKDBRadioGroup(client), "rgSex", dsClient, "SEX");
  // Items and values pair up by position, so the order here must match the SetValues call below:
  // the first item stores "M", the second "F".
  rgSex->SetItems({"男", "女"});
  // One meaning of SEX in the database: the booking window stores the same letters.
  rgSex->SetValues({"M", "F"});
  rgSex->SetColumns(2);
  edtTel = Bound(new TZEKDBEdit(client), "edtTel", dsClient, "TEL");
  lcbClientLevel = Bound(new TZEKDBLookupComboBox(client), "lcbClientLevel", dsClient, "CLIENTLEVEL");
  lcbClientLevel->SetListSource(dsClientLevel);
  lcbClientLevel->SetKeyField("ClientLevel");
  lcbClientLevel->SetListField("LevelName");
  grid->addWidget(NewCaption(client, "真实姓名", true), 0, 0);
  grid->addWidget(edtName, 0, 1);
  grid->addWidget(NewCaption(client, "证件类型", true), 0, 2);
  grid->addWidget(lcbIdentType, 0, 3);
  grid->addWidget(NewCaption(client, "证件号码", true), 1, 0);
  grid->addWidget(edtIDNum, 1, 1, 1, 3);
  grid->addWidget(NewCaption(client, "居住地址"), 2, 0);
  grid->addWidget(edtAddress, 2, 1, 1, 3);
  grid->addWidget(NewCaption(client, "邮政编码"), 3, 0);
  grid->addWidget(edtPost, 3, 1);
  grid->addWidget(NewCaption(client, "性  别"), 3, 2);
  grid->addWidget(rgSex, 3, 3);
  grid->addWidget(NewCaption(client, "联系电话"), 4, 0);
  grid->addWidget(edtTel, 4, 1);
  grid->addWidget(NewCaption(client, "客户级别"), 4, 2);
  grid->addWidget(lcbClientLevel, 4, 3);

  auto* buttons = new QHBoxLayout;
  btnPrior = new QPushButton(this);
  btnPrior->setObjectName("btnPrior");
  BindButton(btnPrior, settlement.actPrior);
  btnNext = new QPushButton(this);
  btnNext->setObjectName("btnNext");
  BindButton(btnNext, settlement.actNext);
  btnSave = new QPushButton(this);
  btnSave->setObjectName("btnSave");
  BindButton(btnSave, settlement.actSaveClientInfo);
  // Enter in one of the edits presses the save button, because it is the dialog's default.
  btnSave->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName("btnCancel");
  BindButton(btnCancel, settlement.actCloseClientInfo);
  buttons->addWidget(btnPrior);
  buttons->addWidget(btnNext);
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(seat);
  layout->addWidget(client);
  layout->addLayout(buttons);
}

TUIClientInfoShow::~TUIClientInfoShow() {
  if (UIClientInfoShow == this) UIClientInfoShow = nullptr;
}

void TUIClientInfoShow::FormShow() { edtName->setFocus(); }

}  // namespace zek

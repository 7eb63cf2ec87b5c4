/*
 * Builds the dialog that edits the current row of the terminal list through data-bound controls,
 * so typed values go to the module's data set and not through code here. The buttons run the
 * module's save and close actions, and the module ends the dialog through a callback set in the
 * constructor. When shown, the dialog takes its caption and the editability of the code from the
 * state of the data set.
 */
#include "zek/terminal/uUITerminalProp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

#include "zek/foundation/cp936text.h"
#include "zek/terminal/uCDTerminal.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/actions.h"

namespace zek {

TUITerminalProp* UITerminalProp = nullptr;

namespace {

// Takes no more text than the field holds in code page 936 bytes.
class TCp936LengthValidator : public QValidator {
public:
  TCp936LengthValidator(int bytes, QObject* parent) : QValidator(parent), FBytes(bytes) {}
  // Judges the whole text after each change; Invalid makes the edit refuse the change.
  State validate(QString& input, int&) const override {
    try {
      // A Chinese character counts as two bytes: "张三丰李" takes 8 and fits a field of 8, while a
      // fifth character would make 10 and is refused.
      return Cp936Length(input.toStdString()) <= static_cast<size_t>(FBytes) ? Acceptable : Invalid;
    } catch (const std::exception&) {
      // Text whose length cannot be worked out in this code page is refused too.
      return Invalid;
    }
  }

private:
  int FBytes;
};

}  // namespace

TUITerminalProp::TUITerminalProp(TCDTerminal* module, QWidget* parent) : TZEKDialog(parent), FModule(module) {
  SetName("UITerminalProp");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  TZEKDataSource* source = module->dsTerminal;
  auto* grid = new QGridLayout;
  int row = 0;
  // Places the label in the current row without moving on; the control added after it advances the
  // row, so the label has to come first.
  auto label = [&](const char* field) {
    auto* l = new TZEKDBLabel(this);
    l->setObjectName(QString("lbl") + field);
    l->SetDataSource(source);
    l->SetDataField(field);
    grid->addWidget(l, row, 0);
  };
  // Typed limits as the form had them, never beyond what the field holds.
  const std::pair<const char*, int> edits[] = {
      {"TERMINALCODE", 8}, {"CNAME", 20},        {"ENAME", 40},         {"CONTACT", 20},
      {"LOCATION", 100},   {"TEL", 0},           {"FAX", 0},            {"PRINTERMODEL", 0},
      {"PRINTERSERIAL", 0}, {"INSTALLUSER", 0},  {"IDENTIFY", 0},
  };
  for (const auto& [field, typed] : edits) {
    label(field);
    auto* edit = new TZEKDBEdit(this);
    edit->setObjectName(QString("edt") + field);
    edit->SetDataSource(source);
    edit->SetDataField(field);
    const int size = module->cdsTerminal.FieldByName(field).Size();
    // The smaller limit wins, and 0 means the field's own size: the terminal code gets min(8, 5) =
    // 5, the Chinese name min(20, 64) = 20 and the telephone 24.
    const int limit = typed > 0 ? std::min(typed, size) : size;
    edit->setMaxLength(limit);
    // The maximum length above counts characters, which is not enough for two-byte text, so the
    // validator applies the same number to bytes. The edit owns it and deletes it.
    edit->setValidator(new TCp936LengthValidator(limit, edit));
    grid->addWidget(edit, row++, 1);
    FEdits[field] = edit;
  }
  label("INSTALLTIME");
  edtInstallTime = new TZEKDBDateTimeEdit(this);
  edtInstallTime->setObjectName("edtINSTALLTIME");
  edtInstallTime->SetKind(TZEKDBDateTimeEdit::TKind::Date);
  edtInstallTime->SetDataSource(source);
  edtInstallTime->SetDataField("INSTALLTIME");
  grid->addWidget(edtInstallTime, row++, 1);
  label("GROUPCODE");
  cboGroupCode = new TZEKDBLookupComboBox(this);
  cboGroupCode->setObjectName("cboGROUPCODE");
  cboGroupCode->SetListSource(module->dsGroupBrief);
  cboGroupCode->SetKeyField("GROUPCODE");
  cboGroupCode->SetListField("GROUPCODE;CNAME");
  cboGroupCode->SetListFieldIndex(1);
  cboGroupCode->SetDataSource(source);
  cboGroupCode->SetDataField("GROUPCODE");
  grid->addWidget(cboGroupCode, row++, 1);
  label("ISVALID");
  chkIsValid = new TZEKDBCheckBox(this);
  chkIsValid->setObjectName("chkISVALID");
  // Several stored spellings count as ticked. Ticking a terminal that holds "N" stores "Y".
  chkIsValid->SetValueChecked("Y;T;-1;1");
  chkIsValid->SetValueUnchecked("N;F;0;");
  chkIsValid->SetDataSource(source);
  chkIsValid->SetDataField("ISVALID");
  grid->addWidget(chkIsValid, row++, 1);
  label("DESCRIPTION");
  memDescription = new TZEKDBMemo(this);
  memDescription->setObjectName("memDESCRIPTION");
  memDescription->SetDataSource(source);
  memDescription->SetDataField("DESCRIPTION");
  grid->addWidget(memDescription, row++, 1);

  btnOK = new QPushButton(this);
  btnOK->setObjectName("btnOK");
  BindButton(btnOK, module->actSave);
  btnClose = new QPushButton(this);
  btnClose->setObjectName("btnClose");
  BindButton(btnClose, module->actClose);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // The callback holds a pointer to this dialog, so it must not stay in the module after the
  // dialog is gone; the destructor removes it.
  module->OnPropDone = [this](bool saved) { done(saved ? QDialog::Accepted : QDialog::Rejected); };
}

TUITerminalProp::~TUITerminalProp() {
  // The module may have been destroyed first, in which case the guarded pointer is null and
  // nothing is left to clear.
  if (TCDTerminal* module = FModule.data()) module->OnPropDone = {};
}

TZEKDBEdit* TUITerminalProp::Edit(const std::string& field) const {
  const auto it = FEdits.find(field);
  // A name without an edit of its own, such as GROUPCODE, gives nullptr, so callers with other
  // names must check.
  return it == FEdits.end() ? nullptr : it->second;
}

void TUITerminalProp::FormShow() {
  TZEKClientDataSet* rows = Edit("TERMINALCODE")->DataLink().DataSet();
  // The module opens the row for inserting or editing before it shows the dialog. Any other state,
  // or no data set, gives the caption for viewing.
  const TZEKDataSetState state = rows ? rows->State() : TZEKDataSetState::Browse;
  SetCaption(state == TZEKDataSetState::Insert ? kTerminalNewCaption
             : state == TZEKDataSetState::Edit   ? kTerminalEditCaption
                                                 : "查看终端");
  // A terminal's code is typed once, when it is made.
  Edit("TERMINALCODE")->SetReadOnly(state != TZEKDataSetState::Insert);
  for (const char* name : {"CNAME", "INSTALLUSER"}) Edit(name)->SetReadOnly(false);
  edtInstallTime->SetReadOnly(false);
  // The serial number is shown but cannot be typed, whatever the state of the row.
  Edit("IDENTIFY")->SetReadOnly(true);
}

}  // namespace zek

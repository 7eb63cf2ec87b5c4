#pragma once
// The property dialog of one terminal: the current row of the terminal list. Its edits take
// no more characters than their fields hold.
#include <QPointer>

#include <map>
#include <string>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QPushButton;

namespace zek {

class TCDTerminal;
class TUITerminalProp;
class TZEKDBCheckBox;
class TZEKDBDateTimeEdit;
class TZEKDBEdit;
class TZEKDBLookupComboBox;
class TZEKDBMemo;
extern TUITerminalProp* UITerminalProp;

class TUITerminalProp : public TZEKDialog {
  Q_OBJECT
public:
  TUITerminalProp(TCDTerminal* module, QWidget* parent = nullptr);
  ~TUITerminalProp() override;

  // The edit of a field by its name (TERMINALCODE, CNAME, ...), or nullptr.
  TZEKDBEdit* Edit(const std::string& field) const;
  TZEKDBDateTimeEdit* edtInstallTime;
  TZEKDBMemo* memDescription;
  TZEKDBLookupComboBox* cboGroupCode;
  TZEKDBCheckBox* chkIsValid;
  QPushButton* btnOK;
  QPushButton* btnClose;

protected:
  void FormShow() override;

private:
  QPointer<TCDTerminal> FModule;  // closes the dialog when a save or close ends it
  std::map<std::string, TZEKDBEdit*> FEdits;
  TZEKGlobalInstance<TUITerminalProp> FGlobal{UITerminalProp, this};
};

}  // namespace zek

#pragma once
// The window "终端管理": the terminals of the chosen user group in a read-only grid, with
// edit, delete, refresh and help; the property dialog edits one terminal.
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QLabel;
class QPushButton;

namespace zek {

class TCDTerminal;
class TUITerminal;
class TZEKDBGrid;
class TZEKDBLookupComboBox;
extern TUITerminal* UITerminal;

inline constexpr const char* kTerminalWindow = "UITerminal";
inline constexpr const char* kTerminalCaption = "终端管理";

class TUITerminal : public TZEKForm {
  Q_OBJECT
public:
  explicit TUITerminal(QWidget* parent = nullptr);
  ~TUITerminal() override;

  QLabel* lblGroup;
  TZEKDBLookupComboBox* cboGroup;
  TZEKDBGrid* grdTerminal;
  QPushButton* btnAdd;  // hidden, as its action
  QPushButton* btnModify;
  QPushButton* btnDel;
  QPushButton* btnRetrieve;
  QPushButton* btnHelp;
  QPushButton* btnClose;

  TCDTerminal* DataModule() const { return FModule; }

protected:
  void FormShow() override;

private:
  TCDTerminal* FModule;
  TZEKGlobalInstance<TUITerminal> FGlobal{UITerminal, this};
};

}  // namespace zek

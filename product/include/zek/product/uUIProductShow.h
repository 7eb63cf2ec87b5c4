#pragma once
// TUIProductShow, the product window "演出管理": the search, the sortable product list and
// the control centre with the workflow buttons and the product's tools.
#include <string>

#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QGroupBox;
class QToolBar;
class QToolButton;
class QPushButton;

namespace zek {

class TCDProductShow;
class TZEKDBGridEx;
class TUIProductShow;
extern TUIProductShow* UIProductShow;

class TUIProductShow : public TZEKForm {
  Q_OBJECT
public:
  explicit TUIProductShow(QWidget* parent = nullptr);
  ~TUIProductShow() override;

  TCDProductShow* DataModule() const { return FDataModule; }
  TZEKDBGridEx* Grid() const { return FGrid; }

  QGroupBox* pnlCtlCenter;
  QWidget* pnlRight;
  QToolBar* ToolBar1;
  QToolButton* tbnCtlCenter;
  QToolButton* tbnClose;
  TZEKDBEdit* edtProductName;
  TZEKDBLookupComboBox* cbbProductClass;
  TZEKDBLookupComboBox* cbbPlace;
  TZEKDBDateTimeEdit* dtpBegin;
  TZEKDBDateTimeEdit* dtpEnd;
  TZEKDBLookupComboBox* cbbStatus;
  QPushButton* btnRetrieve;
  QPushButton* btnReset;

  // The button of an action of the window, by the action's name; nullptr when none.
  QAbstractButton* ButtonOf(const std::string& actionName) const;

  void tbnCtlCenterClick();
  void tbnCloseClick();

protected:
  void FormShow() override;

private:
  TZEKGlobalInstance<TUIProductShow> FGlobal{UIProductShow, this};
  TCDProductShow* FDataModule;
  TZEKDBGridEx* FGrid = nullptr;
  bool FShown = false;
};

}  // namespace zek

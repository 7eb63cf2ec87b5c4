#pragma once
// The dialog "请选择演出" of the booking window: performances by date, venue, category and
// city; OK hands back the chosen one when the clerk may draw or cancel its bookings.
#include <string>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QPushButton;

namespace zek {

class TCDForeBookManageSearchShow;
class TUIForeBookManageSearchShow;
class TZEKDBCheckBox;
class TZEKDBDateTimeEdit;
class TZEKDBGrid;
class TZEKDBLookupComboBox;
extern TUIForeBookManageSearchShow* UIForeBookManageSearchShow;

class TUIForeBookManageSearchShow : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIForeBookManageSearchShow(QWidget* parent = nullptr);
  ~TUIForeBookManageSearchShow() override;

  TCDForeBookManageSearchShow* DataModule() const { return FDataModule; }

  TZEKDBDateTimeEdit* dtFromDate;
  TZEKDBDateTimeEdit* dtToDate;
  TZEKDBLookupComboBox* cbCity;
  TZEKDBLookupComboBox* cbPlace;
  TZEKDBLookupComboBox* cbProductClass;
  TZEKDBCheckBox* chkTradeShow;
  TZEKDBGrid* dbgProduct;
  QPushButton* btnRetrieve;
  QPushButton* btnReset;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  TZEKActionList* ActionList1;
  TZEKAction* actOk;
  TZEKAction* actCancel;

  // Set by the caller before showing.
  std::string ActionCode;
  std::string OperationText;
  // Set on OK.
  std::string ProductCode;
  std::string ProductName;
  std::string UserRegType;
  std::string ProductOwnerGroup;
  bool CanDistill = false;
  bool CanCancel = false;

  void actOkExecute(TZEKAction& sender);

protected:
  void FormShow() override;

private:
  TCDForeBookManageSearchShow* FDataModule;
  TZEKGlobalInstance<TUIForeBookManageSearchShow> FGlobal{UIForeBookManageSearchShow, this};
};

}  // namespace zek

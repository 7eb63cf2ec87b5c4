#pragma once
// TUIClientInfoShow: the modal client window of a settlement, for products that register
// their buyers per seat ("S") or once per order ("O"). It edits the order row's client rows
// beside the seat they belong to; its buttons run the registration actions of the order's
// settlement.
#include <string>

#include "zek/ui/form.h"

class QPushButton;

namespace zek {

class TCDTicketOfficeOrderShow;
class TTicketOfficeOrderSettlement;
class TZEKDataSource;
class TZEKDBEdit;
class TZEKDBLookupComboBox;
class TZEKDBRadioGroup;
class TZEKDBText;
class TUIClientInfoShow;
extern TUIClientInfoShow* UIClientInfoShow;

class TUIClientInfoShow : public TZEKDialog {
public:
  TUIClientInfoShow(TCDTicketOfficeOrderShow& module, TTicketOfficeOrderSettlement& settlement,
                    QWidget* parent = nullptr);
  ~TUIClientInfoShow() override;

  // 座位信息 (read only)
  TZEKDBText* lblSectionName;
  TZEKDBText* lblFloorName;
  TZEKDBText* lblRowName;
  TZEKDBText* lblSeatNo;
  // 客户资料
  TZEKDBEdit* edtName;
  TZEKDBLookupComboBox* lcbIdentType;
  TZEKDBEdit* edtIDNum;
  TZEKDBEdit* edtAddress;
  TZEKDBEdit* edtPost;
  TZEKDBRadioGroup* rgSex;
  TZEKDBEdit* edtTel;
  TZEKDBLookupComboBox* lcbClientLevel;
  QPushButton* btnSave;
  QPushButton* btnCancel;
  QPushButton* btnPrior;
  QPushButton* btnNext;

protected:
  void FormShow() override;

private:
  TZEKDataSource* dsSeat;
  TZEKDataSource* dsClient;
  TZEKDataSource* dsIDType;
  TZEKDataSource* dsClientLevel;
};

}  // namespace zek

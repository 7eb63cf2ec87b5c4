#pragma once
// The test sale's product search window ("演出售票测试 - 选择演出"). The seat window keeps it
// between choices; during a run the driver's Timer2 steps its list and presses "确定(&O)".
#include <memory>
#include <string>

#include "zek/autosale/uCDTicketOfficeSearchShowTest.h"
#include "zek/ui/form.h"

class QPushButton;

namespace zek {
class TZEKDBDateTimeEdit;
class TZEKDBGrid;
class TZEKDBLookupComboBox;
}

namespace zek::autosale {

class TUIProductInfoShowTest;

class TUITicketOfficeSearchShowTest : public TZEKDialog {
public:
  explicit TUITicketOfficeSearchShowTest(QWidget* parent = nullptr);
  ~TUITicketOfficeSearchShowTest() override;

  TCDTicketOfficeSearchShowTest* DataModule() const { return FDataModule; }

  std::string ActionCode;
  std::string ActionName;

  std::string ProductCode;
  std::string FullProductName;
  std::string CreateGroup;
  std::string PlaceGroup;
  TZEKEarlierRights Rights;

  TZEKDBDateTimeEdit* dtFromDate;  // the performances' first and last day
  TZEKDBDateTimeEdit* dtToDate;
  TZEKDBLookupComboBox* cbProductClass;
  TZEKDBLookupComboBox* cbCity;
  TZEKDBLookupComboBox* cbPlace;
  TZEKDBGrid* dbgProduct;
  QPushButton* Button1;  // 查询
  QPushButton* Button2;  // 重置
  QPushButton* Button3;  // 确定(&O)
  QPushButton* Button4;  // 关闭
  QPushButton* btnProductInfo;  // 演出介绍
  TZEKAction* actOk;
  TZEKAction* actCancel;
  TZEKAction* actProductInfo;

  void GetProductPrivilege();
  void actOkExecute(TZEKAction& sender);
  // Shows the introduction of the product at the list's current row; the window is made once.
  void actProductInfoExecute(TZEKAction& sender);

protected:
  void FormShow() override;

private:
  TCDTicketOfficeSearchShowTest* FDataModule;
  // It shows this window's product list, so it goes before the list's data module.
  std::unique_ptr<TUIProductInfoShowTest> FProductInfo;
};

extern TUITicketOfficeSearchShowTest* UITicketOfficeSearchShowTest;

}  // namespace zek::autosale

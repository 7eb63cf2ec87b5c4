#pragma once
// The test sale's seat window ("演出售票测试- 选择座位"): the earlier seat window with the
// driver's start and end times and its button "开始". The window frees itself when closed.
#include <memory>
#include <string>

#include "zek/ui/form.h"

class QLabel;
class QPushButton;
class QTimeEdit;

namespace zek {
class TZEKSeatMapCompositeShow;
}

namespace zek::autosale {

class TCDTicketOfficeShowTest;
class TTicketOfficeShowImpl;

inline constexpr const char* kTicketOfficeShowTestWindow = "UITicketOfficeShowTest";

// The picture of the sections ("分区示意图"), the same for every section.
class TUITicketOfficeSectionPICTest : public TZEKForm {
public:
  explicit TUITicketOfficeSectionPICTest(QWidget* parent = nullptr);
  QLabel* Image1;
};

class TUITicketOfficeShowTest : public TZEKForm {
public:
  explicit TUITicketOfficeShowTest(QWidget* parent = nullptr);
  ~TUITicketOfficeShowTest() override;

  TCDTicketOfficeShowTest* DataModule() const { return FDataModule; }
  TTicketOfficeShowImpl& LogicObject() const { return *FImpl; }

  QPushButton* Button1;  // 选择演出
  QPushButton* Button2;  // 选择分区
  QPushButton* Button3;  // 刷新座位
  QPushButton* btnClearSelected;
  QPushButton* btnBook;
  QPushButton* btnSale;
  QPushButton* btnShowSectionPIC;
  QTimeEdit* DBDateTimeEditEh1;  // start of the daily test window
  QTimeEdit* DBDateTimeEditEh2;  // its end
  QPushButton* Button5;          // 开始
  TZEKSeatMapCompositeShow* SeatMap;
  TUITicketOfficeSectionPICTest* PictureWindow;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  std::unique_ptr<TTicketOfficeShowImpl> FImpl;
  TCDTicketOfficeShowTest* FDataModule;
};

extern TUITicketOfficeShowTest* UITicketOfficeShowTest;

}  // namespace zek::autosale

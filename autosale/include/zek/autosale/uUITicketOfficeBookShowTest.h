#pragma once
// The test sale's booking window ("演出售票测试-预订"): the order window's order panel, seat
// grid and sale options ("票张信息"), with the buyer under "顾客信息"; "确定" saves the
// booking, "关闭" gives the seats back.
#include "zek/autosale/uCDTicketOfficeBookShowTest.h"
#include "zek/autosale/uUITicketOfficeOrderShowTest.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace zek {
class TZEKDBLookupComboBox;
}

namespace zek::autosale {

class TUITicketOfficeBookShowTest : public TUITicketOfficeOrderShowTest {
public:
  TUITicketOfficeBookShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                              const TZEKOrderHandOver& handOver, QWidget* parent = nullptr);
  ~TUITicketOfficeBookShowTest() override;

  TCDTicketOfficeBookShowTest& BookModule() { return *FBookModule; }

  // 顾客信息
  QGroupBox* gbClient;
  QLineEdit* edtName;                    // 姓  名 (CNAME)
  QLineEdit* edtTel;                     // 电  话 (TEL)
  QLineEdit* edtAddress;                 // 地  址 (CADDRESS)
  QGroupBox* rgSex;                      // 性  别 (SEX), a choice of two:
  QRadioButton* rbMen;                   //   男 "M"
  QRadioButton* rbWoman;                 //   女 "F"
  TZEKDBLookupComboBox* lcbClientLevel;  // 级  别 (CLIENTLEVEL): the module's client levels

protected:
  void FormShow() override;
  // "确定": the booking saved, or the clerk told why not.
  void actAccountPrintExecute() override;

private:
  void FreeBooking();

  TCDTicketOfficeBookShowTest* FBookModule;
};

}  // namespace zek::autosale

#pragma once
// The test sale's order window ("演出售票测试 - 售票") and booking window ("演出售票测试-预订"):
// the clerk (or the driver) picks a sale policy or sale sort, enters the amount paid and
// presses "收款出票"; a booking takes the buyer's name or telephone and is saved with "确定".
// Closing either window without settling or saving gives the seats back.
#include <memory>
#include <string>

#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"
#include "zek/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace zek {
class TZEKDBLookupComboBox;
class TZEKTicketFace;
}

namespace zek::autosale {

// What the seat window hands over.
struct TZEKOrderHandOver {
  std::string ContextText;
  std::string ProductCode;
  std::string SectionCode;
  std::string FullProductName;
  bool CanGift = false;
  bool CanChangeDiscount = false;
  bool CanFreeDiscount = false;
  bool CanTicketPrice = false;
  bool CanPrintOriginal = false;
  bool CanGiftPrice = false;
  std::int64_t CreateOrderTime = 0;
};

class TUITicketOfficeOrderShowTest : public TZEKDialog {
public:
  TUITicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                               const TZEKOrderHandOver& handOver, bool booking, QWidget* parent = nullptr);
  ~TUITicketOfficeOrderShowTest() override;

  TCDTicketOfficeOrderShowTest& DataModule() { return *FModule; }
  const TZEKOrderHandOver HandOver;
  const bool Booking;

  QLabel* lblProductName;
  QLabel* tab_SaleClass;
  QComboBox* lcbSaleClass;
  TZEKDBLookupComboBox* lcbSaleSort;  // the sale sorts by their list text
  QLineEdit* EdtDiscount;
  QLabel* lblTotal;
  QCheckBox* cbPrintPrice;
  QRadioButton* rbFormerlyPrice;
  QRadioButton* rbDiscountPrice;
  QLineEdit* DBERealPrice;  // the amount paid (sale)
  QLabel* lbChange;
  QLineEdit* edtName;     // 姓  名 (booking)
  QLineEdit* edtTel;      // 电  话 (booking)
  QLineEdit* edtAddress;  // 地  址 (booking)
  QComboBox* cbSex;       // 性  别 (booking)
  QComboBox* cbLevel;     // 级  别 (booking): the client levels
  QLabel* lblProgress;
  QProgressBar* ProgressBar1;
  QPushButton* Button1;  // 收款出票 / 确定
  QPushButton* Button2;  // 关闭
  TZEKTicketFace* tf;
  TZEKAction* actAccountPrint;
  TZEKAction* actReleaseSeat;

  void ApplySaleClass();
  void ApplySaleSort();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void SaleClassOptions();
  void SaleSortOptions();
  void ShowTotal();
  std::string CurrentSortCode() const;
  bool SaleAccountPrint();
  void actAccountPrintExecute();
  void FreeBooking();
  void actReleaseSeatExecute();

  std::unique_ptr<TCDTicketOfficeOrderShowTest> FModule;
  bool FFilling = false;
};

// The booking window: the order window's sale classes and sorts, the buyer's name and
// telephone, saved with "确定".
class TUITicketOfficeBookShowTest : public TUITicketOfficeOrderShowTest {
public:
  TUITicketOfficeBookShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                              const TZEKOrderHandOver& handOver, QWidget* parent = nullptr)
      : TUITicketOfficeOrderShowTest(seat, impl, handOver, true, parent) {}
};

extern TUITicketOfficeOrderShowTest* UITicketOfficeOrderShowTest;

}  // namespace zek::autosale

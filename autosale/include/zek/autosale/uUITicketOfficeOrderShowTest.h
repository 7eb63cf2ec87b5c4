#pragma once
// The test sale's order window ("演出售票测试 - 售票"): the clerk (or the driver) sees the
// order and its seats, picks a sale policy or sale sort, enters the amount paid and presses
// "收款出票". Closing the window without settling gives the seats back. The booking window
// (uUITicketOfficeBookShowTest.h) shares its order panel, seat grid and sale options.
#include <cstdint>
#include <memory>
#include <string>

#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"
#include "zek/ui/form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace zek {
class TZEKDataSource;
class TZEKDBGrid;
class TZEKDBLookupComboBox;
class TZEKDBText;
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
                               const TZEKOrderHandOver& handOver, QWidget* parent = nullptr);
  ~TUITicketOfficeOrderShowTest() override;

  TCDTicketOfficeOrderShowTest& DataModule() { return *FModule; }
  const TZEKOrderHandOver HandOver;
  const bool Booking;

  QLabel* lblBanner;
  // 订单信息
  QGroupBox* gbOrder;
  TZEKDBText* lblOrderCode;
  QLabel* lblProductName;
  TZEKDBText* lblCreateTime;
  TZEKDBText* lblSeatCount;
  QLabel* lbPrice;
  // 售票选项 (票张信息 in the booking window)
  QGroupBox* gbSaleOption;
  QLabel* tab_SaleClass;
  TZEKDBLookupComboBox* lcbSaleClass;  // the offered classes by their list text
  TZEKDBLookupComboBox* lcbSaleSort;   // the sale sorts by their list text
  QLineEdit* EdtDiscount;
  QLabel* lblTotal;  // the amount due (none in the booking window)
  // 票面
  QGroupBox* gbFace;
  QCheckBox* cbPrintPrice;
  QRadioButton* rbFormerlyPrice;
  QRadioButton* rbDiscountPrice;
  // The payment (none in the booking window).
  QLineEdit* DBERealPrice = nullptr;
  QLabel* lbChange = nullptr;
  QLabel* lblTime = nullptr;
  QLabel* lblProgress = nullptr;
  QProgressBar* pbProgress = nullptr;
  // 座位信息
  QGroupBox* gbSeats;
  TZEKDBGrid* grdSeats;
  QPushButton* Button1;  // 收款出票 / 确定
  QPushButton* Button2;  // 关闭
  TZEKTicketFace* tf;
  TZEKAction* actAccountPrint;
  TZEKAction* actReleaseSeat;

  void ApplySaleClass();
  void ApplySaleSort();
  // "耗时 " + seconds + "秒."
  void ShowUsedTime(std::int64_t milliseconds);

protected:
  // The booking window's: its module, and its panels in place of the payment.
  TUITicketOfficeOrderShowTest(const TZEKOrderHandOver& handOver, std::unique_ptr<TCDTicketOfficeOrderShowTest> module,
                               QWidget* parent);
  void FormShow() override;
  void FormClose() override;
  // "收款出票" (the booking window's "确定").
  virtual void actAccountPrintExecute();
  // The sale-class or sale-sort options, as the sale applies them.
  void ShowOptions();
  std::string CurrentSortCode() const;
  // The window's panels from the top; the booking window adds its own after the options.
  QVBoxLayout* FPanels;
  TZEKDataSource* dsOrder;
  TZEKDataSource* dsSeatInfo;
  TZEKDataSource* dsSaleClass;

private:
  void Build();
  void SaleClassOptions();
  void SaleSortOptions();
  void ShowTotal();
  bool SaleAccountPrint();
  void actReleaseSeatExecute();

  std::unique_ptr<TCDTicketOfficeOrderShowTest> FModule;
  bool FFilling = false;
};

extern TUITicketOfficeOrderShowTest* UITicketOfficeOrderShowTest;

}  // namespace zek::autosale

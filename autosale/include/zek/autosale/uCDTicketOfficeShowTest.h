#pragma once
// TCDTicketOfficeShowTest: the test sale's seat data module. It holds the performance's
// prices, section, seats, sale classes and sale sorts, runs the sale and booking steps of
// the earlier seat window, and carries the unattended driver: three timers, the start
// action and the performance's section list.
//
// The timers are single-shot and armed again before each step, so a step that opens a
// modal window keeps the driver ticking inside that window's loop. The clock, the random
// draws and the pause before each sale come from Environment, so a test runs a whole sale
// on a virtual clock.
//
// The module does not know its window: it is given the seat map and the logic object, the
// window fills in the test times and observes the section picture and a search that gave
// no performance.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {
class TZEKSeatMapCompositeShow;
}

namespace zek::autosale {

// What the driver takes from outside.
struct TZEKSaleRunEnvironment {
  // The time of day the test clock compares; default: the workstation's clock.
  std::function<QTime()> Now;
  // A uniform draw from 0 to n - 1; default: a generator reseeded from the clock.
  std::function<int(int n)> Random;
  // The wait before each sale; default: the window thread sleeps.
  std::function<void(int ms)> Pause;
  // The timers' interval.
  int IntervalMs = 1000;
};

// One of the driver's timers: enabled or not, it fires once per arming.
class TZEKStepTimer {
public:
  explicit TZEKStepTimer(const char* name);
  std::function<void()> OnTimer;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  void SetInterval(int ms) { FTimer.setInterval(ms); }

private:
  void Fire();
  QTimer FTimer;
  bool FEnabled = false;
};

class TCDTicketOfficeShowTest : public TZEKDataModule {
public:
  // Owned by `owner`, which also parents the order windows; works the seat map it is given.
  TCDTicketOfficeShowTest(QWidget* owner, TTicketOfficeShowImpl& impl, TZEKSeatMapCompositeShow* seatMap);
  ~TCDTicketOfficeShowTest() override;

  TZEKClientDataSet cdsSection{"cdsSection"};
  TZEKClientDataSet cdsSeat{"cdsSeat"};
  TZEKClientDataSet cdsPrice{"cdsPrice"};
  TZEKClientDataSet cdsSaleClass{"cdsSaleClass"};
  TZEKClientDataSet cdsSaleSort{"cdsSaleSort"};
  TZEKClientDataSet cdsTestSections{"cdsTestSections"};
  TZEKDataSource* dsSection;
  TZEKDataSource* dsFloor;
  TZEKDataSource* dsRow;
  TZEKDataSource* dsSeat;
  TZEKDataSource* dsPrice;
  // The nested rows of the current sale class.
  TZEKClientDataSet& SaleClassPrivileges();
  TZEKClientDataSet& SaleClassLevels();

  TZEKAction* actSelectProduct;
  TZEKAction* actSelectSection;
  TZEKAction* actRefreshSeat;
  TZEKAction* actClearSelected;
  TZEKAction* actBook;
  TZEKAction* actSale;
  TZEKAction* actShowSectionPIC;
  TZEKAction* actBegin;
  TZEKAction* actGetSections;

  TZEKStepTimer Timer1{"Timer1"};
  TZEKStepTimer Timer2{"Timer2"};
  TZEKStepTimer Timer4{"Timer4"};
  TZEKSaleRunEnvironment Environment;
  bool FTesting = false;
  bool FSectionsLeft = false;
  bool FChangeSection = false;
  bool FOrderFormShown = false;
  // What the driver met that it did not expect (boxes it closed, refusals it stepped over).
  std::vector<std::string> RunLog;

  std::string ContextText;
  std::string ProductCode;
  std::string FullProductName;
  std::string OwnerGroupCode;
  std::string PlaceGroupCode;
  std::string SectionCode;
  bool CanGift = false;
  bool CanChangeDiscount = false;
  bool CanFreeDiscount = false;
  bool CanTicketPrice = false;
  bool CanPrintOriginal = false;
  bool CanGiftPrice = false;
  int SelectedCount = 0;
  bool IsBooking = false;
  std::int64_t CreateOrderTime = 0;
  std::string OrderCode;
  std::string BackPicture;
  std::string ShowMAPKPIC;
  bool PictureShown = false;
  // The picture of the sections, once loaded.
  QImage SectionPicture;
  // The performance whose seats the map shows.
  std::string ShownProductCode;
  // The daily test window as "hh:mm:ss"; the driver compares the texts.
  std::string StartText = "00:00:00";
  std::string EndText = "23:59:59";

  // SectionPicture or PictureShown changed.
  std::function<void()> OnPictureChange;
  // The first search gave no performance: there is nothing to sell.
  std::function<void()> OnNoProduct;

  TZEKSeatMapCompositeShow* SeatMap() const;
  TTicketOfficeShowImpl& Impl() const;

  void SetContext(const std::string& text);
  // The seat map's filter for the login group against the product's groups.
  static std::string SeatMapFilter(const std::string& loginGroup, const std::string& ownerGroup,
                                   const std::string& placeGroup);
  void RefreshSeat();
  void LoadAndShowSectionPIC();
  bool ComfirmPlaceReserve();
  bool CreateOrderAndBooking();

  // ---- the driver ----
  void GetSections();
  // An untested section of the performance, now marked tested; empty when none is left.
  void GetSectionCode(std::string& code);
  int GetSeat();
  // The server sells a clerk the venue's own seats only for the venue's group and reserve
  // seats only with their privilege: a draw of a seat it refuses would be refused again at
  // every step and stall the run, so the draw leaves those out.
  static bool ServerSellsKind(const std::string& kind, const std::string& loginGroup, const std::string& ownerGroup,
                              const std::string& placeGroup);
  void Timer1Timer();
  void Timer2Timer();
  void Timer4Timer();
  void actBeginExecute(TZEKAction& sender);

  void actSelectProductExecute(TZEKAction& sender);
  void actSelectSectionExecute(TZEKAction& sender);
  void actRefreshSeatExecute(TZEKAction& sender);
  void actSaleExecute(TZEKAction& sender);
  void actBookExecute(TZEKAction& sender);

private:
  void SaleOrBook(TZEKAction& sender, bool booking);
  void ShowOrderWindow(bool booking);
  int Draw(int n);
  QTime Now() const;
  void Log(const std::string& what);
  // Closes a message box of one of these titles, logging those the driver did not expect.
  void CloseBoxes();
  // A settlement the run asked for went through or was refused.
  void NoteSettlement(bool settled);
  // At the end of a run: the order window still open gives its seats back.
  void ReleaseOpenOrder();
  void PictureChanged();

  TTicketOfficeShowImpl& FImpl;
  QPointer<TZEKSeatMapCompositeShow> FSeatMap;
  TZEKGlobalInstance<TCDTicketOfficeShowTest> FGlobal;
  // Settlements of the current performance refused in a row.
  int FRefusals = 0;
};

extern TCDTicketOfficeShowTest* CDTicketOfficeShowTest;

}  // namespace zek::autosale

#pragma once
// TCDTicketOfficeShow: the seat window's data module. It holds the shown product's prices,
// sections, seats, faces, sale classes and reserve privileges (the order and booking
// windows read them while they are open), the product chosen in the search dialog, and
// runs the steps from a product choice to a created order.
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ticketoffice/ZEKSaleHandOver.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {

class TTicketOfficeShowImpl;
class TZEKSeatMapCompositeShow;

// The seat window's base filter: free seats that may be offered at all.
inline constexpr const char* kSeatMapBaseFilter = "STATUS = 'F' and KIND <> 'X'";

// The seat rows of the whole sale window.
std::vector<TZEKFieldDef> ZEKSeatFields();

// The module's sale state is the hand-over value the order and booking windows are opened
// with: the product facts, the section shown, the last order and its creation time.
class TCDTicketOfficeShow : public TZEKDataModule, public TZEKSaleHandOver {
public:
  // The logic object is the seat window's, and outlives the module.
  TCDTicketOfficeShow(QObject* owner, TTicketOfficeShowImpl& impl);
  ~TCDTicketOfficeShow() override;

  TZEKClientDataSet cdsSection{"cdsSection"};
  TZEKClientDataSet cdsFloor{"cdsFloor"};
  TZEKClientDataSet cdsRow{"cdsRow"};
  TZEKClientDataSet cdsSeat{"cdsSeat"};
  TZEKClientDataSet cdsPrice{"cdsPrice"};
  TZEKClientDataSet cdsFace{"cdsFace"};
  TZEKClientDataSet cdsElement{"cdsElement"};
  TZEKClientDataSet cdsFaceSection{"cdsFaceSection"};
  TZEKClientDataSet cdsSaleClass{"cdsSaleClass"};
  TZEKClientDataSet cdsSaleClassPrivileges{"cdsSaleClassPrivileges"};
  TZEKClientDataSet cdsSaleClassLevel{"cdsSaleClassLevel"};
  TZEKClientDataSet cdsSaleSort{"cdsSaleSort"};
  TZEKClientDataSet cdsReservePrivilege{"cdsReservePrivilege"};
  TZEKDataSource* dsSection;
  TZEKDataSource* dsFloor;
  TZEKDataSource* dsRow;
  TZEKDataSource* dsSeat;
  TZEKDataSource* dsPrice;

  TZEKAction* actSelectProduct;
  TZEKAction* actSelectSection;
  TZEKAction* actRefreshSeat;
  TZEKAction* actClearSelected;
  TZEKAction* actBook;
  TZEKAction* actSale;
  TZEKAction* actShowSectionPIC;

  // The hand-over from the search dialog: 21 name=value lines.
  std::vector<std::string> ProductInfo;
  // The value of the first line of that name (empty when none).
  std::string ProductInfoValue(const std::string& name) const;
  void SetProductInfoValue(const std::string& name, const std::string& value);

  std::string ContextText;
  // The product of the section on the map (emptied each time the window is shown).
  std::string ShownProductCode;
  bool ProductLoaded = false;
  bool IsBooking = false;
  int SelectedCount = 0;
  std::string ShowMAPKPIC;
  std::string BackPicture;
  bool HasPicture = false;
  bool PictureShown = false;
  // The current section's picture, empty when it could not be read.
  QImage SectionPicture;

  // What the window follows: a section shown (its product's name), the section picture
  // loaded, the picture window to show (true) or close (false), the window to close,
  // where the last sale's tickets went.
  std::function<void()> OnSectionShown;
  std::function<void()> OnPictureLoaded;
  std::function<void(bool)> OnShowPicture;
  std::function<void()> OnClose;
  std::function<void(const std::string&)> OnOutput;

  // The window's seat map, whose selection the steps read and change; raises once it is gone.
  TZEKSeatMapCompositeShow* SeatMap() const;
  void SetSeatMap(TZEKSeatMapCompositeShow* map);
  // The logic object of this module's window.
  TTicketOfficeShowImpl& Impl() const { return FImpl; }
  // The sale as it stands, for the order or booking window.
  const TZEKSaleHandOver& HandOver() const { return *this; }
  // What the order and booking windows read and change of this window.
  TZEKSeatWindowData SeatWindowData();

  void SetContext(const std::string& text);
  bool SelectProduct();
  void GetProductDataInfo();
  void GetPrice();
  void GetSection();
  void GetTicketFace();
  void GetSaleClassAndPrivileges();
  void GetReservePrivilege();
  void RefreshSeat();
  void LoadAndShowSectionPIC();
  void ShowUsedTime(std::int64_t milliseconds);

  // The filter text for the login group and the reserve privileges.
  std::string SeatMapFilter();
  void FilterSeatMap();
  bool ExamData();
  bool SaleTickets();
  bool BookTickets();
  bool MoreThanMaxSaleNum();
  std::string GetSelectSeatNumByPriceLevel();
  bool SaleClassApply();
  bool ComfirmPlaceReserve();
  bool CreateOrderAndBooking();
  void ShowSaleOrderForm();
  void ShowBookingOrderForm();

  void actSelectProductExecute(TZEKAction& sender);
  void actSelectSectionExecute(TZEKAction& sender);
  void actRefreshSeatExecute(TZEKAction& sender);
  void actClearSelectedExecute(TZEKAction& sender);
  void actShowSectionPICExecute(TZEKAction& sender);
  void actShowSectionPICUpdate(TZEKAction& sender);
  void actSaleUpdate(TZEKAction& sender);
  void actBookUpdate(TZEKAction& sender);
  void actSaleExecute(TZEKAction& sender);
  void actBookExecute(TZEKAction& sender);
  void cdsSeatBeforePost(TZEKClientDataSet& dataSet);
  void cdsSeatCalcFields(TZEKClientDataSet& dataSet);

private:
  bool TicketsStep(bool booking);
  void SaleOrBook(TZEKAction& sender, bool booking);
  void ShowOrderWindow(bool booking);
  // Builds the order or booking window on the hand-over and runs it modally.
  template <class TWindow>
  void RunOrderWindow(const char* what);
  // The order's seats go back to the server after the window could not be opened.
  void ReleaseOrderSeats(const std::string& why);
  // The seats marked for the order being created.
  std::vector<std::int64_t> SeatsTakenIntoTheOrder();
  // After the creation's answer was lost: releases what the server made of it on these
  // seats and tells the clerk; false when it made nothing (or cannot be asked).
  bool ReleaseUnheardOrders(const std::exception& lost, const std::vector<std::int64_t>& seats);
  void LoadSeats(const std::string& packet, std::uint64_t startTick);
  void ShowPicture(bool shown);
  void Notify(const std::function<void()>& event) const;

  TTicketOfficeShowImpl& FImpl;
  QPointer<TZEKSeatMapCompositeShow> FSeatMap;
  TZEKGlobalInstance<TCDTicketOfficeShow> FGlobal;
};

extern TCDTicketOfficeShow* CDTicketOfficeShow;

}  // namespace zek

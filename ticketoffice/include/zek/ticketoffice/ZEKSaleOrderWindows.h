#pragma once
// The windows the seat window hands a created order to, found by name so that the seat
// window builds without them and can tell when one is missing: the order window registers
// itself as "TUITicketOfficeOrderShow". The seat window creates it, hands over its data
// sets and seat map (TZEKSeatWindowData) and the order's context in the setters' order,
// lets it gather the order and its sale policy, shows it modally and frees it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace zek {

class TZEKClientDataSet;
class TZEKCSnapIn;
class TZEKDialog;

// What the order window reads and changes of the seat window.
struct TZEKSeatWindowData {
  TZEKClientDataSet* Seat = nullptr;       // seat rows; the order's seats are its changes
  TZEKClientDataSet* Price = nullptr;      // PRICELEVEL, PRICE
  TZEKClientDataSet* SaleClass = nullptr;  // classes with nested levels and privileges
  TZEKClientDataSet* Section = nullptr;    // current section: CNAME, TTC_SECTIONGROUPCODE, BACKPIC
  TZEKClientDataSet* Floor = nullptr;      // FLOORNO, NAME, rows nested
  TZEKClientDataSet* Row = nullptr;        // ROWNO, NAME (nested in Floor)
  TZEKClientDataSet* Face = nullptr;       // ticket faces with their elements and sections
  std::function<void()> ClearSelection;    // of the seat map
  std::function<void()> LockSelectedCells;
};

class IZEKSaleOrderWindow {
public:
  virtual ~IZEKSaleOrderWindow() = default;

  virtual TZEKDialog& Dialog() = 0;
  TZEKCSnapIn* SnapIn();

  virtual void SetSeatWindowData(const TZEKSeatWindowData& data) = 0;
  // In the order the seat window calls them.
  virtual void SetProductCode(const std::string& text) = 0;
  virtual void SetSectionCode(const std::string& text) = 0;
  virtual void SetFullProductName(const std::string& text) = 0;
  virtual void SetProductName(const std::string& text) = 0;
  virtual void SetHappenTime(const std::string& text) = 0;
  virtual void SetPlaceName(const std::string& text) = 0;
  virtual void SetCanGift(bool value) = 0;
  virtual void SetCanChangeDiscount(bool value) = 0;
  virtual void SetCanFreeDiscount(bool value) = 0;
  virtual void SetCanTicketPrice(bool value) = 0;
  virtual void SetCanPrintOriginal(bool value) = 0;
  virtual void SetCanGiftPrice(bool value) = 0;
  virtual void SetUserRegType(const std::string& text) = 0;
  virtual void SetMemberMobile(const std::string& text) = 0;
  virtual void SetMemberSysEnabled(const std::string& text) = 0;
  virtual void SetPostMemberPurchaInfo(const std::string& text) = 0;
  virtual void SetPostTicketPrice_Sort(int value) = 0;
  virtual void SetProductOwnerGroup(const std::string& text) = 0;
  virtual void ShowUsedTime(std::int64_t milliseconds) = 0;
  // The order per price level, then the classes offered; before the window is shown.
  virtual void OrderGather() = 0;
  virtual void GetSalePolicy() = 0;
  // Modal; the result of the dialog.
  virtual int ShowModal() = 0;
};

using TZEKSaleOrderWindowFactory = std::function<std::unique_ptr<IZEKSaleOrderWindow>(QWidget* parent)>;

inline constexpr const char* kZEKSaleOrderWindowName = "TUITicketOfficeOrderShow";

// False (and nothing changed) when the name is taken; names compare without ASCII case.
bool RegisterSaleOrderWindow(const std::string& name, TZEKSaleOrderWindowFactory factory);
void UnregisterSaleOrderWindow(const std::string& name);
// Null when no window of that name is registered.
std::unique_ptr<IZEKSaleOrderWindow> CreateSaleOrderWindow(const std::string& name, QWidget* parent);

}  // namespace zek

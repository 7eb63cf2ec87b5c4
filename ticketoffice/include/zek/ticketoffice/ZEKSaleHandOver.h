#pragma once
// One sale as the seat window hands it to the order window or the booking window: the
// product chosen in the search dialog, the section on the map, the order just created and
// how long its creation took. The seat window's data module holds it while the clerk works,
// and the order or booking window's data module holds the copy it was opened with; each
// window reads its module's.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zek {

class TTicketOfficeShowDM;
class TTicketOfficeShowImpl;
class TZEKClientDataSet;

// The keys of the product information list, in the order the list is written.
extern const char* const kProductInfoKeys[21];

struct TZEKSaleHandOver {
  // ---- the product facts (the product information list) ----
  std::string ProductCode;
  std::string FullProductName;
  std::string ProductName;
  std::string HappenTime;
  std::string PlaceName;
  std::string UserRegType;
  std::string MapCode;
  std::string PlaceGroupCode;
  std::string OwnerGroupCode;
  std::string ProductOwnerGroup;
  bool CanGift = false;
  bool CanChangeDiscount = false;
  bool CanFreeDiscount = false;
  bool CanTicketPrice = false;
  bool CanPrintOriginal = false;
  bool CanGiftPrice = false;
  std::string MemberSysEnabled;
  std::string PostMemberPurchaInfo;
  int PostTicketPrice_Sort = 0;
  bool CanSale = false;
  bool CanForeBook = false;

  // ---- the sale ----
  std::string SectionCode;
  std::string OrderCode;
  std::int64_t CreateOrderTime = 0;  // milliseconds

  // The facts as the 21 name=value lines: rights "Y" or "N", the rounding sort in decimals.
  std::vector<std::string> ProductInfoLines() const;
  // Every fact from the line of its name (the first, names without ASCII case); a missing
  // line empties it, a right is true for "Y" only, a rounding sort that is no number is 0.
  void SetFromProductInfo(const std::vector<std::string>& lines);

  bool operator==(const TZEKSaleHandOver&) const = default;
};

// What the order and booking windows read and change of the seat window while they are open:
// its logic object (with the module shared for this sale), its data sets and seat map.
struct TZEKSeatWindowData {
  TTicketOfficeShowImpl* Impl = nullptr;
  TZEKClientDataSet* Seat = nullptr;       // seat rows; the order's seats are its changes
  TZEKClientDataSet* Price = nullptr;      // PRICELEVEL, PRICE
  TZEKClientDataSet* SaleClass = nullptr;  // classes with nested levels and privileges
  TZEKClientDataSet* Section = nullptr;    // current section: CNAME
  TZEKClientDataSet* Floor = nullptr;      // FLOORNO, NAME (nested in the section)
  TZEKClientDataSet* Row = nullptr;        // ROWNO, NAME (nested in the floor)
  TZEKClientDataSet* Face = nullptr;       // ticket faces
  std::function<void()> ClearSelection;    // of the seat map
  std::function<void()> LockSelectedCells;
  // Where a sale's tickets went, kept by the seat window after the order window closes.
  std::function<void(const std::string&)> ShowOutput;
};

// The logic object handed over and the sale's shared module it holds; raise when missing.
TTicketOfficeShowImpl& ZEKImplOf(const TZEKSeatWindowData& seatWindow);
TTicketOfficeShowDM& ZEKSharedOf(const TZEKSeatWindowData& seatWindow);

// The value of the first name=value line of that name (empty when none).
std::string ZEKProductInfoValue(const std::vector<std::string>& lines, const std::string& name);
// Rewrites the first line of that name, or adds one.
void ZEKSetProductInfoValue(std::vector<std::string>& lines, const std::string& name, const std::string& value);

}  // namespace zek

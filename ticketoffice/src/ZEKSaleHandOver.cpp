/*
 * Carries the chosen product and its rights between windows, either as fields or as a list of
 * "Name=Value" lines. ProductInfoLines writes the fields out and SetFromProductInfo reads them
 * back, both under the same names; the two value functions read or change a single line. Rights
 * travel as "Y" or "N" and the rounding choice as a decimal number. The seat window's logic object
 * is reached through ZEKImplOf, and the shared data module through that object.
 */
#include "zek/ticketoffice/ZEKSaleHandOver.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "zek/foundation/qxText.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

namespace zek {

// The order is binding: ProductInfoLines pairs these names by position with its own array of
// values, so a new key needs its value in the same place there and a matching read in
// SetFromProductInfo.
const char* const kProductInfoKeys[21] = {
    "ProductCode",      "FullProductName",   "ProductName",         "HappenTime",     "PlaceName",
    "UserRegType",      "MapCode",           "PlaceGroupCode",      "OwnerGroupCode", "ProductOwnerGroup",
    "CanGift",          "CanChangeDiscount", "CanFreeDiscount",     "CanTicketPrice", "CanPrintOriginal",
    "CanGiftPrice",     "MemberSysEnabled",  "PostMemberPurchaInfo", "PostTicketPrice_Sort", "CanSale",
    "CanForeBook"};

namespace {

const char* YN(bool value) { return value ? "Y" : "N"; }

// The line's position in the list, or -1.
int LineOf(const std::vector<std::string>& lines, const std::string& name) {
  // A line without '=' is passed over, and with duplicate names the first line wins, for reading
  // and for setting alike.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t eq = lines[i].find('=');
    if (eq != std::string::npos && SameTextAscii(std::string_view(lines[i]).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

TTicketOfficeShowImpl& ZEKImplOf(const TZEKSeatWindowData& seatWindow) {
  // A missing logic object is a mistake in the calling order, so it ends in an exception here
  // instead of a null reference further on.
  if (seatWindow.Impl == nullptr) throw std::logic_error("the seat window's logic object was not handed over");
  return *seatWindow.Impl;
}

TTicketOfficeShowDM& ZEKSharedOf(const TZEKSeatWindowData& seatWindow) { return ZEKImplOf(seatWindow).SharedModule(); }

std::string ZEKProductInfoValue(const std::vector<std::string>& lines, const std::string& name) {
  const int i = LineOf(lines, name);
  if (i < 0) return {};
  const std::string& line = lines[static_cast<std::size_t>(i)];
  // The value starts after the first '=', so a line "A=b=c" gives "b=c" for A. A missing name and
  // an empty value both read as empty text.
  return line.substr(line.find('=') + 1);
}

void ZEKSetProductInfoValue(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
  const int i = LineOf(lines, name);
  if (i < 0) {
    lines.push_back(name + "=" + value);
    return;
  }
  std::string& line = lines[static_cast<std::size_t>(i)];
  // The name stays as the line spells it, and the line keeps its position in the list.
  line = line.substr(0, line.find('=') + 1) + value;
}

std::vector<std::string> TZEKSaleHandOver::ProductInfoLines() const {
  const std::string values[21] = {ProductCode,
                                  FullProductName,
                                  ProductName,
                                  HappenTime,
                                  PlaceName,
                                  UserRegType,
                                  MapCode,
                                  PlaceGroupCode,
                                  OwnerGroupCode,
                                  ProductOwnerGroup,
                                  YN(CanGift),
                                  YN(CanChangeDiscount),
                                  YN(CanFreeDiscount),
                                  YN(CanTicketPrice),
                                  YN(CanPrintOriginal),
                                  YN(CanGiftPrice),
                                  MemberSysEnabled,
                                  PostMemberPurchaInfo,
                                  std::to_string(PostTicketPrice_Sort),
                                  YN(CanSale),
                                  YN(CanForeBook)};
  std::vector<std::string> lines;
  lines.reserve(21);
  for (int i = 0; i < 21; ++i) lines.push_back(std::string(kProductInfoKeys[i]) + "=" + values[i]);
  return lines;
}

void TZEKSaleHandOver::SetFromProductInfo(const std::vector<std::string>& lines) {
  const auto text = [&lines](const char* name) { return ZEKProductInfoValue(lines, name); };
  // Only an exact "Y" grants a right; a missing line, an empty value or "y" reads as false.
  const auto yes = [&lines](const char* name) { return ZEKProductInfoValue(lines, name) == "Y"; };
  ProductCode = text("ProductCode");
  FullProductName = text("FullProductName");
  ProductName = text("ProductName");
  HappenTime = text("HappenTime");
  PlaceName = text("PlaceName");
  UserRegType = text("UserRegType");
  MapCode = text("MapCode");
  PlaceGroupCode = text("PlaceGroupCode");
  OwnerGroupCode = text("OwnerGroupCode");
  ProductOwnerGroup = text("ProductOwnerGroup");
  CanGift = yes("CanGift");
  CanChangeDiscount = yes("CanChangeDiscount");
  CanFreeDiscount = yes("CanFreeDiscount");
  CanTicketPrice = yes("CanTicketPrice");
  CanPrintOriginal = yes("CanPrintOriginal");
  CanGiftPrice = yes("CanGiftPrice");
  MemberSysEnabled = text("MemberSysEnabled");
  PostMemberPurchaInfo = text("PostMemberPurchaInfo");
  // The search dialog writes a number; anything else reads as the default rounding.
  const std::string sort = text("PostTicketPrice_Sort");
  int value = 0;
  const auto [at, ec] = std::from_chars(sort.data(), sort.data() + sort.size(), value);
  // The whole text has to be consumed: "2" gives 2, while "2x", " 2", an empty text and a number
  // too large for int all give 0.
  PostTicketPrice_Sort = ec == std::errc() && at == sort.data() + sort.size() ? value : 0;
  CanSale = yes("CanSale");
  CanForeBook = yes("CanForeBook");
}

}  // namespace zek

// The sale the seat window hands over, to and from the product information list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zek/ticketoffice/ZEKSaleHandOver.h"

namespace zek {
namespace {

// CanChangeDiscount, CanTicketPrice, CanGiftPrice and CanForeBook are left at their defaults, so
// the list shows both "Y" and "N". Section, order and time are unset, because the list does not
// carry them.
TZEKSaleHandOver Thunderstorm() {
  TZEKSaleHandOver sale;
  sale.ProductCode = "00000001";
  sale.FullProductName = "话剧《雷雨》 2024-05-17 19:30";
  sale.ProductName = "话剧《雷雨》";
  sale.HappenTime = "2024-05-17 19:30";
  sale.PlaceName = "星光大剧院";
  sale.UserRegType = "S";
  sale.MapCode = "M1";
  sale.PlaceGroupCode = "00002";
  sale.OwnerGroupCode = "00001";
  sale.ProductOwnerGroup = "00001";
  sale.CanGift = true;
  sale.CanFreeDiscount = true;
  sale.CanPrintOriginal = true;
  sale.MemberSysEnabled = "Y";
  sale.PostMemberPurchaInfo = "N";
  sale.PostTicketPrice_Sort = 2;
  sale.CanSale = true;
  return sale;
}

TEST(SaleHandOver, TheProductFactsMakeTheTwentyOneLinesInTheirOrderAndComeBack) {
  const TZEKSaleHandOver sale = Thunderstorm();
  const std::vector<std::string> lines = sale.ProductInfoLines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ProductCode=00000001", "FullProductName=话剧《雷雨》 2024-05-17 19:30",
                       "ProductName=话剧《雷雨》", "HappenTime=2024-05-17 19:30", "PlaceName=星光大剧院",
                       "UserRegType=S", "MapCode=M1", "PlaceGroupCode=00002", "OwnerGroupCode=00001",
                       "ProductOwnerGroup=00001", "CanGift=Y", "CanChangeDiscount=N", "CanFreeDiscount=Y",
                       "CanTicketPrice=N", "CanPrintOriginal=Y", "CanGiftPrice=N", "MemberSysEnabled=Y",
                       "PostMemberPurchaInfo=N", "PostTicketPrice_Sort=2", "CanSale=Y", "CanForeBook=N"}));

  // The sale's own part (section, order, time) is not in the list and stays as it was.
  TZEKSaleHandOver back;
  // These differ from a fresh sale's values, so a SetFromProductInfo that reset the whole record
  // would fail the comparison below.
  back.SectionCode = "01";
  back.OrderCode = "00000042";
  back.CreateOrderTime = 235;
  back.SetFromProductInfo(lines);
  // The expected sale is the source plus the three fields set by hand, which checks the list's
  // facts and the untouched fields in one comparison.
  TZEKSaleHandOver expected = sale;
  expected.SectionCode = "01";
  expected.OrderCode = "00000042";
  expected.CreateOrderTime = 235;
  EXPECT_EQ(back, expected);
}

TEST(SaleHandOver, LinesAreReadByNameAsTheListHoldsThem) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string productCode;
    bool canSale;
    int sort;
  } cases[] = {
      {"names without case, the first line wins", {"productcode=P1", "PRODUCTCODE=P2", "cansale=Y"}, "P1", true, 0},
      {"a right is \"Y\" only", {"ProductCode=P1", "CanSale=y", "PostTicketPrice_Sort=1"}, "P1", false, 1},
      {"a rounding sort that is no number", {"PostTicketPrice_Sort=1x", "CanSale=Yes"}, "", false, 0},
      {"a value holding '='", {"ProductCode=A=B"}, "A=B", false, 0},
      {"nothing", {}, "", false, 0},
  };
  for (const auto& c : cases) {
    // Starting from a filled sale makes a missing line visible: no case names PlaceName or
    // CanGift, so both must lose the values set here. For the same reason the empty list must give
    // sort 0, not the 2 from before.
    TZEKSaleHandOver sale = Thunderstorm();
    sale.SetFromProductInfo(c.lines);
    EXPECT_EQ(sale.ProductCode, c.productCode) << c.what;
    EXPECT_EQ(sale.CanSale, c.canSale) << c.what;
    // "1x" gives 0 and not 1: a number with trailing text is refused as a whole.
    EXPECT_EQ(sale.PostTicketPrice_Sort, c.sort) << c.what;
    // A fact without its line is emptied, not kept from before.
    EXPECT_EQ(sale.PlaceName, "") << c.what;
    EXPECT_FALSE(sale.CanGift) << c.what;
  }
}

TEST(SaleHandOver, ALineIsRewrittenInPlaceOrAdded) {
  std::vector<std::string> lines = Thunderstorm().ProductInfoLines();
  // The name is found without regard to case, but the line keeps its own spelling, "ProductCode".
  // A case-sensitive search would have added a 22nd line.
  ZEKSetProductInfoValue(lines, "productcode", "00000002");
  EXPECT_EQ(lines.front(), "ProductCode=00000002");
  EXPECT_EQ(lines.size(), 21u);
  ZEKSetProductInfoValue(lines, "Extra", "1");
  EXPECT_EQ(lines.back(), "Extra=1");
  EXPECT_EQ(ZEKProductInfoValue(lines, "EXTRA"), "1");
  // A name that is not in the list reads as empty text, the same as a line without a value.
  EXPECT_EQ(ZEKProductInfoValue(lines, "Missing"), "");
}

}  // namespace
}  // namespace zek

/*
 * Holds a set of yes/no rights for a product and finds the flag that belongs to an action code.
 */
#include "zek/domain/product/ZEKProductRights.h"

namespace zek {

TZEKProductRights TZEKProductRights::All() {
  TZEKProductRights r;
  r.CanSale = r.CanForeBook = r.CanGift = r.CanChangeDiscount = true;
  r.CanFreeDiscount = r.CanTicketPrice = r.CanPrintOriginal = r.CanGiftPrice = true;
  return r;
}

// Only the first character counts, and case matters: "8x" gives CanGift, "c" gives null. The
// pointer leads into this object, so it must not outlive it.
bool* TZEKProductRights::Right(std::string_view actionCode) {
  if (actionCode.empty()) return nullptr;
  switch (actionCode.front()) {
    case '1': return &CanSale;
    case '2': return &CanForeBook;
    case '8': return &CanGift;
    case 'C': return &CanChangeDiscount;
    case 'G': return &CanFreeDiscount;
    case 'H': return &CanTicketPrice;
    case 'J': return &CanPrintOriginal;
    case 'K': return &CanGiftPrice;
    default: return nullptr;
  }
}

}  // namespace zek

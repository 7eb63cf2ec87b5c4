#pragma once
// A clerk's rights on a product, as the product search dialogs work them out from its
// privilege rows: one flag per right, named by the first character of an action code.
#include <string_view>

namespace zek {

struct TZEKProductRights {
  bool CanSale = false;            // "1"
  bool CanForeBook = false;        // "2"
  bool CanGift = false;            // "8"
  bool CanChangeDiscount = false;  // "C"
  bool CanFreeDiscount = false;    // "G"
  bool CanTicketPrice = false;     // "H"
  bool CanPrintOriginal = false;   // "J"
  bool CanGiftPrice = false;       // "K"

  static TZEKProductRights All();
  // The right an action code names; nullptr for a code the search dialogs do not evaluate.
  bool* Right(std::string_view actionCode);
  bool operator==(const TZEKProductRights&) const = default;
};

}  // namespace zek

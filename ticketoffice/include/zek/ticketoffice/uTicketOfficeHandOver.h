#pragma once
// What the seat window hands to the order window and the booking window. Both register
// themselves with the shell's window registry under the names below; the seat window
// creates them by name, hands the sale over through this interface and shows them modally.
#include <string>

namespace zek {

inline constexpr const char* kTicketOfficeOrderWindow = "UITicketOfficeOrderShow";
inline constexpr const char* kTicketOfficeBookWindow = "UITicketOfficeBookShow";

class ITicketOfficeHandOver {
public:
  virtual ~ITicketOfficeHandOver() = default;

  virtual void SetProductCode(const std::string& value) = 0;
  virtual void SetSectionCode(const std::string& value) = 0;
  virtual void SetFullProductName(const std::string& value) = 0;
  virtual void SetProductName(const std::string& value) = 0;
  virtual void SetHappenTime(const std::string& value) = 0;
  virtual void SetPlaceName(const std::string& value) = 0;
  virtual void SetCanChangeDiscount(bool value) = 0;
  virtual void SetCanFreeDiscount(bool value) = 0;
  virtual void SetCanTicketPrice(bool value) = 0;
  virtual void SetCanPrintOriginal(bool value) = 0;
  virtual void SetMemberSysEnabled(const std::string& value) = 0;
  virtual void SetPostTicketPrice_Sort(int value) = 0;
  // Only the order window is given these.
  virtual void SetCanGift(bool) {}
  virtual void SetCanGiftPrice(bool) {}
  virtual void SetUserRegType(const std::string&) {}
  virtual void SetMemberMobile(const std::string&) {}
  virtual void SetPostMemberPurchaInfo(const std::string&) {}
  virtual void SetProductOwnerGroup(const std::string&) {}
  virtual void ShowUsedTime(long long) {}

  // The window's data module builds the order and loads the sale policy.
  virtual void OrderGather() = 0;
  virtual void GetSalePolicy() = 0;
  // Shows the window modally; returns when it is closed.
  virtual void ShowModalWindow() = 0;
};

}  // namespace zek

/*
 * Throws from each of the six TTicketOfficeShowImpl methods defined here: every body passes its
 * own method name to one shared helper. A caller gets a std::logic_error and no return value, and
 * the data sets and output parameters it passed in are left untouched.
 */
#include <stdexcept>

#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

namespace zek {

namespace {
// The [[noreturn]] mark lets the bool methods below end without a return statement; control must
// not come back from here. A call from PolicyCalculate gives the text
// "TTicketOfficeShowImpl::PolicyCalculate is not built yet".
[[noreturn]] void NotBuilt(const char* operation) {
  throw std::logic_error(std::string("TTicketOfficeShowImpl::") + operation + " is not built yet");
}
}  // namespace

bool TTicketOfficeShowImpl::PolicyCalculate(TZEKClientDataSet&, TZEKClientDataSet&, TZEKClientDataSet&,
                                            TZEKClientDataSet&, const std::string&, const std::string&, int,
                                            std::string&, std::string&, std::string&, bool&) {
  NotBuilt("PolicyCalculate");
}

bool TTicketOfficeShowImpl::TotalPriceCal(TZEKClientDataSet&, TZEKClientDataSet&, TZEKClientDataSet&,
                                          const std::string&, int) {
  NotBuilt("TotalPriceCal");
}

bool TTicketOfficeShowImpl::GiftNumCal(TZEKClientDataSet&, TZEKClientDataSet&, TZEKClientDataSet&,
                                       TZEKClientDataSet&, const std::string&) {
  NotBuilt("GiftNumCal");
}

bool TTicketOfficeShowImpl::DiscountCal(TZEKClientDataSet&, TZEKClientDataSet&, TZEKClientDataSet&,
                                        TZEKClientDataSet&, const std::string&, int) {
  NotBuilt("DiscountCal");
}

void TTicketOfficeShowImpl::SaleClassPrivilegeApply(const std::string&, const std::string&, const std::string&,
                                                    bool&, bool&) {
  NotBuilt("SaleClassPrivilegeApply");
}

void TTicketOfficeShowImpl::SetSaleClassOfListShow(bool, const std::string&, std::string&) {
  NotBuilt("SetSaleClassOfListShow");
}

}  // namespace zek

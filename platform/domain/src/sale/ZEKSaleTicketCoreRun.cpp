/*
 * Lends a ticket core a set of print settings for the life of one object: the constructor saves
 * the current ones and applies the new, and the destructor puts the saved ones back. The core must
 * outlive the object, and nested objects on one core must end in reverse order.
 */
#include "zek/domain/sale/ZEKSaleTicketCoreRun.h"

#include <utility>

namespace zek {

namespace {

void Apply(ISaleTicketCoreIntf& core, TSaleTicketCoreRunSettings settings) {
  core.SetCoreOption(settings.StopAtFirstFailure);
  core.SetOnBeforePrintTickets(std::move(settings.OnBeforePrintTickets));
  core.SetOnBeforePrintATicket(std::move(settings.OnBeforePrintATicket));
  core.SetOnAfterPrintTickets(std::move(settings.OnAfterPrintTickets));
  core.SetOnAfterPrintATicket(std::move(settings.OnAfterPrintATicket));
}

}  // namespace

TZEKSaleTicketCoreRun::TZEKSaleTicketCoreRun(TSaleTicketCoreRunSettings settings)
    : TZEKSaleTicketCoreRun(*_SaleTicketCoreIntf(), std::move(settings)) {}

TZEKSaleTicketCoreRun::TZEKSaleTicketCoreRun(ISaleTicketCoreIntf& core, TSaleTicketCoreRunSettings settings)
    : FCore(core), FBefore(core.GetRunSettings()) {
  Apply(FCore, std::move(settings));
}

TZEKSaleTicketCoreRun::~TZEKSaleTicketCoreRun() { Apply(FCore, std::move(FBefore)); }

}  // namespace zek

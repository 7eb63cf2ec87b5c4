#pragma once
// The one way to give the process-wide sale-ticket core its option and print handlers: for
// one print run, in a scope that puts back what the core had before, whether the run ends
// well or throws. A window's handlers therefore never outlive the run that needed them.
//
//   TSaleTicketCoreRunSettings settings;  // option true, no handlers
//   settings.OnAfterPrintATicket = ...;
//   TZEKSaleTicketCoreRun run(std::move(settings));
//   core->PrintOrderTickets(...);
#include "zek/domain/sale/ZEKSaleTicketCore.h"

namespace zek {

class TZEKSaleTicketCoreRun {
public:
  // On the process's core (_SaleTicketCoreIntf()).
  explicit TZEKSaleTicketCoreRun(TSaleTicketCoreRunSettings settings);
  TZEKSaleTicketCoreRun(ISaleTicketCoreIntf& core, TSaleTicketCoreRunSettings settings);
  ~TZEKSaleTicketCoreRun();
  TZEKSaleTicketCoreRun(const TZEKSaleTicketCoreRun&) = delete;
  TZEKSaleTicketCoreRun& operator=(const TZEKSaleTicketCoreRun&) = delete;

private:
  ISaleTicketCoreIntf& FCore;
  TSaleTicketCoreRunSettings FBefore;
};

}  // namespace zek

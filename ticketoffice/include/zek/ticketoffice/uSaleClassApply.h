#pragma once
// Which sale classes may be used for the seats selected in the seat map, and why not.
// The ticket-office logic object keeps one of these: the order and booking windows read
// SaleClassCodeStr back as name=value lines (class code = applicability code).
//
// A class is tested price level by price level (FPriceLevel order, levels with seats only);
// the first failing level decides its code. A member class (a level also granted to a
// member type) is offered only when every level with seats passes.
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

namespace zek {


class TSaleClassApplicability {
public:
  // The text of the last result: one "SALECLASSCODE=code" line per usable class, each ended
  // by CR LF.
  std::string SaleClassCodeStr;
  std::vector<std::string> ApplicableSaleClasses;

  // seatCounts: twelve "L=n" lines. Tests every class of saleClasses (levels and privileges
  // are its nested sets) at the workstation clock's time; true when one may be used,
  // otherwise the prompt "没有合适的销售政策出票！" is shown.
  bool SaleClassApply(const std::string& context, const std::string& seatCounts, TZEKClientDataSet& saleClasses,
                      TZEKClientDataSet& levels, TZEKClientDataSet& privileges);

  // The code of the current class.
  static int SaleClassTest(const TZEKContext& context, const std::vector<std::pair<std::string, std::string>>& counts,
                           double now, TZEKClientDataSet& saleClasses, TZEKClientDataSet& levels,
                           TZEKClientDataSet& privileges);
};

}  // namespace zek

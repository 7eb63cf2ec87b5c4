#pragma once
// The condition row of the product search dialogs (FROMDATE, TODATE, PLACECODE,
// PRODUCTCLASSCODE, TRADESHOW, CITYCODE) and the venue list that follows its city.
#include <string>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {

// After a change of the condition's CITYCODE: the venue condition is emptied and the venue
// list filtered to that city's venues; no city removes the filter. cityFilter is what the
// venue list's record filter compares CITYCODE with.
void ZEKFollowConditionCity(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter);

}  // namespace zek

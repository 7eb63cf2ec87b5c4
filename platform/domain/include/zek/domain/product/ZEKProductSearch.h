#pragma once
// The condition row of the product search dialogs (FROMDATE, TODATE, PLACECODE,
// PRODUCTCLASSCODE, TRADESHOW, CITYCODE) and the venue list that follows its city.
#include <string>

#include "zek/data/ZEKClientDataSet.h"

class QGridLayout;
class QWidget;

namespace zek {

// After a change of the condition's CITYCODE: the venue condition is emptied and the venue
// list filtered to that city's venues; no city removes the filter. cityFilter is what the
// venue list's record filter compares CITYCODE with.
void ZEKFollowConditionCity(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter);

// The condition panel's grid: 上演时间 from ～ to, 分  类 and the search button on the first
// row, 所属城市, 所属剧场 and the reset button on the second; rows below are the caller's.
QGridLayout* ZEKNewSearchConditionGrid(QWidget* owner, QWidget* fromDate, QWidget* toDate, QWidget* productClass,
                                       QWidget* city, QWidget* place, QWidget* search, QWidget* reset);

}  // namespace zek

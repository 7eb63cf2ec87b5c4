#pragma once
// What the product search dialogs share: the condition row (FROMDATE, TODATE, PLACECODE,
// PRODUCTCLASSCODE, TRADESHOW, CITYCODE), the venue, product-class and city lists it
// chooses from, the venue list that follows its city, the least time between two searches,
// and the product list's common fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "zek/data/ZEKClientDataSet.h"

class QGridLayout;
class QWidget;

namespace zek {

class TZEKContext;

// The condition row's fields; the set is opened with one empty row.
void ZEKCreateSearchCondition(TZEKClientDataSet& condition);

// FROMDATE today, TODATE today + 30 × salePeriod days, nothing else chosen; the venue list
// unfiltered.
void ZEKResetSearchCondition(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter,
                             int salePeriod);

// After a change of the condition's CITYCODE: the venue condition is emptied and the venue
// list filtered to that city's venues; no city removes the filter. cityFilter is what the
// venue list's record filter compares CITYCODE with.
void ZEKFollowConditionCity(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter);

// The fields of the venue list (by name, its filter keeping the venues of cityFilter, which
// must outlive it), the product-class list (by name) and the city list.
void ZEKDefineSearchLists(TZEKClientDataSet& places, TZEKClientDataSet& productClasses, TZEKClientDataSet& cities,
                          const std::string& cityFilter);

// The venue, product-class and city lists of the login's node, each loaded only when it is
// not open.
void ZEKLoadSearchLists(const TZEKContext& login, TZEKClientDataSet& places, TZEKClientDataSet& productClasses,
                        TZEKClientDataSet& cities);

// The product list's fields the sale windows' searches have in common, in the list's order:
// PRODUCTCODE, PLACECODE, PLACENAME (looked up in places), HAPPENTIME, WEEK (calculated by
// ZEKCalcProductWeek), CNAME, ENAME, PRODUCTCLASSNAME (looked up in productClasses),
// ISREGIE, PLACEGROUP, CREATEGROUP, PRODUCTCLASSCODE; hidden after them CHINESEURL,
// ENGLISHURL and the read-only PRODUCTINTRO. The caller adds its own fields after these.
void ZEKAddSearchProductFields(TZEKClientDataSet& products, TZEKClientDataSet& places,
                               TZEKClientDataSet& productClasses);
// WEEK of the product row: the week day of HAPPENTIME, empty without one.
void ZEKCalcProductWeek(TZEKClientDataSet& products);

// The least number of seconds between two searches of a dialog. The first search is always
// due.
class TZEKSearchInterval {
public:
  // Whether a search may run at tick `now` (ms); when it may, it counts as the last search.
  bool Due(std::uint64_t now, int seconds);
  // The tick of the last search; 0 before the first.
  std::uint64_t LastTick() const { return FLastTick; }

private:
  std::uint64_t FLastTick = 0;
  bool FSearched = false;
};

// The text of a number setting; the default when it is empty or no whole number.
int ZEKSettingInteger(std::string_view text, int defaultValue);

// One text of a settings file of the program folder; the default when the file, the key or
// its value is missing.
std::string ZEKReadSetting(const std::string& fileName, const std::string& section, const std::string& key,
                           const std::string& defaultValue);

// The condition panel's grid: 上演时间 from ～ to, 分  类 and the search button on the first
// row, 所属城市, 所属剧场 and the reset button on the second; rows below are the caller's.
QGridLayout* ZEKNewSearchConditionGrid(QWidget* owner, QWidget* fromDate, QWidget* toDate, QWidget* productClass,
                                       QWidget* city, QWidget* place, QWidget* search, QWidget* reset);

}  // namespace zek

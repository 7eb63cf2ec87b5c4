/*
 * Supplies the shared parts of a product search: a one-row condition dataset, the place, class and
 * city lists, the result fields, the grid of the condition form, and helpers for settings and
 * timing. The lists are defined first and then loaded, and the product fields look names up in
 * them. The city filter is one string owned by the caller: the filter on the places reads it by
 * reference, while the reset and follow-city functions change it and switch the filtering.
 */
#include "zek/domain/product/ZEKProductSearch.h"

#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>

#include <charconv>

#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

using T = TZEKFieldType;

}  // namespace

// Leaves the dataset with one posted, blank row. The reset and follow-city functions edit that row
// in place and add no other.
void ZEKCreateSearchCondition(TZEKClientDataSet& condition) {
  condition.AddField(TZEKFieldDef("FROMDATE", T::DateTime));
  condition.AddField(TZEKFieldDef("TODATE", T::DateTime));
  condition.AddField(TZEKFieldDef("PLACECODE", T::String, 16));
  condition.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 16));
  condition.AddField(TZEKFieldDef("TRADESHOW", T::String, 1).Label("内部售票"));
  condition.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  condition.CreateDataSet();
  condition.Append();
  condition.Post();
}

// Puts the condition back to its defaults: from midnight today to midnight at the end of the sale
// period, with the other conditions null and all places listed. A row already being edited is not
// put into edit again; its changes are overwritten and posted.
void ZEKResetSearchCondition(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter,
                             int salePeriod) {
  const QDate today = ZEKToday();
  if (condition.State() == TZEKDataSetState::Browse) condition.Edit();
  condition.FieldByName("FROMDATE").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(today, QTime(0, 0))));
  // Widened before multiplying, so a large period cannot overflow int. A period of 2 gives 60
  // days; 0 makes both dates today.
  const qint64 days = 30 * static_cast<qint64>(salePeriod);
  condition.FieldByName("TODATE").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(today.addDays(days), QTime(0, 0))));
  for (const char* field : {"PLACECODE", "PRODUCTCLASSCODE", "TRADESHOW", "CITYCODE"}) condition.FieldByName(field).Clear();
  condition.Post();
  // Both steps are needed: with the text empty but the filter still on, only places without a city
  // code would be listed.
  cityFilter.clear();
  places.SetFiltered(false);
}

// Narrows the place list to the city in the condition row. Without a city the whole list returns
// and the chosen place can stay; with one, the place is cleared because it may lie in another
// city. The row is then left in edit state, not posted.
void ZEKFollowConditionCity(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter) {
  const std::string city = ZEKTrim(condition.FieldByName("CITYCODE").AsString());
  if (city.empty()) {
    cityFilter.clear();
    places.SetFiltered(false);
    return;
  }
  if (condition.State() == TZEKDataSetState::Browse) condition.Edit();
  condition.FieldByName("PLACECODE").Clear();
  // Must be set before the filter goes on, since the filter compares each place with this very
  // string.
  cityFilter = city;
  places.SetFiltered(false);  // a filter already on is applied anew
  places.SetFiltered(true);
}

void ZEKDefineSearchLists(TZEKClientDataSet& places, TZEKClientDataSet& productClasses, TZEKClientDataSet& cities,
                          const std::string& cityFilter) {
  places.AddField(TZEKFieldDef("PLACECODE", T::String, 8));
  places.AddField(TZEKFieldDef("CNAME", T::String, 64));
  places.AddField(TZEKFieldDef("ENAME", T::String, 64));
  places.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  places.SetIndexFieldNames("CNAME");
  // Captured by reference, so later changes of the string reach the filter. It must outlive the
  // handler and be the same string that the reset and follow-city functions receive. The place's
  // code is trimmed because the filter text is trimmed as well.
  places.OnFilterRecord = [&cityFilter](TZEKClientDataSet& ds) {
    return ZEKTrim(ds.FieldByName("CITYCODE").AsString()) == cityFilter;
  };
  productClasses.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 8));
  productClasses.AddField(TZEKFieldDef("CNAME", T::String, 64));
  productClasses.AddField(TZEKFieldDef("ENAME", T::String, 64));
  productClasses.SetIndexFieldNames("CNAME");
  cities.AddField(TZEKFieldDef("NODECODE", T::String, 2));
  cities.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  cities.AddField(TZEKFieldDef("CNAME", T::String, 64));
}

// A list that is already active is left alone, so repeated calls do not fetch it again, and a call
// after a failure fetches only what is still closed. To refresh a list, close it first. The cities
// are limited to the login's own node.
void ZEKLoadSearchLists(const TZEKContext& login, TZEKClientDataSet& places, TZEKClientDataSet& productClasses,
                        TZEKClientDataSet& cities) {
  const std::string context = login.AsString();
  if (!productClasses.Active()) productClasses.SetData(TCASaleSearchShow().GetProductClassBrief(context));
  if (!places.Active()) places.SetData(TCASaleSearchShow().GetValidPlaceBrief(context, true));
  if (!cities.Active())
    cities.SetData(TCADBPipe().GetData(context, "SELECT NodeCode, CityCode, CName FROM ZEK_PLACE_CITY WHERE NodeCode = " +
                                                    QuotedStr(login.LoginNodeCode())));
}

// PLACENAME and PRODUCTCLASSNAME hold no data of their own: they are looked up by code in the two
// lists, which are passed on by address and so must outlive products. WEEK is calculated and gets
// its text from ZEKCalcProductWeek.
void ZEKAddSearchProductFields(TZEKClientDataSet& products, TZEKClientDataSet& places,
                               TZEKClientDataSet& productClasses) {
  products.AddField(TZEKFieldDef("PRODUCTCODE", T::FixedChar, 8, true).Hidden());
  products.AddField(TZEKFieldDef("PLACECODE", T::FixedChar, 5).Hidden());
  products.AddField(
      TZEKFieldDef("PLACENAME", T::String, 64).Lookup(&places, "PLACECODE", "PLACECODE", "CNAME").Label("剧场名称"));
  products.AddField(TZEKFieldDef("HAPPENTIME", T::DateTime).Label("上演时间"));
  products.AddField(TZEKFieldDef("WEEK", T::String, 6).Calculated().Label("星期"));
  products.AddField(TZEKFieldDef("CNAME", T::String, 64).Label("名称(中文)"));
  products.AddField(TZEKFieldDef("ENAME", T::String, 64).Hidden());
  products.AddField(TZEKFieldDef("PRODUCTCLASSNAME", T::String, 64)
                        .Lookup(&productClasses, "PRODUCTCLASSCODE", "PRODUCTCLASSCODE", "CNAME")
                        .Label("演出类别"));
  products.AddField(TZEKFieldDef("ISREGIE", T::FixedChar, 1).Hidden());
  products.AddField(TZEKFieldDef("PLACEGROUP", T::FixedChar, 5).Hidden());
  products.AddField(TZEKFieldDef("CREATEGROUP", T::FixedChar, 5).Hidden());
  products.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 8).Hidden());
  products.AddField(TZEKFieldDef("CHINESEURL", T::String, 256).Hidden());
  products.AddField(TZEKFieldDef("ENGLISHURL", T::String, 256).Hidden());
  products.AddField(TZEKFieldDef("PRODUCTINTRO", T::String, 1024).MakeReadOnly().Hidden());
}

// Works on the current row. A null time gives empty text; converting it would show the weekday of
// some meaningless date.
void ZEKCalcProductWeek(TZEKClientDataSet& products) {
  const TZEKField happen = products.FieldByName("HAPPENTIME");
  products.FieldByName("WEEK").SetAsString(
      happen.IsNull() ? std::string() : ZEKWeekText(ZEKDoubleToDateTime(happen.AsDateTime()).date()));
}

// Tells whether the next search may run and, if so, restarts the interval. Ticks are milliseconds:
// with 5 seconds and a last search at 10000, 14999 is refused and 15000 passes. A refused call
// leaves the tick alone, so asking often does not lengthen the wait. The first call passes, as
// does any call with zero or negative seconds. A tick below the last one wraps to a huge
// difference and passes too.
bool TZEKSearchInterval::Due(std::uint64_t now, int seconds) {
  if (FSearched && seconds > 0 && now - FLastTick < static_cast<std::uint64_t>(seconds) * 1000u) return false;
  FSearched = true;
  FLastTick = now;
  return true;
}

// The whole trimmed text must be a number that fits an int, otherwise the default is returned: "
// 30 " gives 30, while "30s", blank text and "99999999999" give the default.
int ZEKSettingInteger(std::string_view text, int defaultValue) {
  const std::string trimmed = ZEKTrim(text);
  std::string_view digits = trimmed;
  // from_chars does not accept a leading plus, so it is removed first and "+5" reads as 5.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return defaultValue;
  return value;
}

// Read with an empty fallback, so a missing key and a key set to nothing both give defaultValue.
std::string ZEKReadSetting(const std::string& fileName, const std::string& section, const std::string& key,
                           const std::string& defaultValue) {
  const std::string value = TZEKIniFile(ProgramPath(fileName)).ReadString(section, key, "");
  return value.empty() ? defaultValue : value;
}

// Labels sit in columns 0 and 2, editors in 1 and 3, buttons in 4; only the editor columns take up
// extra width. The grid comes back without a parent, so the caller must add it to a layout or
// widget, which then owns it.
QGridLayout* ZEKNewSearchConditionGrid(QWidget* owner, QWidget* fromDate, QWidget* toDate, QWidget* productClass,
                                       QWidget* city, QWidget* place, QWidget* search, QWidget* reset) {
  auto* condition = new QGridLayout;
  condition->addWidget(new QLabel(ZEKQString("上演时间"), owner), 0, 0);
  auto* dates = new QHBoxLayout;
  dates->addWidget(fromDate);
  dates->addWidget(new QLabel(ZEKQString("～"), owner));
  dates->addWidget(toDate);
  condition->addLayout(dates, 0, 1);
  condition->addWidget(new QLabel(ZEKQString("分  类"), owner), 0, 2);
  condition->addWidget(productClass, 0, 3);
  condition->addWidget(search, 0, 4);
  condition->addWidget(new QLabel(ZEKQString("所属城市"), owner), 1, 0);
  condition->addWidget(city, 1, 1);
  condition->addWidget(new QLabel(ZEKQString("所属剧场"), owner), 1, 2);
  condition->addWidget(place, 1, 3);
  condition->addWidget(reset, 1, 4);
  condition->setColumnStretch(1, 1);
  condition->setColumnStretch(3, 1);
  return condition;
}

}  // namespace zek

/*
 * Makes the place list follow the city of a search condition; without a city the list is shown
 * unfiltered and the chosen place stays.
 */
#include "zek/domain/ZEKProductSearch.h"

#include "zek/foundation/cp936text.h"

namespace zek {

void ZEKFollowConditionCity(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter) {
  const std::string city = ZEKTrim(condition.FieldByName("CITYCODE").AsString());
  if (city.empty()) {
    cityFilter.clear();
    places.SetFiltered(false);
    return;
  }
  // A row already being edited or inserted keeps its state.
  if (condition.State() == TZEKDataSetState::Browse) condition.Edit();
  condition.FieldByName("PLACECODE").Clear();
  cityFilter = city;
  places.SetFiltered(false);  // a filter already on is applied anew
  places.SetFiltered(true);
}

}  // namespace zek

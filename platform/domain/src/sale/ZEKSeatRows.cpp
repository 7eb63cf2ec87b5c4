/*
 * Rules for seat rows: marking a selected seat before it is posted, grading a user's relation to a
 * product, and telling how far a set of seats is reserved for the venue.
 */
#include "zek/domain/sale/ZEKSeatRows.h"

#include <string>

#include "zek/contracts/ZEKSaleRecords.h"

namespace zek {

void ZEKSeatBeforePost(TZEKClientDataSet& seats) {
  // Rows not selected keep their order code and status; clearing a selection does not reset them
  // here.
  if (seats.FieldByName("SELECTED").AsString() != "Y") return;
  seats.FieldByName("ORDERCODE").SetAsString(std::string(kZEKTempOrderCode));
  seats.FieldByName("STATUS").SetAsString("B");
}

const char* ZEKEntrepreneurMark(std::string_view loginGroup, std::string_view loginUserLevel,
                                std::string_view ownerGroup, std::string_view placeGroup) {
  // Tested before the place group, so a group that is both owner and place gets "Y", not "P".
  if (loginGroup == ownerGroup || loginUserLevel == "A") return "Y";
  return loginGroup == placeGroup ? "P" : "N";
}

TZEKVenueReserve ZEKVenueReserveOf(const std::string& seatChanges) {
  TZEKClientDataSet seats("cdsPlaceReserve");
  seats.SetData(seatChanges);
  if (!seats.Active()) return TZEKVenueReserve::None;
  seats.OnFilterRecord = [](TZEKClientDataSet& ds) { return !ds.FieldByName("KIND").AsString().empty(); };
  seats.SetFiltered(true);
  seats.First();
  if (seats.Eof()) return TZEKVenueReserve::None;
  const bool first = seats.FieldByName("KIND").AsString() == "C";
  // Compares each row with the first: C, C gives Only; C, A gives Mixed; A, A gives None. Rows
  // with an empty KIND are filtered out and do not count.
  for (; !seats.Eof(); seats.Next())
    if ((seats.FieldByName("KIND").AsString() == "C") != first) return TZEKVenueReserve::Mixed;
  return first ? TZEKVenueReserve::Only : TZEKVenueReserve::None;
}

}  // namespace zek

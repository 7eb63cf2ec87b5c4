#pragma once
// Rules of the seat rows (cdsSeat) the sale windows sell from.
#include <string>
#include <string_view>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {

// Before a seat row is posted: a row selected for the sale ("Y" in SELECTED) is held for the
// order being made (ORDERCODE "TempCode", STATUS "B").
void ZEKSeatBeforePost(TZEKClientDataSet& seats);

// IsEntrepreneur of the seat rows: "Y" for the product's creator group and for level "A",
// "P" for the venue's group, "N" for anyone else.
const char* ZEKEntrepreneurMark(std::string_view loginGroup, std::string_view loginUserLevel,
                                std::string_view ownerGroup, std::string_view placeGroup);

// What a seat change set holds of venue-reserved seats (kind "C"), read from the rows that
// carry a kind (a modification's changed row leaves it unassigned).
enum class TZEKVenueReserve { None, Only, Mixed };
TZEKVenueReserve ZEKVenueReserveOf(const std::string& seatChanges);

}  // namespace zek

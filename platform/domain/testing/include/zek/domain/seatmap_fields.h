#pragma once
// The fields of the seat map's section and seat sets as the sale windows load them, for the
// seat map's tests and benchmarks. Header only: it needs neither GoogleTest nor an application.
#include "zek/data/ZEKClientDataSet.h"

namespace zek::testing {

// SECTIONCODE, CNAME, CELLROWS, CELLCOLUMNS and the nested floors (qryFloor) with their
// nested rows (qryRow). The caller creates the set.
inline void AddSeatMapSectionFields(TZEKClientDataSet& section) {
  using T = TZEKFieldType;
  section.AddField(TZEKFieldDef("SECTIONCODE", T::FixedChar, 8).Key());
  section.AddField(TZEKFieldDef("CNAME", T::String, 20));
  section.AddField(TZEKFieldDef("CELLROWS", T::SmallInt));
  section.AddField(TZEKFieldDef("CELLCOLUMNS", T::SmallInt));
  section.AddField(TZEKFieldDef("qryFloor", T::DataSet)
                       .Nested({TZEKFieldDef("SECTIONCODE", T::String, 8, true),
                                TZEKFieldDef("FLOORNO", T::SmallInt, 0, true), TZEKFieldDef("NAME", T::String, 16),
                                TZEKFieldDef("qryRow", T::DataSet)
                                    .Nested({TZEKFieldDef("ROWNO", T::SmallInt, 0, true),
                                             TZEKFieldDef("NAME", T::String, 16),
                                             TZEKFieldDef("ROWKIND", T::FixedChar, 1)})}));
}

// The seat set's fields in the order its rows are appended. The caller creates the set.
inline void AddSeatMapSeatFields(TZEKClientDataSet& seat) {
  using T = TZEKFieldType;
  seat.AddField(TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key());
  seat.AddField(TZEKFieldDef("SEATCODE", T::Integer).Key());
  seat.AddField(TZEKFieldDef("FLOORNO", T::SmallInt));
  seat.AddField(TZEKFieldDef("ROWNO", T::SmallInt));
  seat.AddField(TZEKFieldDef("SEATNO", T::SmallInt));
  seat.AddField(TZEKFieldDef("ISADDITION", T::FixedChar, 1));
  seat.AddField(TZEKFieldDef("ORDERCODE", T::String, 16));
  seat.AddField(TZEKFieldDef("STATUS", T::FixedChar, 1).Key());
  seat.AddField(TZEKFieldDef("KIND", T::FixedChar, 1));
  seat.AddField(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1));
  seat.AddField(TZEKFieldDef("X", T::SmallInt));
  seat.AddField(TZEKFieldDef("Y", T::SmallInt));
  seat.AddField(TZEKFieldDef("SELECTED", T::FixedChar, 1, true));
  seat.AddField(TZEKFieldDef("Description", T::String, 64));
}

}  // namespace zek::testing

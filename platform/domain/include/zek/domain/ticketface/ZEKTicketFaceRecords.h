#pragma once
// The ticket-face records that the face service returns and takes back: face rows, each
// with its element rows (qryElement) and section rows (qrySection) nested. The sale windows
// and the face designer declare their data sets from here, so both read and write the same
// fields, sizes and keys.
//
// Face rows are kept in TICKETSTYLE order. STYLENAME is calculated from TICKETSTYLE;
// SECTIONNAME is the section's name (CNAME of the product's section list, matched on
// SECTIONCODE) for a single-section row and empty for a section-group row.
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {

// "正式票" for "1", "代用票" for "2", "分区票" and n - 2 for any other style n; empty for an
// empty style. A style that is not a number follows "分区票" as it is.
std::string ZEKTicketStyleName(std::string_view ticketStyle);

// The data fields of each record, as the face service's packets carry them.
std::vector<TZEKFieldDef> ZEKTicketFaceFields();     // the two nested fields included
std::vector<TZEKFieldDef> ZEKTicketElementFields();
std::vector<TZEKFieldDef> ZEKTicketSectionFields();

// Declares the three records on the face set and its two nested sets (STYLENAME and
// SECTIONNAME included), links the nested sets to the face, fills new nested rows with
// the face's keys and orders the faces by style. `sectionList` (not owned, may be null or
// closed) holds the product's sections with SECTIONCODE and CNAME; call Refresh on the
// section set after loading it anew.
void ZEKPrepareTicketFaceSets(TZEKClientDataSet& face, TZEKClientDataSet& element, TZEKClientDataSet& section,
                              TZEKClientDataSet* sectionList = nullptr);

}  // namespace zek

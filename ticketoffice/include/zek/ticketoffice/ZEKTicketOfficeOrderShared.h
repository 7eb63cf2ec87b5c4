#pragma once
// What the order window and the booking window do alike, over the data sets and controls
// both have: one home, so the booking cannot drift from the sale it was made from.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <QString>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ticketoffice/ZEKSaleHandOver.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace zek {

class TTicketOfficeShowImpl;
class TTicketOfficeShowDM;
class TZEKContext;
class TZEKDBLookupComboBox;
struct TZEKMemberSearchEvents;

// The connection to the server broke while a call waited for its answer: the server may
// have served the call all the same.
bool ZEKConnectionLost(const std::exception& e);

// A data set of the seat window; raises when it was not handed over.
TZEKClientDataSet& ZEKHandedOver(TZEKClientDataSet* dataSet, const char* what);

// The three client levels, the data set made first when it is not open.
void ZEKAddClientLevels(TZEKClientDataSet& levels);
// The new order's row from the logic object; its order code.
std::string ZEKLoadOrderRow(TZEKClientDataSet& order, const TTicketOfficeShowImpl& impl);
// One price-level row for each level from the order's seats in the seat window, and the
// order's count and amount; the seat window's own filter comes back whatever happens.
void ZEKGatherOrderLevels(TZEKClientDataSet& order, TZEKClientDataSet& levels, const TZEKSeatWindowData& seatWindow,
                          const std::string& nodeCode, const std::string& orderCode);
// The applicability text's lines ("CODE=n"), empty lines left out.
std::vector<std::string> ZEKApplicabilityLines(const std::string& text);
// The codes of the lines with this value.
std::vector<std::string> ZEKCodesWith(const std::vector<std::string>& lines, const std::string& value);
// Marks the classes as shown ("Y") or not ("N") and filters the list to the shown ones.
void ZEKMarkShownClasses(TZEKClientDataSet& classes, const std::vector<std::string>& codes, const char* shown);
// The seat window's classes into the shared list, those with line "0" offered.
void ZEKOfferApplicableClasses(const std::vector<std::string>& lines, const TZEKSeatWindowData& seatWindow);
// A free discount in percent over every level; the new receivables in ten-thousandths.
// Raises for a text that is no whole number.
std::int64_t ZEKApplyFreeDiscount(TZEKClientDataSet& order, TZEKClientDataSet& levels,
                                  const std::string& discountText, int roundingSort);
// True with the class's name when one is chosen; otherwise tells the clerk why not.
bool ZEKSelectedSaleClass(bool chosen, std::string& className, TTicketOfficeShowDM& shared);
// The class a window starts with: "普通票" when offered, else the first offered.
std::string ZEKDefaultSaleClass(TTicketOfficeShowDM& shared);

// ---- the controls both windows have ----
// A money field's value with two decimals ("904.80"); empty for none.
QString ZEKMoneyCellText(const TZEKValue& value);
std::string ZEKKeyText(const TZEKDBLookupComboBox* box);

struct TZEKClassOptionControls {
  QLineEdit* Discount;
  QCheckBox* PrintPrice;
  QRadioButton* FormerlyPrice;
  QRadioButton* DiscountPrice;
  QLabel* Price;
};
// The chosen class's discount and print options, as far as the clerk's rights let them change.
void ZEKShowClassOptions(const TZEKClassOptionControls& controls, const TZEKSeatWindowData& sale,
                         const TZEKContext& ctx, const std::string& memberType, double receivables);
// The discount as typed, cut back to four characters; empty when there is nothing to apply.
std::string ZEKDiscountEditText(QLineEdit* edit);
// A new search kind: the member search starts over, numbers only for a member id.
std::string ZEKSearchKindChanged(TTicketOfficeShowImpl& impl, const TZEKDBLookupComboBox* kindBox, QLineEdit* condition,
                                 QLabel* validMember);

// The window's member label, class list and member tree follow its module's member search.
void ZEKFollowMemberSearch(TZEKMemberSearchEvents& events, QWidget* memberTree, QLabel* validMember,
                           TZEKDBLookupComboBox* classBox);

}  // namespace zek

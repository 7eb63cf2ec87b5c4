#pragma once
// Data module of the test sale's product search window: the search condition, the products
// found and a product's privilege rows.
#include <cstdint>
#include <functional>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

class QDate;

namespace zek::autosale {

// The rights of a product, by the first character of an action code.
struct TZEKEarlierRights {
  bool CanSale = false;            // "1"
  bool CanForeBook = false;        // "2"
  bool CanGift = false;            // "8"
  bool CanChangeDiscount = false;  // "C"
  bool CanFreeDiscount = false;    // "G"
  bool CanTicketPrice = false;     // "H"
  bool CanPrintOriginal = false;   // "J"
  bool CanGiftPrice = false;       // "K"
  bool operator==(const TZEKEarlierRights&) const = default;
};

// The rights that privilege rows (STATUS, ISVALID, ACTIONCODE) grant to the login group: none
// for a product of status 7, 8 or 9; all for the group's own entrepreneur sale; otherwise
// those of valid rows that no withdrawn row names.
TZEKEarlierRights ZEKEarlierRightsOf(TZEKClientDataSet& privileges, const std::string& isRegie,
                                     const std::string& createGroup, const std::string& loginGroup);

// "星期天" ... "星期六".
std::string ZEKEarlierWeekText(const QDate& date);

class TCDTicketOfficeSearchShowTest : public TZEKDataModule {
public:
  explicit TCDTicketOfficeSearchShowTest(QObject* owner = nullptr);

  TZEKClientDataSet cdsCondition{"cdsCondition"};
  TZEKClientDataSet cdsProduct{"cdsProduct"};
  TZEKClientDataSet cdsProductPrivilege{"cdsProductPrivilege"};
  TZEKDataSource* dsProduct;
  TZEKAction* actRetrieve;

  std::string ActionCode;
  int SalePeriod = 1;
  // Seconds between two searches, from CONFIGURE.CONF.
  int QueryInterval = 0;

  // Runs before each search (the window posts its condition edits).
  std::function<void()> BeforeSearch;
  void ResetCondition();
  void SearchProduct();
  void actRetrieveExecute(TZEKAction& sender);

private:
  std::uint64_t FLastSearchTick = 0;
  bool FSearched = false;
};

extern TCDTicketOfficeSearchShowTest* CDTicketOfficeSearchShowTest;

}  // namespace zek::autosale

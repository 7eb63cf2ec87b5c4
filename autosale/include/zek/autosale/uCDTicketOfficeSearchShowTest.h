#pragma once
// Data module of the test sale's product search window: the search condition, the products
// found and a product's privilege rows.
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKProductRights.h"
#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek::autosale {

// The rights of a product, by the first character of an action code.
using TZEKEarlierRights = TZEKProductRights;

// The rights that privilege rows (STATUS, ISVALID, ACTIONCODE) grant to the login group: none
// for a product of status 7, 8 or 9; all for the group's own entrepreneur sale; otherwise
// those of valid rows that no withdrawn row names.
TZEKEarlierRights ZEKEarlierRightsOf(TZEKClientDataSet& privileges, const std::string& isRegie,
                                     const std::string& createGroup, const std::string& loginGroup);

class TCDTicketOfficeSearchShowTest : public TZEKDataModule {
public:
  explicit TCDTicketOfficeSearchShowTest(QObject* owner = nullptr);

  ~TCDTicketOfficeSearchShowTest() override;

  TZEKClientDataSet cdsCondition{"cdsCondition"};
  TZEKClientDataSet cdsProduct{"cdsProduct"};
  TZEKClientDataSet cdsProductPrivilege{"cdsProductPrivilege"};
  TZEKClientDataSet cdsPlaceBrief{"cdsPlaceBrief"};
  TZEKClientDataSet cdsProductClassBrief{"cdsProductClassBrief"};
  TZEKClientDataSet cdsCityBrief{"cdsCityBrief"};
  TZEKDataSource* dsSearch;
  TZEKDataSource* dsProduct;
  TZEKDataSource* dsPlaceBrief;
  TZEKDataSource* dsProductClassBrief;
  TZEKDataSource* dsCityBrief;
  TZEKAction* actRetrieve;
  TZEKAction* actReset;

  std::string ActionCode;
  int SalePeriod = 1;
  // Seconds between two searches, from CONFIGURE.CONF.
  int QueryInterval = 0;

  // The venues, product classes and cities of the condition, each loaded once.
  void GetConditionData();
  void ResetCondition();
  void SearchProduct();
  void actRetrieveExecute(TZEKAction& sender);
  void actResetExecute(TZEKAction& sender);

private:
  void dsSearchDataChange(TZEKDataSource& sender, int field);

  std::string FCityFilter;
  TZEKSearchInterval FSearchInterval;
};

extern TCDTicketOfficeSearchShowTest* CDTicketOfficeSearchShowTest;

}  // namespace zek::autosale

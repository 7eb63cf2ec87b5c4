#pragma once
// Data module of the booking window's product search: the condition row, the venue, class
// and city lists, the products found, and the clerk's rights "3" (draw booked tickets) and
// "4" (cancel bookings) on a product.
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {

class TCDForeBookManageSearchShow;
extern TCDForeBookManageSearchShow* CDForeBookManageSearchShow;

// The products query of the users whose level is not "N": every condition value a quoted
// literal, the to-date standing for its whole day.
std::string ZEKForeBookProductQuery(const std::string& nodeCode, const std::string& domainCode,
                                    TZEKClientDataSet& condition);

class TCDForeBookManageSearchShow : public TZEKDataModule {
public:
  explicit TCDForeBookManageSearchShow(QObject* owner = nullptr);
  ~TCDForeBookManageSearchShow() override;

  TZEKClientDataSet cdsCondition{"cdsCondition"};
  TZEKClientDataSet cdsPlaceBrief{"cdsPlaceBrief"};
  TZEKClientDataSet cdsProductClassBrief{"cdsProductClassBrief"};
  TZEKClientDataSet cdsCityBrief{"cdsCityBrief"};
  TZEKClientDataSet cdsProduct{"cdsProduct"};

  TZEKDataSource* dsCondition;
  TZEKDataSource* dsPlaceBrief;
  TZEKDataSource* dsProductClassBrief;
  TZEKDataSource* dsCityBrief;
  TZEKDataSource* dsProduct;

  TZEKAction* actRetrieve;
  TZEKAction* actReset;

  // The action codes asked for, one a line.
  std::string ActionCode;
  bool CanDistill = false;  // right "3"
  bool CanCancel = false;   // right "4"

  // The venue, category and city lists, each when it is not loaded.
  void GetConditionData();
  // Today to today + 30 days, nothing else chosen; the venue list unfiltered.
  void ResetCondition();
  void SearchProduct();
  // Asks the server which of ActionCode the clerk holds on the product; sets the flags.
  void GetRights(const std::string& productCode);

  void actRetrieveExecute(TZEKAction& sender);
  void actResetExecute(TZEKAction& sender);

private:
  void dsConditionDataChange(int field);
  std::string FCityFilter;
  TZEKGlobalInstance<TCDForeBookManageSearchShow> FGlobal{CDForeBookManageSearchShow, this};
};

}  // namespace zek

#pragma once
// Data module of the product search dialog: the search condition row, the place, class and
// city lists, the products found (filtered by exclusivity and agency), a product's
// privilege rows, and the server's system switches.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKProductRights.h"
#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/support/clock.h"  // ZEKWeekText
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

class QDate;

namespace zek {

class TCDTicketOfficeSearchShow;
class TUIProductInfoShow;
extern TCDTicketOfficeSearchShow* CDTicketOfficeSearchShow;

// The rights that privilege rows (ObjectType, IsValid, ACTIONCODE, STATUS) grant: a right
// is granted by a valid row of the most specific object type that has a valid row ("U",
// "L", "G", then "D"), unless a withdrawn row of the most specific type present at all
// ("U", "L", "G"; any type when none of these is present) names it. A product of status
// 7, 8 or 9 grants nothing. The cursor is left where the search left it.
TZEKProductRights ZEKRightsOfPrivileges(TZEKClientDataSet& privileges);

// Whether a product row is listed for the login group: another group's exclusive product
// never, a product of another group's agency only to a group that is an agent itself.
bool ZEKProductListed(std::string_view agentProperty, std::string_view loginGroup, std::string_view isRegie,
                      std::string_view createGroup, std::string_view pointedEntrepreneur);

class TCDTicketOfficeSearchShow : public TZEKDataModule {
public:
  explicit TCDTicketOfficeSearchShow(QObject* owner = nullptr);
  ~TCDTicketOfficeSearchShow() override;

  TZEKClientDataSet cdsCondition{"cdsCondition"};
  TZEKClientDataSet cdsProduct{"cdsProduct"};
  TZEKClientDataSet cdsPlaceBrief{"cdsPlaceBrief"};
  TZEKClientDataSet cdsProductClassBrief{"cdsProductClassBrief"};
  TZEKClientDataSet cdsCityBrief{"cdsCityBrief"};
  TZEKClientDataSet cdsProductPrivilege{"cdsProductPrivilege"};
  TZEKClientDataSet cdsTemp{"cdsTemp"};  // rows of the ad-hoc queries

  TZEKDataSource* dsSearch;
  TZEKDataSource* dsProduct;
  TZEKDataSource* dsPlaceBrief;
  TZEKDataSource* dsProductClassBrief;
  TZEKDataSource* dsCityBrief;

  TZEKAction* actRetrieve;
  TZEKAction* actReset;
  TZEKAction* actProductInfo;
  TZEKAction* actGetMemberSearchPrivilege;

  // The login context text every call carries.
  std::string ContextText() const { return ctx.AsString(); }
  void SetActionCode(const std::string& code) { FActionCode = code; }
  const std::string& ActionCode() const { return FActionCode; }

  // In units of 30 days from today; 1 unless the dialog read another.
  int SalePeriod = 1;
  // Least seconds between two searches, from CONFIGURE.CONF.
  int QueryInterval() const { return FQueryInterval; }
  std::uint64_t LastSearchTick() const { return FSearchInterval.LastTick(); }
  const std::string& AgentProperty() const { return FAgentProperty; }
  const std::string& LoginGroupCode() const { return FLoginGroupCode; }

  std::string MemberSysEnabled = "N";
  std::string PostMemberPurchaInfo = "N";
  int PostTicketPrice_Sort = 0;

  void GetPlaceBrief();
  void GetProductClassBrief();
  void GetCityBrief();
  // The three lists, each only when it is not open.
  void GetConditionData();
  void SearchProduct();
  void GetProductPrivilege(const std::string& contextText, const std::string& productCode);
  // Whether the login group sells as an agent ("1").
  void GetObjectProperty();
  bool CanExecuteAction(const std::string& productCode);
  // Today to today + 30 × SalePeriod, nothing else chosen; the place list unfiltered.
  void ResetCondition();
  // One text of an INI file of the program folder; the default when missing or empty.
  static std::string ReadConfig(const std::string& fileName, const std::string& section, const std::string& key,
                                const std::string& defaultValue);

  void actRetrieveExecute(TZEKAction& sender);
  void actResetExecute(TZEKAction& sender);
  void actProductInfoExecute(TZEKAction& sender);
  void actGetMemberSearchPrivilegeExecute(TZEKAction& sender);

  void dsSearchDataChange(TZEKDataSource& sender, int field);
  void cdsProductCalcFields(TZEKClientDataSet& dataSet);
  bool cdsProductFilterRecord(TZEKClientDataSet& dataSet);

private:
  std::string FActionCode;
  int FQueryInterval = 0;
  TZEKSearchInterval FSearchInterval;
  std::string FAgentProperty;
  std::string FLoginGroupCode;
  std::string FCityFilter;
  // The introduction window goes with the dialog's data module.
  std::unique_ptr<TUIProductInfoShow> FProductInfo;
  TZEKGlobalInstance<TCDTicketOfficeSearchShow> FGlobal;
};

}  // namespace zek

#pragma once
// TTicketOfficeShowDM: the data module that the order and booking windows share. It holds
// the sale classes of the seat window (each with its level and privilege rows nested), the
// member search condition and kinds, and the identity types.
//
// LISTSALECLASS is the class list's text: a kind prefix (" 售票 | ", " 提票 | ", " 赠票 | ",
// eight bytes each in code page 936) and CNAME, cut to 20 bytes between characters. The
// class list is ordered by it in code page 936 byte order: sale first, then pick-up, then
// gift, each by name.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

namespace zek_price_level_detail {
struct TLevelTexts {
  char text[12][2];
};
constexpr TLevelTexts MakeLevelTexts() {
  static_assert(kZEKPriceLevels.size() == 12);
  TLevelTexts t{};
  for (std::size_t i = 0; i < 12; ++i) t.text[i][0] = kZEKPriceLevels[i];
  return t;
}
inline constexpr TLevelTexts kLevelTexts = MakeLevelTexts();
}  // namespace zek_price_level_detail

// The twelve price levels of ZEKSaleRecords.h as texts, in the order every loop over them runs.
inline constexpr std::array<const char*, 12> FPriceLevel{
    zek_price_level_detail::kLevelTexts.text[0], zek_price_level_detail::kLevelTexts.text[1],
    zek_price_level_detail::kLevelTexts.text[2], zek_price_level_detail::kLevelTexts.text[3],
    zek_price_level_detail::kLevelTexts.text[4], zek_price_level_detail::kLevelTexts.text[5],
    zek_price_level_detail::kLevelTexts.text[6], zek_price_level_detail::kLevelTexts.text[7],
    zek_price_level_detail::kLevelTexts.text[8], zek_price_level_detail::kLevelTexts.text[9],
    zek_price_level_detail::kLevelTexts.text[10], zek_price_level_detail::kLevelTexts.text[11]};

// The sale-class records as the ticket-office service delivers them.
std::vector<TZEKFieldDef> ZEKSaleClassFields();           // the two nested fields included
std::vector<TZEKFieldDef> ZEKSaleClassLevelFields();
std::vector<TZEKFieldDef> ZEKSaleClassPrivilegeFields();

// The list text of a class of that sort code and name.
std::string ZEKSaleClassListText(std::string_view sortCode, std::string_view name);

// The privilege rows' index (node, product, object, class, level) keeps its aggregates at
// each of its five field levels.
inline constexpr int kZEKPrivilegeGroupingLevels = 5;

// Declares the records on a class set and its nested level and privilege sets, with
// LISTSALECLASS kept with each row.
void ZEKPrepareSaleClassSets(TZEKClientDataSet& saleClass, TZEKClientDataSet& levels,
                             TZEKClientDataSet& privileges);

class TTicketOfficeShowDM : public TZEKDataModule {
public:
  explicit TTicketOfficeShowDM(QObject* owner = nullptr);
  ~TTicketOfficeShowDM() override;

  TZEKClientDataSet cdsSaleClass{"cdsSaleClass"};
  TZEKClientDataSet cdsSaleClassLevel{"cdsSaleClassLevel"};
  TZEKClientDataSet cdsSaleClassPrivileges{"cdsSaleClassPrivileges"};
  TZEKClientDataSet cdsSearchMemCondition{"cdsSearchMemCondition"};
  TZEKClientDataSet cdsSearchMemIndex{"cdsSearchMemIndex"};
  TZEKClientDataSet cdsIDTypeBrief{"cdsIDTypeBrief"};

  // Builds the member search kinds anew.
  void DataModuleCreate();
  // LISTSALECLASS of the class row being calculated.
  void cdsSaleClassCalcFields(TZEKClientDataSet& dataSet);

private:
  TZEKGlobalInstance<TTicketOfficeShowDM> FGlobal;
};

extern TTicketOfficeShowDM* TicketOfficeShowDM;

}  // namespace zek

#pragma once
// Data module of the daily performance report: the seat kinds and sale classes offered and
// chosen, the query of the sold tickets, their sums per node, product and sale day, the
// report run through the report component, and the choice kept in OptionsSet.xml.
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/report/ZEKShowReport.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

enum class TStatisticType { ReserveType, SaleClassType };

// Captions of the option tree's two roots, in this order.
inline constexpr const char* CellText_Level0[2] = {"预留票设定", "销售政策设定"};

inline constexpr const char* kPerformDailyReportFile = "PerformDailyReport.rep";
inline constexpr const char* kPerformDailyReportElement = "PerformDailyReport_OptionsSet";
// A day that is not set: the platform's zero date.
inline constexpr const char* kZeroDateText = "1899-12-30 00:00:00";

inline constexpr const char* kNoStatisticOption = "请设置统计选项";
inline constexpr const char* kStartAfterEnd = "起始时间不可以晚于结束时间!";
inline constexpr const char* kNoProductChosen = "请选择演出！";
inline constexpr const char* kNoReportRows = "无记录，请重新选择查询条件！";
inline constexpr const char* kReportFailed = "系统操作失败，请与管理员联系！";

class TCDPerformDailyReport;
extern TCDPerformDailyReport* CDPerformDailyReport;

class TCDPerformDailyReport : public TZEKDataModule {
public:
  // Builds the kinds and reads the option file.
  explicit TCDPerformDailyReport(QObject* owner = nullptr);
  ~TCDPerformDailyReport() override;

  TZEKClientDataSet cdsKind;
  TZEKClientDataSet cdsSaleClassBrief;
  TZEKClientDataSet cdsSaleReport;
  TZEKClientDataSet cdsReport;
  TRpAliasList RpAlias1;
  TVReport VReport1;
  TZEKAction* actGetReport;

  const std::string& Context() const { return FContextText; }

  // The window's choice, kept current from its frames: the ticked products in list order
  // and the sort option ("PlaceName", "ProductName" or "HappenTime").
  std::vector<std::string> ChosenProducts;
  std::string SortOption;
  // The report frame's condition data set (FromTime, ToTime), handed over when shown.
  TZEKClientDataSet* Condition = nullptr;

  bool ContailInSelected(TStatisticType type, const std::string& code) const;
  // Code and caption of row index + 1 of the kinds or the sale classes; empty beyond.
  std::string GetCode(TStatisticType type, int index);
  std::string GetName(TStatisticType type, int index);
  int ItemCount(TStatisticType type) const;
  void AddItem(TStatisticType type, const std::string& code);
  void DeleteItem(TStatisticType type, const std::string& code);
  const std::vector<std::string>& Selected(TStatisticType type) const;

  // An entry that repeats the one taken just before it (at first the empty text) is left out.
  static std::vector<std::string> QueryList(const std::vector<std::string>& entries);
  // The chosen kinds, sale classes and products as lists of quoted values.
  std::string GetKindStr() const;
  std::string GetSaleClassStr() const;
  std::string GenerateMultiProductCodeStr() const;

  // The query of the sold tickets (start and end as "YYYY-MM-DD hh:nn:ss", or the zero date).
  std::string PerformDailyReportQuery(const std::vector<std::string>& products, const std::string& start,
                                      const std::string& end) const;
  std::string GetPerformDailyReportData(const std::vector<std::string>& products, const std::string& start,
                                        const std::string& end) const;
  void FillReportData(const std::vector<std::string>& products, const std::string& start, const std::string& end);

  // Index fields of cdsReport for the report frame's sort option.
  static std::string GetcdsReportIndex(const std::string& sortOption);
  // Orders cdsReport, loads the report file, sets its parameters and runs it; a failure
  // is shown as kReportFailed.
  void ShowReport();

  void GetOptionsSet();
  // Writes the report's element when the choice differs from the one read; true when written.
  bool SaveOptionsSet();

  void actGetReportExecute(TZEKAction& sender);

protected:
  void ContextChanged() override;

private:
  void BuildKinds();
  std::vector<std::string>& List(TStatisticType type);
  static std::string ListText(const std::vector<std::string>& list);

  std::string FContextText;
  std::vector<std::string> FKinds;
  std::vector<std::string> FSaleClasses;
  std::string FKindsText;       // as read from the option file
  std::string FSaleClassesText;
  TZEKGlobalInstance<TCDPerformDailyReport> FGlobal{CDPerformDailyReport, this};
};

}  // namespace zek

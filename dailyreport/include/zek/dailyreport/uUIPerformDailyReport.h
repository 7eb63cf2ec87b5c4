#pragma once
// The daily performance report window: the tree of seat kinds and sale classes counted, the
// shell's product search frame and its report frame, whose button runs "生成报表".
#include "zek/dailyreport/uCDPerformDailyReport.h"
#include "zek/ui/form.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace zek {

class TCreateReportBox;
class TSearchProductBox;

inline constexpr const char* kPerformDailyReportCaption = "演出项目日报表";

class TUIPerformDailyReport;
extern TUIPerformDailyReport* UIPerformDailyReport;

class TUIPerformDailyReport : public TZEKForm {
  Q_OBJECT
public:
  explicit TUIPerformDailyReport(QWidget* parent = nullptr);
  ~TUIPerformDailyReport() override;

  QTreeWidget* VST_StatisticOption;
  TSearchProductBox* SearchProductBox;
  TCreateReportBox* CreateReportBox;

  TCDPerformDailyReport* DataModule() const { return FDataModule; }
  // The child of the tree for that type and code; nullptr when there is none.
  QTreeWidgetItem* OptionItem(TStatisticType type, const std::string& code) const;

protected:
  void FormShow() override;

private:
  void PrepareTree();

  TCDPerformDailyReport* FDataModule;
  bool FTreePrepared = false;
  TZEKGlobalInstance<TUIPerformDailyReport> FGlobal{UIPerformDailyReport, this};
};

}  // namespace zek

/*
 * Builds the package descriptor once, on the first call, and returns that same object afterwards;
 * its window entry carries a factory that creates the report form under the given parent.
 */
#include "zek/dailyreport/ZEKUIPerformDailyReport.h"

#include "zek/dailyreport/uUIPerformDailyReport.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUIPerformDailyReport_Package() {
  static const TZEKPackage package{
      .Name = "ZEKUIPerformDailyReport",
      .Windows = {{"UIPerformDailyReport", kPerformDailyReportCaption,
                   [](QWidget* parent) -> TZEKForm* { return new TUIPerformDailyReport(parent); }}},
      .DisplayName = "演出日报"};
  return package;
}

}  // namespace zek

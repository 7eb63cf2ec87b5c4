#pragma once
// Order handling's settings in CONFIGURE.CONF (the default order-creation period of the
// detailed search and the delivery notes' printer) and their dialog "设置选项".
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QComboBox;
class QPushButton;

namespace zek {

class TUIOrderHandlerSetting;
class TZEKDBDateTimeEdit;
extern TUIOrderHandlerSetting* UIOrderHandlerSetting;

// Stored without the prefix: "TodayBefore", "Today". A stored text that is neither reads
// as otkUnknown, which counts as today.
enum TOrderTimeKind : int { otkUnknown = -1, otkTodayBefore = 0, otkToday = 1 };

struct TOrderTimePeriodSetting {
  TOrderTimeKind BeginOrderTimeKind = otkTodayBefore;
  std::int32_t BeginOrderDates = 1;
  QTime BeginOrderTime{0, 0, 0};
  TOrderTimeKind EndOrderTimeKind = otkToday;
  std::int32_t EndOrderDates = 0;
  QTime EndOrderTime{0, 0, 0};
};

struct TOrderHandlerSetting {
  TOrderTimePeriodSetting Period;
  std::string PrinterName;
};

// A stored value that is not a number (days) or not a time.
class EodrHConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kOrderTimePeriodSection = "OrderTimePeriodInOrderHandler";
inline constexpr const char* kOrderShippingListSection = "OrderShippingList";
inline constexpr const char* kOrderSettingCaption = "设置选项";
inline constexpr const char* kOrderSettingBadPeriod =
    "订单创建时间段设置不正确，可能是起始时间大于或等于截止时间引起的！";
inline constexpr const char* kOrderSettingNoPrinter = "请设置配送单打印机名称！";

std::string GetConfigFileName();
TOrderTimePeriodSetting LoadOrderTimeSettingFromConfigFile();
void SaveOrderTimeSettingToConfigFile(const TOrderTimePeriodSetting& setting);
std::string LoadPrinterNameFromConfigFile();
void SavePrinterNameToConfigFile(const std::string& name);
// (begin, end) for today as the clock gives it.
std::pair<QDateTime, QDateTime> ExtractOrderTimeSetting(const TOrderTimePeriodSetting& setting);
bool CompareOrderTimeSetting(const TOrderTimePeriodSetting& a, const TOrderTimePeriodSetting& b);

class TUIOrderHandlerSetting : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIOrderHandlerSetting(QWidget* parent = nullptr);

  QComboBox* cboBeginKind;
  QComboBox* cboBeginDays;
  TZEKDBDateTimeEdit* tmBegin;
  QComboBox* cboEndKind;
  QComboBox* cboEndDays;
  TZEKDBDateTimeEdit* tmEnd;
  QComboBox* cboPrinter;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // The setting as loaded, or as saved by the last OK.
  const TOrderHandlerSetting& Setting() const { return FSetting; }

protected:
  void FormShow() override;

private:
  void btnOKClick();
  void ShowKind(QComboBox* kind, QComboBox* days, TOrderTimeKind value, std::int32_t dates);
  TOrderTimePeriodSetting ReadPeriod() const;

  TOrderHandlerSetting FSetting;
  TZEKGlobalInstance<TUIOrderHandlerSetting> FGlobal{UIOrderHandlerSetting, this};
};

}  // namespace zek

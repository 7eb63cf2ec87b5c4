/*
 * Keeps the order search period and the shipping list printer in the program's configuration file
 * and lets the user edit them in a dialog. A period is stored in relative form, as a kind, a day
 * count and a time for each end, and becomes real date-times only when it is extracted, so it
 * moves along with the current day. The dialog loads both settings on showing and holds them as
 * the baseline that the OK step compares against, writing only what differs. Text in the file that
 * cannot be read as a number or time raises an error, which the dialog reports.
 */
#include "zek/orderhandler/uUIOrderHandlerSetting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIOrderHandlerSetting* UIOrderHandlerSetting = nullptr;

namespace {

const char kTimeFormat[] = "HH:mm:ss";

// An unknown kind becomes an empty text, which KindValue turns back into unknown. The two
// functions must agree on the same words, or a saved kind would be lost on loading.
std::string KindText(TOrderTimeKind kind) {
  switch (kind) {
    case otkTodayBefore: return "TodayBefore";
    case otkToday: return "Today";
    case otkUnknown: break;
  }
  return {};
}

TOrderTimeKind KindValue(const std::string& text) {
  if (text == "TodayBefore") return otkTodayBefore;
  if (text == "Today") return otkToday;
  return otkUnknown;
}

// The whole text has to be a number: "3" gives 3, while "3d", " 3", an empty text or a value too
// big for 32 bits throws. "-2" does parse and is turned down by the check after it.
std::int32_t DaysValue(const std::string& text) {
  std::int32_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) throw EodrHConvertError("'" + text + "' 不是有效的整数值");
  // Days before today: a negative count would put the period's begin after its end.
  if (value < 0) throw EodrHConvertError("'" + text + "' 不是有效的天数");
  return value;
}

QTime TimeValue(const std::string& text) {
  // Seconds are optional: "8:30" fails the first pattern and passes the second as 8:30:00, while
  // "25:00" fails both and throws. The single H also takes the two-digit hours that saving writes.
  QTime time = QTime::fromString(QString::fromStdString(text), "H:mm:ss");
  if (!time.isValid()) time = QTime::fromString(QString::fromStdString(text), "H:mm");
  if (!time.isValid()) throw EodrHConvertError("'" + text + "' 不是有效的时间");
  return time;
}

// The day count matters only for otkTodayBefore. For the other kinds, unknown included, it is
// ignored and today is used.
QDateTime PeriodEnd(TOrderTimeKind kind, std::int32_t dates, const QTime& time) {
  const QDate today = ZEKToday();
  return QDateTime(kind == otkTodayBefore ? today.addDays(-dates) : today, time);
}

}  // namespace

std::string GetConfigFileName() { return ProgramPath("CONFIGURE.CONF"); }

// With no keys in the file, the defaults span yesterday 00:00:00 to today 00:00:00. Errors from a
// bad count or time go on to the caller, so no half-read period is returned.
TOrderTimePeriodSetting LoadOrderTimeSettingFromConfigFile() {
  const TZEKIniFile ini(GetConfigFileName());
  const char* s = kOrderTimePeriodSection;
  TOrderTimePeriodSetting setting;
  setting.BeginOrderTimeKind = KindValue(ini.ReadString(s, "BeginOrderTimeKind", "TodayBefore"));
  setting.BeginOrderDates = DaysValue(ini.ReadString(s, "BeginOrderDates", "1"));
  setting.BeginOrderTime = TimeValue(ini.ReadString(s, "BeginOrderTime", "00:00:00"));
  setting.EndOrderTimeKind = KindValue(ini.ReadString(s, "EndOrderTimeKind", "Today"));
  setting.EndOrderDates = DaysValue(ini.ReadString(s, "EndOrderDates", "0"));
  setting.EndOrderTime = TimeValue(ini.ReadString(s, "EndOrderTime", "00:00:00"));
  return setting;
}

void SaveOrderTimeSettingToConfigFile(const TOrderTimePeriodSetting& setting) {
  TZEKIniFile ini(GetConfigFileName());
  const char* s = kOrderTimePeriodSection;
  ini.WriteString(s, "BeginOrderTimeKind", KindText(setting.BeginOrderTimeKind));
  ini.WriteInteger(s, "BeginOrderDates", setting.BeginOrderDates);
  ini.WriteString(s, "BeginOrderTime", setting.BeginOrderTime.toString(kTimeFormat).toStdString());
  ini.WriteString(s, "EndOrderTimeKind", KindText(setting.EndOrderTimeKind));
  ini.WriteInteger(s, "EndOrderDates", setting.EndOrderDates);
  ini.WriteString(s, "EndOrderTime", setting.EndOrderTime.toString(kTimeFormat).toStdString());
}

std::string LoadPrinterNameFromConfigFile() {
  return TZEKIniFile(GetConfigFileName()).ReadString(kOrderShippingListSection, "PrinterName", "");
}

// The printer has its own section and is written on its own, so saving it does not touch the
// period.
void SavePrinterNameToConfigFile(const std::string& name) {
  TZEKIniFile(GetConfigFileName()).WriteString(kOrderShippingListSection, "PrinterName", name);
}

// Worked out from the current day at each call: one day before at 00:00 up to today at 08:00
// covers 32 hours, and the same setting gives a later span tomorrow. The order of the two ends is
// not checked here; btnOKClick does that.
std::pair<QDateTime, QDateTime> ExtractOrderTimeSetting(const TOrderTimePeriodSetting& s) {
  return {PeriodEnd(s.BeginOrderTimeKind, s.BeginOrderDates, s.BeginOrderTime),
          PeriodEnd(s.EndOrderTimeKind, s.EndOrderDates, s.EndOrderTime)};
}

// Compares the stored fields, not the resulting date-times, so a different day count is a
// difference even where the kind makes PeriodEnd ignore it.
bool CompareOrderTimeSetting(const TOrderTimePeriodSetting& a, const TOrderTimePeriodSetting& b) {
  return a.BeginOrderTimeKind == b.BeginOrderTimeKind && a.BeginOrderDates == b.BeginOrderDates &&
         a.BeginOrderTime == b.BeginOrderTime && a.EndOrderTimeKind == b.EndOrderTimeKind &&
         a.EndOrderDates == b.EndOrderDates && a.EndOrderTime == b.EndOrderTime;
}

// ---- the dialog ----

TUIOrderHandlerSetting::TUIOrderHandlerSetting(QWidget* parent) : TZEKDialog(parent) {
  SetName("UIOrderHandlerSetting");
  SetCaption(kOrderSettingCaption);
  auto kindBox = [this](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    // The order of the two entries must match the values of TOrderTimeKind, since ShowKind uses
    // the enum value as the row.
    box->addItem(QString::fromUtf8("提前"));
    box->addItem(QString::fromUtf8("当天"));
    return box;
  };
  auto daysBox = [this](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    // Row 0 stands for 1 day and row 29 for 30, hence the shift by one in ShowKind and ReadPeriod.
    for (int d = 1; d <= 30; ++d) box->addItem(QString::number(d) + QString::fromUtf8("天"));
    return box;
  };
  cboBeginKind = kindBox("cboBeginKind");
  cboBeginDays = daysBox("cboBeginDays");
  tmBegin = ZEKNewDBTime(this, "tmBegin");
  cboEndKind = kindBox("cboEndKind");
  cboEndDays = daysBox("cboEndDays");
  tmEnd = ZEKNewDBTime(this, "tmEnd");
  cboPrinter = new QComboBox(this);
  cboPrinter->setObjectName("cboPrinter");
  btnOK = new QPushButton(QString::fromUtf8("确定"), this);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton(QString::fromUtf8("取消"), this);
  btnCancel->setObjectName("btnCancel");

  // The days list shows only while its kind is "提前".
  auto follow = [](QComboBox* kind, QComboBox* days) {
    connect(kind, &QComboBox::currentIndexChanged, days, [days](int index) { days->setVisible(index == 0); });
  };
  follow(cboBeginKind, cboBeginDays);
  follow(cboEndKind, cboEndDays);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QString::fromUtf8("订单创建时间从:"), this), 0, 0);
  grid->addWidget(cboBeginKind, 0, 1);
  grid->addWidget(cboBeginDays, 0, 2);
  grid->addWidget(tmBegin, 0, 3);
  grid->addWidget(new QLabel(QString::fromUtf8("至:"), this), 1, 0);
  grid->addWidget(cboEndKind, 1, 1);
  grid->addWidget(cboEndDays, 1, 2);
  grid->addWidget(tmEnd, 1, 3);
  grid->addWidget(new QLabel(QString::fromUtf8("配送单打印机:"), this), 2, 0);
  grid->addWidget(cboPrinter, 2, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

void TUIOrderHandlerSetting::ShowKind(QComboBox* kind, QComboBox* days, TOrderTimeKind value, std::int32_t dates) {
  // An unknown kind clears the selection, so neither entry looks chosen.
  kind->setCurrentIndex(value == otkUnknown ? -1 : static_cast<int>(value));
  // A count of 5 selects row 4. Counts outside 1 to 30, which the file may hold, fall back to the
  // first row instead of an invalid index.
  days->setCurrentIndex(value == otkTodayBefore && dates >= 1 && dates <= 30 ? dates - 1 : 0);
  // Set directly as well, because choosing the row that is already current sends no change signal.
  days->setVisible(value == otkTodayBefore);
}

void TUIOrderHandlerSetting::FormShow() {
  try {
    FSetting.Period = LoadOrderTimeSettingFromConfigFile();
    FSetting.PrinterName = LoadPrinterNameFromConfigFile();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "错误");
    // The controls are not filled after a failed load, though the dialog stays open.
    return;
  }
  const auto& p = FSetting.Period;
  ShowKind(cboBeginKind, cboBeginDays, p.BeginOrderTimeKind, p.BeginOrderDates);
  ShowKind(cboEndKind, cboEndDays, p.EndOrderTimeKind, p.EndOrderDates);
  // A time edit shows the time of a date-time.
  tmBegin->SetValue(ZEKDateTimeToDouble(QDateTime(ZEKToday(), p.BeginOrderTime)));
  tmEnd->SetValue(ZEKDateTimeToDouble(QDateTime(ZEKToday(), p.EndOrderTime)));
  cboPrinter->clear();
  // The blank first row stands for no printer, which is why the search below starts at row 1.
  cboPrinter->addItem(QString());
  for (const auto& name : GetZEKPrinterNameList()) cboPrinter->addItem(QString::fromStdString(name));
  // An empty name picks the blank row at once. A stored name is looked for without regard to case,
  // and one that is no longer installed leaves -1, so nothing is selected and the OK step asks for
  // a printer.
  int chosen = FSetting.PrinterName.empty() ? 0 : -1;
  for (int i = 1; chosen < 0 && i < cboPrinter->count(); ++i)
    if (cboPrinter->itemText(i).compare(QString::fromStdString(FSetting.PrinterName), Qt::CaseInsensitive) == 0)
      chosen = i;
  cboPrinter->setCurrentIndex(chosen);
}

TOrderTimePeriodSetting TUIOrderHandlerSetting::ReadPeriod() const {
  // Any row but the first reads as otkToday, and that includes the cleared selection of an unknown
  // kind.
  auto kind = [](const QComboBox* box) { return box->currentIndex() == 0 ? otkTodayBefore : otkToday; };
  TOrderTimePeriodSetting p;
  p.BeginOrderTimeKind = kind(cboBeginKind);
  p.BeginOrderDates = cboBeginDays->currentIndex() + 1;
  p.BeginOrderTime = tmBegin->time();
  p.EndOrderTimeKind = kind(cboEndKind);
  // A stored count of 0 with the kind "Today" is shown as row 0 and read back as 1. The resulting
  // date is the same, but CompareOrderTimeSetting sees a change.
  p.EndOrderDates = cboEndDays->currentIndex() + 1;
  p.EndOrderTime = tmEnd->time();
  return p;
}

void TUIOrderHandlerSetting::btnOKClick() {
  try {
    const TOrderTimePeriodSetting period = ReadPeriod();
    const std::string printer = cboPrinter->currentIndex() < 0 ? std::string() : cboPrinter->currentText().toStdString();
    // An unchanged period is neither checked nor written again.
    if (!CompareOrderTimeSetting(period, FSetting.Period)) {
      const auto [begin, end] = ExtractOrderTimeSetting(period);
      // The begin must be strictly earlier, so two equal ends are refused as well. Nothing has
      // been written at this point.
      if (!(begin < end)) {
        ShowErrorMessage(kOrderSettingBadPeriod, "错误");
        return;
      }
      SaveOrderTimeSettingToConfigFile(period);
      // Moves the baseline along with the file. If the printer check below keeps the dialog open,
      // the next OK does not write the same period twice.
      FSetting.Period = period;
    }
    if (printer.empty()) {
      ShowPromptMessage(kOrderSettingNoPrinter, "操作提示");
      return;
    }
    // This comparison is exact, so a name that matched the list only by ignoring case is rewritten
    // with the spelling of the installed printer.
    if (printer != FSetting.PrinterName) SavePrinterNameToConfigFile(printer);
    FSetting.PrinterName = printer;
    accept();
  } catch (const std::exception& e) {
    // A failure while reading or saving leaves the dialog open with the user's entries still in
    // place.
    ShowErrorMessage(e.what(), "错误");
  }
}

}  // namespace zek

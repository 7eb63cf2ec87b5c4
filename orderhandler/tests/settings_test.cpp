// The window settings in CONFIGURE.CONF and the result columns in OptionsSet.xml, through
// their dialogs as the clerk uses them; other windows' content is kept byte for byte.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

#include "zek/orderhandler/uUIOrderHandlerSetting.h"
#include "zek/orderhandler/uUIOrderHandlerTitleSetting.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/tempfolder.h"
#include "zek/testing/typing.h"
#include "zek/ui/ZEKDBControls.h"

namespace zek {
namespace {

// Each test gets its own program folder and a clock standing at 10 May 2024, 10:00, so relative
// periods resolve to known dates: yesterday at midnight is At(9, 0). Dialogs are driven by the
// functions handed to modals_.Expect.
class OrderSettings : public ::testing::Test {
protected:
  // Returns the messages as "Title:Text" and empties the record, so the next call sees just what
  // came since.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& r : messages_.Records()) out.push_back(r.Title + ":" + r.Text);
    messages_.Clear();
    return out;
  }
  static QDateTime At(int day, int hour, int minute = 0) { return QDateTime(QDate(2024, 5, day), QTime(hour, minute)); }
  // A text that is not in the list fails the test but leaves only this function; the caller runs
  // on with the old choice.
  static void Choose(QComboBox* box, const char* text) {
    const int i = box->findText(QString::fromUtf8(text));
    ASSERT_GE(i, 0) << text;
    box->setCurrentIndex(i);
  }
  // Loads a list of its own on each call, so it reports what is stored and not what a test holds
  // in memory.
  std::vector<int> Sorts() {
    std::vector<int> out;
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    for (const auto& r : list) out.push_back(r->OriginalIndex);
    return out;
  }

  zek::testing::TZEKTempProgramFolder home_;
  TZEKFrozenClock clock_{At(10, 10)};
  zek::testing::TZEKTestMessages messages_;
  zek::testing::TZEKTestModals modals_;
};

TEST_F(OrderSettings, DefaultPeriodRunsFromYesterdayToTodayAtMidnight) {
  const auto [begin, end] = ExtractOrderTimeSetting(LoadOrderTimeSettingFromConfigFile());
  EXPECT_EQ(begin, At(9, 0));
  EXPECT_EQ(end, At(10, 0));
  EXPECT_EQ(LoadPrinterNameFromConfigFile(), "");
}

TEST_F(OrderSettings, TheDialogSavesThePeriodAndPrinterKeepingOtherSections) {
  // A comment, a blank line and two unrelated sections; the saved file must still begin with
  // exactly these bytes.
  const std::string foreign = "; the sale window's\r\n[Sections]\r\nLast=07\r\n\r\n[FreeSale]\r\nOn=1\r\n";
  home_.Write("CONFIGURE.CONF", foreign);
  modals_.Expect<TUIOrderHandlerSetting>([&](TUIOrderHandlerSetting& d) {
    EXPECT_EQ(d.Caption(), "设置选项");
    EXPECT_EQ(d.cboBeginKind->currentText().toStdString(), "提前");
    EXPECT_EQ(d.cboBeginDays->currentText().toStdString(), "1天");
    EXPECT_FALSE(d.cboEndDays->isVisible());
    EXPECT_EQ(d.cboPrinter->currentIndex(), 0);
    Choose(d.cboBeginDays, "3天");
    // One time is typed with its colons and one as bare digits; both must be understood.
    testing::ZEKTypeKeyByKey(d.tmBegin, "08:00:00");
    testing::ZEKTypeKeyByKey(d.tmEnd, "200000");
    // No printer yet: the period is saved, the dialog stays open.
    d.btnOK->click();
    // Messages() also empties the record, so the check after ShowModal covers the second click on
    // OK alone.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"操作提示:请设置配送单打印机名称！"}));
    Choose(d.cboPrinter, kZEKPdfPrinterName);
    d.btnOK->click();
  });
  TUIOrderHandlerSetting dialog;
  EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  const auto [begin, end] = ExtractOrderTimeSetting(LoadOrderTimeSettingFromConfigFile());
  // Three days before the 10th is the 7th, at the typed 08:00; the end stays today, at 20:00.
  EXPECT_EQ(begin, At(7, 8));
  EXPECT_EQ(end, At(10, 20));
  EXPECT_EQ(LoadPrinterNameFromConfigFile(), kZEKPdfPrinterName);
  const std::string file = home_.Read("CONFIGURE.CONF");
  EXPECT_EQ(file.substr(0, foreign.size()), foreign);
  EXPECT_NE(file.find("BeginOrderTimeKind=TodayBefore\r\nBeginOrderDates=3\r\nBeginOrderTime=08:00:00"),
            std::string::npos);
}

// Begin and end are both today at 10:00, the boundary case: equal times are refused like a begin
// after the end. The dialog stays open after the refusal, so it is left by Cancel, and no file has
// been created.
TEST_F(OrderSettings, AnEmptyOrBackwardPeriodIsRefusedAndNothingSaved) {
  modals_.Expect<TUIOrderHandlerSetting>([&](TUIOrderHandlerSetting& d) {
    Choose(d.cboBeginKind, "当天");
    EXPECT_FALSE(d.cboBeginDays->isVisible());
    testing::ZEKTypeKeyByKey(d.tmBegin, "10:00:00");
    testing::ZEKTypeKeyByKey(d.tmEnd, "10:00:00");
    Choose(d.cboPrinter, kZEKPdfPrinterName);
    d.btnOK->click();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"错误:订单创建时间段设置不正确，可能是起始时间大于或等于截止时间引起的！"}));
    d.btnCancel->click();
  });
  TUIOrderHandlerSetting dialog;
  EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected);
  EXPECT_EQ(home_.Read("CONFIGURE.CONF"), "<missing>");
}

TEST_F(OrderSettings, BrokenOrUnknownStoredValues) {
  // An unknown kind counts as today and selects no entry.
  home_.Write("CONFIGURE.CONF", "[OrderTimePeriodInOrderHandler]\r\nBeginOrderTimeKind=Someday\r\n"
                                "BeginOrderTime=06:30:00\r\n[OrderShippingList]\r\nPrinterName=zek pdf\r\n");
  // With the kind taken as today no days are subtracted, so the begin is the 10th at the stored
  // 06:30.
  EXPECT_EQ(ExtractOrderTimeSetting(LoadOrderTimeSettingFromConfigFile()).first, At(10, 6, 30));
  modals_.Expect<TUIOrderHandlerSetting>([&](TUIOrderHandlerSetting& d) {
    EXPECT_EQ(d.cboBeginKind->currentIndex(), -1);
    EXPECT_EQ(d.cboPrinter->currentText().toStdString(), kZEKPdfPrinterName);  // case ignored
    d.btnCancel->click();
  });
  {
    TUIOrderHandlerSetting dialog;
    dialog.ShowModal();
  }
  // Days that are no number: the dialog shows the error and saves nothing.
  home_.Write("CONFIGURE.CONF", "[OrderTimePeriodInOrderHandler]\r\nBeginOrderDates=three\r\n");
  // The loader itself throws; the dialog turns the same error into the message checked below.
  EXPECT_THROW(LoadOrderTimeSettingFromConfigFile(), EodrHConvertError);
  modals_.Expect<TUIOrderHandlerSetting>([&](TUIOrderHandlerSetting& d) { d.btnCancel->click(); });
  TUIOrderHandlerSetting dialog;
  dialog.ShowModal();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"错误:'three' 不是有效的整数值"}));
}

TEST_F(OrderSettings, ColumnsMovedAndHiddenAreSavedBesideOtherWindowsOptions) {
  // Without a file the columns stand in their standard order, 0 to 19.
  EXPECT_EQ(Sorts(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  const std::string report = "  <PerformDailyReport>\n    <SaleClassItem SaleClass_1=\"07\"/>\n  </PerformDailyReport>\n";
  home_.Write("OptionsSet.xml", "<?xml version=\"1.0\"?>\n<OptionsSet>\n" + report + "</OptionsSet>\n");

  TOrderTitleInfoList list;
  GetOrderTitlesShowSetByXML(list);
  modals_.Expect<TUIOrderHandlerTitleSetting>([&](TUIOrderHandlerTitleSetting& d) {
    EXPECT_EQ(d.Caption(), "销售信息显示设置");
    ASSERT_EQ(d.lstTitles->count(), 20);
    EXPECT_FALSE(d.btnUp->isEnabled());
    d.lstTitles->setCurrentRow(4);
    EXPECT_EQ(d.lstTitles->currentItem()->text().toStdString(), "姓名");
    // Four steps up bring the name from row 4 to row 0 and push rows 0 to 3 down by one, hence the
    // saved order 4, 0, 1, 2, 3, 5 and so on.
    for (int i = 0; i < 4; ++i) d.btnUp->click();
    EXPECT_FALSE(d.btnUp->isEnabled());
    d.lstTitles->setCurrentRow(19);
    EXPECT_FALSE(d.btnDown->isEnabled());
    d.lstTitles->item(19)->setCheckState(Qt::Unchecked);
    d.btnOK->click();
  });
  TUIOrderHandlerTitleSetting dialog;
  ASSERT_EQ(dialog.ShowCustomModal(list), QDialog::Accepted);
  SortOrderTitleInfoList(list);
  // After sorting, Column is the place in the grid; a hidden title has -1.
  EXPECT_EQ(list.First().Key, "CustomerName");
  EXPECT_EQ(list.First().Column, 0);
  EXPECT_EQ(list.Last().Column, -1);
  SaveOrderTitlesShowSetToXML(list);

  EXPECT_EQ(Sorts(), (std::vector<int>{4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  const std::string file = home_.Read("OptionsSet.xml");
  EXPECT_NE(file.find(report), std::string::npos);
  EXPECT_NE(file.find("TitlesShow_1=\"CustomerName\""), std::string::npos);
  // The show attributes number the visible titles without gaps: 19 of the 20 are shown, so number
  // 19 is the last and there is no number 20.
  EXPECT_NE(file.find("TitlesShow_19=\"ShippingAddress\""), std::string::npos);
  EXPECT_EQ(file.find("TitlesShow_20"), std::string::npos);
  TOrderTitleInfoList back;
  GetOrderTitlesShowSetByXML(back);
  EXPECT_FALSE(back.Last().Visible);

  // Unticking and closing changes nothing.
  modals_.Expect<TUIOrderHandlerTitleSetting>([&](TUIOrderHandlerTitleSetting& d) {
    for (int i = 0; i < d.lstTitles->count(); ++i) d.lstTitles->item(i)->setCheckState(Qt::Unchecked);
    d.btnClose->click();
  });
  // The unticked boxes stay in the dialog; the list passed in is written back on OK, not on Close.
  EXPECT_EQ(dialog.ShowCustomModal(back), QDialog::Rejected);
  EXPECT_TRUE(back.First().Visible);
}

// A stored order counts when it names each of the indices 0 to 19 once. Otherwise the standard
// order is used, while the show attributes are still obeyed.
TEST_F(OrderSettings, AColumnFileThatIsNoOrderOfTheTwentyColumnsGivesTheDefault) {
  auto file = [this](const std::string& sorts, const std::string& shows) {
    home_.Write("OptionsSet.xml", "<OptionsSet><OrderHandler_OrderTitlesShowSet><OrderTitlesSortItem " + sorts +
                                      "/><OrderTitlesShowItem " + shows +
                                      "/></OrderHandler_OrderTitlesShowSet></OptionsSet>");
  };
  std::string permuted, twice, outside, word;
  for (int n = 1; n <= 20; ++n) {
    const std::string name = " Sort_" + std::to_string(n) + "=\"";
    // For n = 1 to 20 this gives 19 down to 0, a valid order in reverse.
    permuted += name + std::to_string(20 - n) + "\"";
    // Sort_1 and Sort_20 both give 0, so index 0 comes twice and 19 not at all.
    twice += name + std::to_string(n == 20 ? 0 : n - 1) + "\"";
    // Sort_20 gives 20, one past the highest index.
    outside += name + std::to_string(n == 20 ? 20 : n - 1) + "\"";
    // Sort_3 is a letter; the other entries are right.
    word += name + (n == 3 ? std::string("x") : std::to_string(n - 1)) + "\"";
  }
  const std::vector<int> standard{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  file(permuted, "");
  EXPECT_EQ(Sorts().front(), 19);
  TOrderTitleInfoList all;
  GetOrderTitlesShowSetByXML(all);
  for (const auto& r : all) EXPECT_TRUE(r->Visible);  // no show attributes: all shown
  // The empty string stands for a sort item without attributes.
  for (const std::string& broken : {twice, outside, word, std::string()}) {
    file(broken, "TitlesShow_1=\"OrderCode\" TitlesShow_2=\"NoSuchKey\"");
    EXPECT_EQ(Sorts(), standard);
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    EXPECT_TRUE(list.First().Visible);
    // OrderCode is listed and stays visible; the second title is not listed and is hidden. The
    // unknown key matches no title and does no harm to the rest.
    EXPECT_FALSE(list.Items(1).Visible);
  }
}

}  // namespace
}  // namespace zek

// The configuration files as the windows read and write them: the workstation's INI files
// shared by several windows, and OptionsSet.xml kept by order handling and the daily report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zek/testing/tempfolder.h"
#include "zek/foundation/cp936.h"
#include "zek/support/clock.h"
#include "zek/files/inifile.h"
#include "zek/files/optionsset.h"
#include "zek/support/pictures.h"
#include "zek/files/programfolder.h"

namespace zek {
namespace {

class WindowSettingsTest : public ::testing::Test {
protected:
  zek::testing::TZEKTempProgramFolder folder;
  TZEKIniFile Configure() { return TZEKIniFile(ProgramPath("CONFIGURE.CONF")); }
};

// The seat windows and the product search share CONFIGURE.CONF with order handling, which
// adds its own two sections; each reads only its keys, whatever else is in the file.
TEST_F(WindowSettingsTest, OrderHandlingSettingsLiveBesideTheSaleWindowsKeys) {
  const std::string sale =
      "[Sections]\r\n"
      "ShowMAPKPIC=Y\r\n"
      "\r\n"
      "[FreeSale]\r\n"
      "ProductQueryInterval=\r\n";
  folder.Write("CONFIGURE.CONF", sale);

  // Never saved: the order-handling defaults come from the callers' default values.
  TZEKIniFile ini = Configure();
  EXPECT_EQ(ini.ReadString("OrderTimePeriodInOrderHandler", "BeginOrderTimeKind", "TodayBefore"), "TodayBefore");
  EXPECT_EQ(ini.ReadString("OrderTimePeriodInOrderHandler", "BeginOrderTime", "00:00:00"), "00:00:00");
  EXPECT_EQ(ini.ReadString("OrderShippingList", "PrinterName", ""), "");
  // An empty interval is present but empty; the search dialog counts it as "0".
  EXPECT_TRUE(ini.ValueExists("FreeSale", "ProductQueryInterval"));
  EXPECT_EQ(ini.ReadString("FreeSale", "ProductQueryInterval", "0"), "");

  // The settings dialog saves "3 days before at 08:00" to "today at 20:00" and a printer
  // whose name has blanks inside.
  const std::pair<const char*, std::string> period[] = {
      {"BeginOrderTimeKind", "TodayBefore"}, {"BeginOrderDates", "3"}, {"BeginOrderTime", ZEKFormatTime(QTime(8, 0))},
      {"EndOrderTimeKind", "Today"},         {"EndOrderDates", "0"},   {"EndOrderTime", ZEKFormatTime(QTime(20, 0))},
  };
  for (const auto& [key, value] : period) ini.WriteString("OrderTimePeriodInOrderHandler", key, value);
  ini.WriteString("OrderShippingList", "PrinterName", "HP LaserJet 1020 (配送)");

  // The sale windows' lines stay as they were, the new sections follow.
  std::string written = folder.Read("CONFIGURE.CONF");
  EXPECT_EQ(written.substr(0, sale.size()), sale);
  EXPECT_EQ(written.substr(sale.size()),
            "\r\n[OrderTimePeriodInOrderHandler]\r\n"
            "BeginOrderTimeKind=TodayBefore\r\nBeginOrderDates=3\r\nBeginOrderTime=08:00:00\r\n"
            "EndOrderTimeKind=Today\r\nEndOrderDates=0\r\nEndOrderTime=20:00:00\r\n"
            "\r\n[OrderShippingList]\r\nPrinterName=HP LaserJet 1020 (配送)\r\n");

  // Read back as the window does: days as decimal integers, times with the time reader.
  TZEKIniFile reread = Configure();
  EXPECT_EQ(std::stoi(reread.ReadString("OrderTimePeriodInOrderHandler", "BeginOrderDates", "1")), 3);
  EXPECT_EQ(ZEKParseTime(reread.ReadString("OrderTimePeriodInOrderHandler", "BeginOrderTime", "00:00:00")),
            QTime(8, 0));
  EXPECT_EQ(ZEKParseTime(reread.ReadString("OrderTimePeriodInOrderHandler", "EndOrderTime", "00:00:00")),
            QTime(20, 0));
  EXPECT_EQ(reread.ReadString("OrderShippingList", "PrinterName", ""), "HP LaserJet 1020 (配送)");
  EXPECT_EQ(reread.ReadString("Sections", "ShowMAPKPIC", "N"), "Y");
  EXPECT_EQ(reread.ReadSections(), (std::vector<std::string>{"Sections", "FreeSale", "OrderTimePeriodInOrderHandler",
                                                             "OrderShippingList"}));

  // Saving only a new printer leaves the period's lines alone.
  reread.WriteString("OrderShippingList", "PrinterName", "ZEK PDF");
  std::string again = folder.Read("CONFIGURE.CONF");
  EXPECT_EQ(again.substr(0, again.find("PrinterName=")), written.substr(0, written.find("PrinterName=")));
  EXPECT_EQ(reread.ReadString("OrderShippingList", "PrinterName", ""), "ZEK PDF");
}

// A hand-edited time or day count that is not one: the raw text reaches the window, which
// refuses it with a conversion error instead of taking a default.
TEST_F(WindowSettingsTest, BadStoredPeriodValuesReachTheWindowAsTheyAre) {
  folder.Write("CONFIGURE.CONF",
               "[OrderTimePeriodInOrderHandler]\nBeginOrderDates=three\nBeginOrderTime=8 o'clock\n"
               "EndOrderTimeKind=Tomorrow\n");
  TZEKIniFile ini = Configure();
  EXPECT_EQ(ini.ReadString("OrderTimePeriodInOrderHandler", "BeginOrderDates", "1"), "three");
  EXPECT_EQ(ini.ReadInteger("OrderTimePeriodInOrderHandler", "BeginOrderDates", 1), 1);
  EXPECT_FALSE(ZEKParseTime(ini.ReadString("OrderTimePeriodInOrderHandler", "BeginOrderTime", "00:00:00")));
  EXPECT_EQ(ini.ReadString("OrderTimePeriodInOrderHandler", "EndOrderTimeKind", "Today"), "Tomorrow");
}

// The product search reads the sale period from ZEKCLIENT.INI; the introduction switch
// counts only when a period is present.
TEST_F(WindowSettingsTest, ClientIniSalePeriodAndIntroductionSwitch) {
  struct Case {
    const char* file;
    const char* period;  // as read, "" when absent or empty
    const char* intro;
  } cases[] = {
      {"", "", ""},
      {"[SALEPERIOD]\r\nSALEPERIOD=2\r\n", "2", ""},
      {"[saleperiod]\r\nSalePeriod = 12 \r\n[setProductIntro]\r\nShowProductIntro=N\r\n", "12", "N"},
      {"[SALEPERIOD]\r\nSALEPERIOD=\r\n[SETPRODUCTINTRO]\r\nshowproductintro=Y\r\n", "", "Y"},
  };
  for (const Case& c : cases) {
    if (*c.file) folder.Write("ZEKCLIENT.INI", c.file);
    TZEKIniFile ini(ProgramPath("ZEKCLIENT.INI"));
    EXPECT_EQ(ini.ReadString("SALEPERIOD", "SALEPERIOD", ""), c.period) << c.file;
    EXPECT_EQ(ini.ReadString("setProductIntro", "ShowProductIntro", ""), c.intro) << c.file;
  }
}

// The files came from Windows workstations: a lower-case file name and code page 936
// text are found and read as the windows name them.
TEST_F(WindowSettingsTest, EarlierSaleWindowPictureSetting) {
  folder.Write("pic.cfg", Utf8ToCp936("[Picture]\r\nName=一楼 分区.jpg\r\n"));
  folder.Write("images/一楼 分区.jpg", "not really a picture");
  TZEKIniFile pic(ProgramPath("PIC.CFG"));
  std::string name = pic.ReadString("Picture", "Name", "");
  EXPECT_EQ(name, "一楼 分区.jpg");
  EXPECT_TRUE(FindZEKPicture(name).has_value());

  // No name: nothing to show.
  folder.Write("pic.cfg", "[Picture]\r\nName=\r\n");
  EXPECT_EQ(TZEKIniFile(ProgramPath("PIC.CFG")).ReadString("Picture", "Name", ""), "");
}

std::vector<std::string> Numbered(pugi::xml_node item, const std::string& prefix) {
  std::vector<std::string> values;
  size_t n = 0;
  for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute()) ++n;
  for (size_t i = 1; i <= n; ++i) values.emplace_back(item.attribute((prefix + std::to_string(i)).c_str()).value());
  return values;
}

void SaveOrderColumns(const std::vector<int>& sort, const std::vector<std::string>& shown) {
  TZEKOptionsSet options;
  pugi::xml_node element = options.ReplaceElement("OrderHandler_OrderTitlesShowSet");
  pugi::xml_node sortItem = element.append_child("OrderTitlesSortItem");
  for (size_t n = 0; n < sort.size(); ++n)
    sortItem.append_attribute(("Sort_" + std::to_string(n + 1)).c_str()) = sort[n];
  pugi::xml_node showItem = element.append_child("OrderTitlesShowItem");
  for (size_t k = 0; k < shown.size(); ++k)
    showItem.append_attribute(("TitlesShow_" + std::to_string(k + 1)).c_str()) = shown[k].c_str();
  options.Save();
}

void SaveReportChoice(const std::vector<std::string>& saleClasses, const std::vector<std::string>& kinds) {
  TZEKOptionsSet options;
  pugi::xml_node element = options.ReplaceElement("PerformDailyReport_OptionsSet");
  pugi::xml_node classes = element.append_child("SaleClassItem");
  for (size_t i = 0; i < saleClasses.size(); ++i)
    classes.append_attribute(("SaleClass_" + std::to_string(i + 1)).c_str()) = saleClasses[i].c_str();
  pugi::xml_node kindItem = element.append_child("KindItem");
  for (size_t i = 0; i < kinds.size(); ++i)
    kindItem.append_attribute(("Kind_" + std::to_string(i + 1)).c_str()) = kinds[i].c_str();
  options.Save();
}

// Order handling and the daily report take turns saving into one file; each replaces only
// its own element and reads the other's back unchanged.
TEST_F(WindowSettingsTest, OrderColumnsAndReportChoiceShareOneOptionFile) {
  std::vector<int> sort = {4, 0, 1, 2, 3};
  for (int p = 5; p < 20; ++p) sort.push_back(p);
  SaveOrderColumns(sort, {"CustomerName", "OrderCode"});
  SaveReportChoice({"01", "05"}, {"N", "W", "C"});
  SaveOrderColumns(sort, {"CustomerName"});
  std::string afterOrders = folder.Read("OptionsSet.xml");
  SaveReportChoice({"07"}, {"N"});
  std::string afterReport = folder.Read("OptionsSet.xml");
  SaveReportChoice({"07"}, {"N"});
  EXPECT_EQ(folder.Read("OptionsSet.xml"), afterReport);  // the same choice writes the same file

  TZEKOptionsSet options;
  EXPECT_STREQ(options.Root().name(), "OptionsSet");
  // Order handling: first child the order, second the visible columns.
  pugi::xml_node columns = options.Root().child("OrderHandler_OrderTitlesShowSet");
  ASSERT_TRUE(columns);
  EXPECT_EQ(options.FindElement("OrderHandler_OrderTitlesShowSet"), columns);
  pugi::xml_node sortItem = columns.first_child();
  pugi::xml_node showItem = sortItem.next_sibling();
  EXPECT_STREQ(sortItem.name(), "OrderTitlesSortItem");
  for (int n = 1; n <= 20; ++n)
    EXPECT_EQ(sortItem.attribute(("Sort_" + std::to_string(n)).c_str()).as_int(-1), sort[static_cast<size_t>(n - 1)]);
  EXPECT_EQ(Numbered(showItem, "TitlesShow_"), (std::vector<std::string>{"CustomerName"}));

  // The report: its children in order, each with its numbered attributes.
  pugi::xml_node report = options.FindElement("PerformDailyReport_OptionsSet");
  ASSERT_TRUE(report);
  EXPECT_EQ(Numbered(report.child("SaleClassItem"), "SaleClass_"), (std::vector<std::string>{"07"}));
  EXPECT_EQ(Numbered(report.child("KindItem"), "Kind_"), (std::vector<std::string>{"N"}));

  // The order element as the column dialog last left it, untouched by the report's saves.
  size_t at = afterOrders.find("<OrderHandler_OrderTitlesShowSet");
  size_t end = afterOrders.find("</OrderHandler_OrderTitlesShowSet>");
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(afterReport.find(afterOrders.substr(at, end - at)), std::string::npos);
}

// A file whose root element has no children yet, or a show element without attributes
// (every column visible), reads without surprises.
TEST_F(WindowSettingsTest, OrderColumnsWithoutShowAttributes) {
  folder.Write("OptionsSet.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OptionsSet>\r\n"
               "  <OrderHandler_OrderTitlesShowSet>\r\n"
               "    <OrderTitlesSortItem Sort_1=\"2\" Sort_2=\"0\"/>\r\n"
               "    <OrderTitlesShowItem/>\r\n"
               "  </OrderHandler_OrderTitlesShowSet>\r\n</OptionsSet>\r\n");
  TZEKOptionsSet options;
  pugi::xml_node columns = options.FindElement("OrderHandler_OrderTitlesShowSet");
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns.first_child().attribute("Sort_1").as_int(-1), 2);
  ASSERT_TRUE(columns.first_child().next_sibling());
  EXPECT_TRUE(Numbered(columns.first_child().next_sibling(), "TitlesShow_").empty());
  EXPECT_FALSE(options.FindElement("PerformDailyReport_OptionsSet"));
}

}  // namespace
}  // namespace zek

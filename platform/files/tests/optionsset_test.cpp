/*
 * Pins down how TZEKOptionsSet loads, changes and writes back OptionsSet.xml, down to the bytes on
 * disk. A test first makes a temporary program folder, puts a file in it where one is needed, and
 * only then constructs the options object, which reads the file at that moment, so the order
 * matters. Changes go into the pugixml tree through ReplaceElement and reach the disk with Save;
 * the tests then look at the raw bytes or at a second object.
 */
#include "zek/files/optionsset.h"

#include <gtest/gtest.h>

#include "zek/testing/tempfolder.h"
#include "zek/foundation/cp936.h"

namespace zek {
namespace {

// As the daily report leaves it; the order-handling window must not disturb it.
const std::string kReportElement =
    "<PerformDailyReport_OptionsSet>\r\n"
    "    <SaleClassItem SaleClass_1=\"01\" SaleClass_2=\"05\"/>\r\n"
    "    <KindItem Kind_1=\"N\" Kind_2=\"W\"/>\r\n"
    "  </PerformDailyReport_OptionsSet>";

// The order element stands last, so all the text before it can be compared as one block after a
// save. kReportElement must stay defined above this string, because both are built at start-up in
// order of definition.
const std::string kFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- options -->\r\n"
    "<OptionsSet>\r\n"
    "  " + kReportElement + "\r\n"
    "  <OrderHandler_OrderTitlesShowSet>\r\n"
    "    <OrderTitlesSortItem Sort_1=\"3\"/>\r\n"
    "    <OrderTitlesShowItem TitlesShow_1=\"CustomerName\"/>\r\n"
    "  </OrderHandler_OrderTitlesShowSet>\r\n"
    "</OptionsSet>\r\n";

// Sort_1 is 4 where kFile has 3, so a leftover old element cannot pass for the new one; Sort_2 is
// an explicit 0, which must be stored like any other value.
void FillOrderColumns(pugi::xml_node element) {
  pugi::xml_node sort = element.append_child("OrderTitlesSortItem");
  sort.append_attribute("Sort_1") = 4;
  sort.append_attribute("Sort_2") = 0;
  element.append_child("OrderTitlesShowItem").append_attribute("TitlesShow_1") = "CustomerName";
}

TEST(OptionsSetTest, MissingFileGivesAnEmptyRootAndSaveCreatesIt) {
  zek::testing::TZEKTempProgramFolder folder;
  TZEKOptionsSet options;
  EXPECT_EQ(options.FileName(), folder.File("OptionsSet.xml"));
  EXPECT_FALSE(options.FileExisted());
  EXPECT_STREQ(options.Root().name(), "OptionsSet");
  EXPECT_FALSE(options.FindElement("OrderHandler_OrderTitlesShowSet"));
  FillOrderColumns(options.ReplaceElement("OrderHandler_OrderTitlesShowSet"));
  options.Save();

  // A second object can know these values only from the disk, so this checks Save and not the tree
  // still in memory.
  TZEKOptionsSet reread;
  EXPECT_TRUE(reread.FileExisted());
  pugi::xml_node element = reread.FindElement("OrderHandler_OrderTitlesShowSet");
  ASSERT_TRUE(element);
  EXPECT_EQ(element.first_child().attribute("Sort_1").as_int(), 4);
  EXPECT_STREQ(element.first_child().next_sibling().attribute("TitlesShow_1").value(), "CustomerName");
  EXPECT_EQ(element.parent(), reread.Root());
}

TEST(OptionsSetTest, ReplacingOneElementKeepsTheOthersByteForByte) {
  zek::testing::TZEKTempProgramFolder folder;
  folder.Write("OptionsSet.xml", kFile);
  TZEKOptionsSet options;
  pugi::xml_node element = options.ReplaceElement("OrderHandler_OrderTitlesShowSet");
  EXPECT_FALSE(element.first_child());
  FillOrderColumns(element);
  options.Save();

  std::string written = folder.Read("OptionsSet.xml");
  // Everything before the replaced element, the report's element included, is untouched.
  std::string head = kFile.substr(0, kFile.find("<OrderHandler_OrderTitlesShowSet>"));
  EXPECT_EQ(written.substr(0, head.size()), head);
  // The new children come out without indentation, since the old whitespace went with the old
  // children; the line break after the element belongs to the root and stays.
  EXPECT_EQ(written.substr(head.size()),
            "<OrderHandler_OrderTitlesShowSet><OrderTitlesSortItem Sort_1=\"4\" Sort_2=\"0\"/>"
            "<OrderTitlesShowItem TitlesShow_1=\"CustomerName\"/></OrderHandler_OrderTitlesShowSet>\r\n"
            "</OptionsSet>\r\n");

  TZEKOptionsSet reread;
  pugi::xml_node columns = reread.FindElement("OrderHandler_OrderTitlesShowSet");
  EXPECT_EQ(columns.first_child().attribute("Sort_1").as_int(), 4);
  // as_int(-1) gives -1 for a missing attribute, so a result of 0 proves that Sort_2 was written.
  EXPECT_EQ(columns.first_child().attribute("Sort_2").as_int(-1), 0);
}

TEST(OptionsSetTest, OtherElementsKeepTheirContentWhateverTheirLayout) {
  zek::testing::TZEKTempProgramFolder folder;
  folder.Write("OptionsSet.xml",
               "<OptionsSet>\n<Other  b='2'\ta=\"&lt;1&gt;\"><Child></Child>text &amp; more<!--c--></Other>\n</OptionsSet>");
  TZEKOptionsSet options;
  FillOrderColumns(options.ReplaceElement("OrderHandler_OrderTitlesShowSet"));
  options.Save();
  // Content survives while its spelling is normalised: blanks between attributes become one space,
  // single quotes become double, an escaped greater-than sign in an attribute becomes a bare one,
  // and an empty tag pair becomes one self-closing tag. The new element follows the root's last
  // line break, so the root's end tag comes right after it.
  EXPECT_EQ(folder.Read("OptionsSet.xml"),
            "<OptionsSet>\n<Other b=\"2\" a=\"&lt;1>\"><Child/>text &amp; more<!--c--></Other>\n"
            "<OrderHandler_OrderTitlesShowSet><OrderTitlesSortItem Sort_1=\"4\" Sort_2=\"0\"/>"
            "<OrderTitlesShowItem TitlesShow_1=\"CustomerName\"/></OrderHandler_OrderTitlesShowSet></OptionsSet>");
}

TEST(OptionsSetTest, NewElementIsAddedAfterTheOthers) {
  zek::testing::TZEKTempProgramFolder folder;
  std::string file = "<OptionsSet><Other a=\"1\"/></OptionsSet>";
  folder.Write("OptionsSet.xml", file);
  TZEKOptionsSet options;
  options.ReplaceElement("PerformDailyReport_OptionsSet").append_child("KindItem").append_attribute("Kind_1") = "N";
  options.Save();
  // A file without an XML declaration must not gain one.
  EXPECT_EQ(folder.Read("OptionsSet.xml"),
            "<OptionsSet><Other a=\"1\"/><PerformDailyReport_OptionsSet><KindItem Kind_1=\"N\"/>"
            "</PerformDailyReport_OptionsSet></OptionsSet>");
}

TEST(OptionsSetTest, FindsAnElementAnywhereBelowTheRoot) {
  zek::testing::TZEKTempProgramFolder folder;
  folder.Write("OptionsSet.xml", "<OptionsSet><Group><PerformDailyReport_OptionsSet x=\"1\"/></Group></OptionsSet>");
  TZEKOptionsSet options;
  pugi::xml_node element = options.FindElement("PerformDailyReport_OptionsSet");
  ASSERT_TRUE(element);
  EXPECT_STREQ(element.parent().name(), "Group");
  // Replacing empties it where it stands.
  EXPECT_EQ(options.ReplaceElement("PerformDailyReport_OptionsSet"), element);
  EXPECT_FALSE(element.attribute("x"));
}

TEST(OptionsSetTest, UnreadableFileRaises) {
  zek::testing::TZEKTempProgramFolder folder;
  folder.Write("OptionsSet.xml", "<OptionsSet><Unclosed></OptionsSet>");
  EXPECT_THROW(TZEKOptionsSet{}, EZEKOptionsSetError);
  // An empty file counts as a new one.
  folder.Write("OptionsSet.xml", "\r\n");
  TZEKOptionsSet empty;
  EXPECT_STREQ(empty.Root().name(), "OptionsSet");
}

TEST(OptionsSetTest, Cp936FileIsReadAndWrittenInItsCodePage) {
  zek::testing::TZEKTempProgramFolder folder;
  std::string file = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<OptionsSet><Note text=\"演出\"/></OptionsSet>\r\n";
  folder.Write("OptionsSet.xml", Utf8ToCp936(file));
  TZEKOptionsSet options;
  EXPECT_STREQ(options.FindElement("Note").attribute("text").value(), "演出");
  // The value is UTF-8 in memory; Save has to convert it to the file's code page, or the
  // comparison below fails.
  options.ReplaceElement("PerformDailyReport_OptionsSet").append_attribute("t") = "票";
  options.Save();
  EXPECT_EQ(folder.Read("OptionsSet.xml"),
            Utf8ToCp936("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<OptionsSet><Note text=\"演出\"/>"
                        "<PerformDailyReport_OptionsSet t=\"票\"/></OptionsSet>\r\n"));
}

}  // namespace
}  // namespace zek

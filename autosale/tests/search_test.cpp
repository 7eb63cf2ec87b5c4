// The test sale's product search window driven as a clerk does on the demo's products: the
// condition's lists, the city that narrows the venues, the reset that asks first, and the
// product list's looked-up and calculated columns.
#include <gtest/gtest.h>

#include <QDate>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "zek/autosale/uCDTicketOfficeSearchShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/support/clock.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek::autosale {
namespace {

using testing::ZEKDataSetTexts;

// The clock is pinned to ten in the morning of the real current day, so expected dates are worked
// out from ZEKToday() and not written as fixed days.
zek::testing::TZEKWorkstationOptions Options() {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.Now = QDateTime(QDate::currentDate(), QTime(10, 0, 0));  // the demo's performances lie ahead
  return o;
}

// Gives the position of the first entry with this key, the index ChooseEntry takes, or -1 when no
// entry has it. Callers assert against -1 before choosing.
int EntryOf(TZEKDBLookupComboBox& box, const std::string& key) {
  for (int i = 0; i < box.EntryCount(); ++i)
    if (box.EntryKey(i).AsString() == key) return i;
  return -1;
}

class TestSaleSearch : public ::testing::Test {
protected:
  TestSaleSearch() {
    dialog_.SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    dialog_.ActionCode = "1";
    dialog_.ActionName = "售票和预定";
  }
  // The handler is registered before ShowModal, which returns only when the window has closed. So
  // inside must itself end by closing the window, by a choice or by Button4, or the test would
  // hang there.
  int Show(std::function<void(TUITicketOfficeSearchShowTest&)> inside) {
    ws_.Modals().Expect<TUITicketOfficeSearchShowTest>(std::move(inside));
    return dialog_.ShowModal();
  }
  TCDTicketOfficeSearchShowTest& Dm() { return *dialog_.DataModule(); }
  // Drops the time of day, so the stored date and time can be compared with a plain day such as
  // ZEKToday().
  QDate ConditionDay(const char* field) {
    return ZEKDoubleToDateTime(Dm().cdsCondition.FieldByName(field).AsDateTime()).date();
  }

  // Declared before dialog_ on purpose: members are built in this order and destroyed in reverse,
  // so the workstation is there for the dialog's whole life.
  zek::testing::TZEKWorkstation ws_{Options()};
  TUITicketOfficeSearchShowTest dialog_;
};

TEST_F(TestSaleSearch, ListsTheDemoProductsWithTheirVenueClassAndWeekDay) {
  const int result = Show([&](TUITicketOfficeSearchShowTest& d) {
    TCDTicketOfficeSearchShowTest& dm = Dm();
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsPlaceBrief, "PLACECODE").size(), 2u);
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProductClassBrief, "PRODUCTCLASSCODE").size(), 3u);
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsCityBrief, "CNAME"), std::vector<std::string>{"北京"});
    EXPECT_EQ(d.cbPlace->EntryCount(), 2);
    EXPECT_EQ(d.cbProductClass->EntryCount(), 3);

    std::vector<std::string> titles;
    for (int i = 0; i < d.dbgProduct->ColumnCount(); ++i) titles.push_back(d.dbgProduct->ColumnTitle(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"剧场名称", "上演时间", "星期", "名称(中文)", "演出类别"}));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "CNAME"),
              (std::vector<std::string>{"话剧《雷雨》", "新年音乐会", "儿童剧《小王子》", "星光体育馆演唱会"}));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "PLACENAME"),
              (std::vector<std::string>{"星光大剧院", "星光大剧院", "星光大剧院", "星光体育馆"}));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "PRODUCTCLASSNAME"),
              (std::vector<std::string>{"话剧", "音乐会", "儿童剧", "音乐会"}));
    // The four products play 7, 14, 21 and 30 days from today, in list order. Their week days
    // depend on the day the test runs, so the expected texts are computed.
    std::vector<std::string> weeks;
    for (int days : {7, 14, 21, 30}) weeks.push_back(ZEKWeekText(ZEKToday().addDays(days)));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "WEEK"), weeks);

    // The clerk picks a class and searches: the concerts stay, the venue's name goes into the choice.
    dm.cdsProduct.First();
    // First and Next land on the second row, 新年音乐会, whichever row was current. Its class code is
    // read from the data, and the fourth product shares that class, so the search below leaves two
    // rows.
    dm.cdsProduct.Next();
    const int concerts = EntryOf(*d.cbProductClass, dm.cdsProduct.FieldByName("PRODUCTCLASSCODE").AsString());
    ASSERT_NE(concerts, -1);
    d.cbProductClass->ChooseEntry(concerts);
    d.Button1->click();
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "CNAME"), (std::vector<std::string>{"新年音乐会", "星光体育馆演唱会"}));
    // A double click on a row chooses it.
    const QRect row = d.dbgProduct->visualRect(d.dbgProduct->model()->index(1, 0));
    // visualRect gives viewport coordinates, so the events go to the viewport and not to the grid.
    // Row index 1 is the second concert, 星光体育馆演唱会.
    QTest::mouseClick(d.dbgProduct->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(d.dbgProduct->viewport(), Qt::LeftButton, {}, row.center());
  });
  ASSERT_EQ(result, QDialog::Accepted);
  // The data set still stands on the chosen row after the window has closed, so the expected code
  // and time come from its current record.
  TZEKClientDataSet& products = Dm().cdsProduct;
  EXPECT_EQ(dialog_.ProductCode, products.FieldByName("PRODUCTCODE").AsString());
  EXPECT_EQ(dialog_.FullProductName,
            "星光体育馆演唱会 - " + ZEKFormatDateTimeShort(ZEKDoubleToDateTime(products.FieldByName("HAPPENTIME").AsDateTime())) +
                " - 星光体育馆");
}

TEST_F(TestSaleSearch, ACityNarrowsTheVenuesAndEmptiesTheChosenOne) {
  // Both rows are inserted before the window opens, so its lists include them: the demo's two
  // venues and this one make the three entries checked first.
  ws_.Server().Exec("INSERT INTO ZEK_PLACE_CITY (NODECODE, CITYCODE, CNAME, ENAME) VALUES ('01','021','上海','Shanghai')");
  ws_.Server().Exec("INSERT INTO ZEK_PLACE (NODECODE, OWNERCODE, PLACECODE, CNAME, ENAME, CITYCODE, ORDERNO, "
                    "GROUPCODE) VALUES ('01','00001','00003','浦江剧场','Pujiang','021','3','00002')");
  Show([&](TUITicketOfficeSearchShowTest& d) {
    TCDTicketOfficeSearchShowTest& dm = Dm();
    ASSERT_EQ(d.cbPlace->EntryCount(), 3);
    // A venue must be chosen beforehand, otherwise the null check after the change of city would
    // pass without anything having been emptied.
    d.cbPlace->ChooseEntry(0);
    EXPECT_FALSE(dm.cdsCondition.FieldByName("PLACECODE").IsNull());

    const int shanghai = EntryOf(*d.cbCity, "021");
    ASSERT_NE(shanghai, -1);
    d.cbCity->ChooseEntry(shanghai);
    EXPECT_TRUE(dm.cdsCondition.FieldByName("PLACECODE").IsNull());
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsPlaceBrief, "PLACECODE"), std::vector<std::string>{"00003"});
    EXPECT_EQ(d.cbPlace->EntryCount(), 1);
    d.Button1->click();  // nothing plays in Shanghai
    // A search without hits leaves the data set open with zero records, unlike the reset, which
    // closes it.
    EXPECT_TRUE(dm.cdsProduct.Active());
    EXPECT_EQ(dm.cdsProduct.RecordCount(), 0);
    d.Button3->click();  // an empty list chooses nothing
    EXPECT_TRUE(d.isVisible());

    // The reset frees the venues again.
    ws_.Messages().AnswerYes();
    d.Button2->click();
    EXPECT_EQ(d.cbPlace->EntryCount(), 3);
    d.Button4->click();
  });
}

TEST_F(TestSaleSearch, TheResetAsksFirstAndClearsTheList) {
  // Written before the window is shown, since the first check already depends on it: a period of 3
  // puts the end date 90 days after today.
  ws_.Home().Write("ZEKCLIENT.INI", "[SALEPERIOD]\r\nSALEPERIOD=3\r\n");
  Show([&](TUITicketOfficeSearchShowTest& d) {
    TCDTicketOfficeSearchShowTest& dm = Dm();
    EXPECT_EQ(ConditionDay("TODATE"), ZEKToday().addDays(90));
    d.cbProductClass->ChooseEntry(0);
    const std::string chosenClass = dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").AsString();
    ASSERT_FALSE(chosenClass.empty());

    // The answer is set before the click because the click itself raises the question. After a No,
    // both the chosen class and the open list must remain.
    ws_.Messages().AnswerNo();
    d.Button2->click();
    EXPECT_EQ(dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").AsString(), chosenClass);
    EXPECT_TRUE(dm.cdsProduct.Active());

    ws_.Messages().AnswerYes();
    d.Button2->click();
    EXPECT_TRUE(dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").IsNull());
    EXPECT_EQ(ConditionDay("FROMDATE"), ZEKToday());
    // The reset returns the dates to their starting values, including the configured 90 days,
    // while the class becomes null.
    EXPECT_EQ(ConditionDay("TODATE"), ZEKToday().addDays(90));
    EXPECT_FALSE(dm.cdsProduct.Active());
    EXPECT_EQ(d.cbProductClass->Text(), "");
    // Both questions are recorded, the refused one and the accepted one, hence two.
    const auto confirms = ws_.Messages().Records(TZEKMessageKind::Confirm);
    ASSERT_EQ(confirms.size(), 2u);
    EXPECT_EQ(confirms[0].Text, "您确定要重新选择查询条件吗？");
    EXPECT_EQ(confirms[0].Title, "请确认");

    // With the class cleared, the search reopens the closed list and finds all four products
    // again.
    d.Button1->click();
    EXPECT_EQ(dm.cdsProduct.RecordCount(), 4);
    d.Button4->click();
  });
}

// The rights of a product's privilege rows (valid flag and action code) with its status, for
// the login group "00002".
TEST(TestSaleSearchRules, RightsOfPrivilegeRows) {
  struct TRow {
    const char* valid;
    const char* action;
  };
  // An invalid row cancels its action wherever it stands: N1, Y1, Y8 leaves only the third flag,
  // which belongs to action 8. An exclusive sale created by the login group gets all eight flags
  // even from a single invalid row, but none when there are no rows or the status is 8.
  const struct {
    const char* name;
    std::vector<TRow> rows;
    const char* status;
    const char* isRegie;
    const char* createGroup;
    // Flags left out of the braces are false, so {true} means the first right alone and {} means
    // none.
    TZEKEarlierRights rights;
  } cases[] = {
      {"no rows", {}, "5", "N", "00001", {}},
      {"no rows, own exclusive sale", {}, "5", "Y", "00002", {}},
      {"valid rows", {{"Y", "1"}, {"Y", "2"}, {"Y", "K"}, {"Y", "Z"}}, "5", "N", "00001",
       {true, true, false, false, false, false, false, true}},
      {"withdrawn by an invalid row", {{"Y", "1"}, {"Y", "2"}, {"N", "2"}}, "5", "N", "00001", {true}},
      {"withdrawn whatever the order", {{"N", "1"}, {"Y", "1"}, {"Y", "8"}}, "5", "N", "00001",
       {false, false, true}},
      {"own exclusive sale", {{"N", "1"}}, "5", "Y", "00002", {true, true, true, true, true, true, true, true}},
      {"another group's exclusive sale", {{"Y", "1"}}, "5", "Y", "00001", {true}},
      {"status 7", {{"Y", "1"}}, "7", "N", "00001", {}},
      {"status 8, own exclusive sale", {{"Y", "1"}}, "8", "Y", "00002", {}},
      {"status 9", {{"Y", "1"}, {"Y", "2"}}, "9", "N", "00001", {}},
  };
  for (const auto& c : cases) {
    // The comparison below is a plain true or false, so this name is what tells which case failed.
    SCOPED_TRACE(c.name);
    TZEKClientDataSet privileges("cdsProductPrivilege");
    // The status travels in each privilege row, so a case without rows passes no status at all to
    // the function.
    for (const char* name : {"ISVALID", "ACTIONCODE", "STATUS"})
      privileges.AddField(TZEKFieldDef(name, TZEKFieldType::String, 8));
    privileges.CreateDataSet();
    for (const auto& r : c.rows)
      privileges.AppendRecord({TZEKValue::Text(r.valid), TZEKValue::Text(r.action), TZEKValue::Text(c.status)});
    EXPECT_TRUE(ZEKEarlierRightsOf(privileges, c.isRegie, c.createGroup, "00002") == c.rights);
  }
}

}  // namespace
}  // namespace zek::autosale

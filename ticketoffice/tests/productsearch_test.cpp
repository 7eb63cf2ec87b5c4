// The product search dialog: rights, the product filter, the query throttle, the
// configuration it reads and the products it finds on the server.
#include <gtest/gtest.h>

#include <QDate>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zek/support/clock.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uCDTicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUIProductInfoShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using testing::TZEKWorkstation;
using testing::TZEKWorkstationOptions;
using testing::ZEKDataSetTexts;

// ---------------------------------------------------------------- rights of privilege rows

struct TPrivilegeRow {
  // Whom the row speaks for: "U" a user, "L" a level, "G" a group, "D" everybody.
  const char* type;
  // "Y" grants the action, "N" withdraws it.
  const char* valid;
  // The code of the right; its first character decides, so "1X" counts as "1".
  const char* action;
};

// Builds the privilege set in memory and has it evaluated without a server. The status is copied
// into each row, as the function under test finds it there; with no rows it gets no status at all.
TZEKProductRights RightsOf(const std::vector<TPrivilegeRow>& rows, const char* status) {
  TZEKClientDataSet privileges("cdsProductPrivilege");
  // AppendRecord below fills the fields by position, so this order and the order of its values
  // belong together.
  for (const char* name : {"OBJECTTYPE", "ISVALID", "ACTIONCODE", "STATUS"})
    privileges.AddField(TZEKFieldDef(name, TZEKFieldType::String, 8));
  privileges.CreateDataSet();
  for (const auto& r : rows)
    privileges.AppendRecord({TZEKValue::Text(r.type), TZEKValue::Text(r.valid), TZEKValue::Text(r.action),
                             TZEKValue::Text(status)});
  return ZEKRightsOfPrivileges(privileges);
}

// The rights named by their codes ("12CK").
TZEKProductRights Granted(std::string_view codes) {
  TZEKProductRights rights;
  // The pointer from Right is used without a check, so pass codes that name a right; an unknown
  // letter has no flag to set.
  for (char c : codes) *rights.Right(std::string(1, c)) = true;
  return rights;
}

// The reverse of Granted. Codes come out in the fixed order of the string below, whatever order
// they were granted in, so K granted before 1 still reads "1K". A right whose code is not in that
// string would go unnoticed here.
std::string Codes(TZEKProductRights rights) {
  std::string codes;
  for (char c : std::string_view("128CGHJK"))
    if (*rights.Right(std::string(1, c))) codes += c;
  return codes;
}

// Grants come from the most specific kind of row that is valid, and withdrawals are then taken
// off. With U/N/2, G/Y/1 and G/Y/2 the group grants "12", the user's withdrawal removes 2, and "1"
// is left. With U/N/8, G/Y/1 and G/N/1 the user row, though itself a withdrawal, stops the group's
// withdrawal from counting, so "1" stays granted.
TEST(ProductRights, ByObjectTypeWithdrawalAndStatus) {
  const struct {
    const char* what;
    std::vector<TPrivilegeRow> rows;
    const char* status;
    const char* granted;
  } cases[] = {
      {"no rows", {}, "5", ""},
      {"a valid user row hides the level's rows", {{"U", "Y", "1"}, {"L", "Y", "2"}}, "5", "1"},
      {"the group's own withdrawal", {{"G", "Y", "1"}, {"G", "Y", "2"}, {"G", "N", "2"}}, "5", "1"},
      {"every right of the group", {{"G", "Y", "1"}, {"G", "Y", "2"}, {"G", "Y", "8"}, {"G", "Y", "C"},
                                    {"G", "Y", "G"}, {"G", "Y", "H"}, {"G", "Y", "J"}, {"G", "Y", "K"}}, "5",
       "128CGHJK"},
      {"status 7 grants nothing", {{"G", "Y", "1"}, {"G", "Y", "2"}}, "7", ""},
      {"status 8 grants nothing", {{"G", "Y", "1"}}, "8", ""},
      {"status 9 grants nothing", {{"G", "Y", "1"}}, "9", ""},
      {"everybody's rows when nothing more specific is valid", {{"D", "Y", "1"}, {"D", "Y", "K"}}, "5", "1K"},
      {"a withdrawn user row withdraws the group's grant", {{"U", "N", "2"}, {"G", "Y", "1"}, {"G", "Y", "2"}}, "5",
       "1"},
      {"a group's withdrawal does not reach a user's grant", {{"U", "Y", "1"}, {"U", "Y", "2"}, {"G", "N", "2"}},
       "5", "12"},
      {"a user row of any kind makes the group's withdrawal count for nothing",
       {{"U", "N", "8"}, {"G", "Y", "1"}, {"G", "N", "1"}}, "5", "1"},
      {"everybody's withdrawal counts when no user, level or group row exists",
       {{"D", "Y", "1"}, {"D", "Y", "2"}, {"D", "N", "1"}}, "5", "2"},
      {"everybody's withdrawal is ignored beside a group row", {{"G", "Y", "1"}, {"D", "N", "1"}}, "5", "1"},
      {"withdrawn rows alone grant nothing", {{"G", "N", "1"}, {"D", "N", "2"}}, "5", ""},
      {"codes count by their first character; others are ignored",
       {{"G", "Y", "1X"}, {"G", "Y", "3"}, {"G", "Y", "4"}, {"G", "Y", "Z"}, {"G", "Y", ""}}, "5", "1"},
  };
  // Both sides are compared as code strings, so a failure shows the letters that differ.
  for (const auto& c : cases) EXPECT_EQ(Codes(RightsOf(c.rows, c.status)), c.granted) << c.what;
  // Ties the eight codes to the full set: a right that All() grants but the string lacks fails
  // here.
  EXPECT_EQ(Granted("128CGHJK"), TZEKProductRights::All());
}

// The group asking is G1 throughout. An exclusive product ("Y") is listed for the group that
// created it, and being the pointed group does not help: "Y", G2, G1 is refused. Otherwise an
// agent ("1") must have created the product or be the pointed group, while a group that is no
// agent sees it in any case. An empty exclusive mark counts like "N".
TEST(ProductListFilter, ExclusiveAndAgencyProducts) {
  const struct {
    const char* agent;
    const char* regie;
    const char* created;
    const char* pointed;
    bool listed;
  } cases[] = {
      {"1", "Y", "G1", "", true},     {"1", "Y", "G2", "G1", false}, {"1", "N", "G1", "G9", true},
      {"1", "N", "G2", "G1", true},   {"1", "N", "G2", "G9", false}, {"", "Y", "G1", "", true},
      {"", "Y", "G2", "G1", false},   {"", "N", "G2", "G9", true},   {"", "", "G2", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZEKProductListed(c.agent, "G1", c.regie, c.created, c.pointed), c.listed)
        << c.agent << "/" << c.regie << "/" << c.created << "/" << c.pointed;
}

// The seven days run on from a known Sunday, so index 0 of the table is Sunday and 6 is Saturday.
// An invalid date gives an empty text.
TEST(ProductListTexts, WeekDaysAndSettingNumbers) {
  const char* const week[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ZEKWeekText(QDate(2024, 5, 5).addDays(i)), week[i]);  // 5 May 2024: Sunday
  EXPECT_EQ(ZEKWeekText(QDate()), "");

  // The fallback is 7, a value that none of the readable texts has, so it can't be mistaken for a
  // parsed one. Blanks around a number are dropped and a sign is accepted, but the whole text must
  // be a number: "3x" gives 7, not 3. 99999999999 does not fit an int and falls back as well.
  const struct {
    const char* text;
    int value;
  } numbers[] = {{"3", 3}, {" 12 ", 12}, {"+2", 2}, {"-1", -1}, {"", 7}, {"abc", 7}, {"3x", 7}, {"1.5", 7},
                 {"99999999999", 7}};
  for (const auto& n : numbers) EXPECT_EQ(ZEKSettingInteger(n.text, 7), n.value) << n.text;
}

TEST(IntroductionAddress, SchemeRule) {
  const struct {
    const char* url;
    const char* opened;
  } cases[] = {
      {"", "about:blank"},
      {"   ", "about:blank"},
      {"www.example.com/intro", "http://www.example.com/intro"},
      {"http://www.example.com", "http://www.example.com"},
      {"https://www.example.com", "https://www.example.com"},
      {"HTTP://WWW.EXAMPLE.COM", "HTTP://WWW.EXAMPLE.COM"},
      {"Https://x.cn", "Https://x.cn"},
      {"www.example.com:8080/a", "http://www.example.com:8080/a"},
      {"javascript:alert(1)", "http://javascript:alert(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZEKIntroductionAddress(c.url), c.opened) << c.url;
}

// ---------------------------------------------------------------- the dialog on the server

TZEKWorkstationOptions StationOf(const std::string& user) {
  TZEKWorkstationOptions options;
  options.LoginUser = user;
  // The demo's performances lie ahead of the real day.
  options.Now = QDateTime::currentDateTime();
  return options;
}

// Days are counted from today, so expected times move along with the day the test runs on:
// DayAt(14, 19, 30) is half past seven in the evening, two weeks ahead.
QDateTime DayAt(int days, int hour, int minute) { return QDateTime(ZEKToday().addDays(days), QTime(hour, minute)); }

// Drives the real dialog against a test workstation. A test calls Start, then changes server rows
// or writes configuration files, then Open, then Show; the callback given to Show acts as the
// clerk. What was chosen is read from the dialog's fields afterwards, since the dialog object
// outlives its showing.
class ProductSearch : public ::testing::Test {
protected:
  void Start(const std::string& user = "clerk") { station = std::make_unique<TZEKWorkstation>(StationOf(user)); }
  // Made after the configuration files are written: the module reads them when it is made.
  void Open() {
    // The old dialog goes first. With the assignment alone, the new one would be built while the
    // old one still existed.
    dialog.reset();
    dialog = std::make_unique<TUITicketOfficeSearchShow>();
    dialog->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    // The right that OK checks for. The name beside it is what the warning quotes when that right
    // is not granted.
    dialog->ActionCode = "1";
    dialog->ActionName = "售票和预定";
  }
  // The callback has to be registered first, because ShowModal comes back after the dialog is
  // closed. For that reason each callback must end by closing the dialog. The result is Accepted
  // or Rejected.
  int Show(std::function<void(TUITicketOfficeSearchShow&)> inside) {
    station->Modals().Expect<TUITicketOfficeSearchShow>(std::move(inside));
    return dialog->ShowModal();
  }
  // Belongs to the current dialog; a reference kept across Open would dangle.
  TCDTicketOfficeSearchShow& Dm() { return *dialog->DataModule(); }
  // A failed assertion leaves this method, not its caller, so the test goes on with the record
  // that was current before.
  void Choose(const char* productCode) {
    ASSERT_TRUE(Dm().cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(productCode))) << productCode;
  }
  // Drops the time of day, so conditions can be compared with plain dates.
  QDate ConditionDay(const char* field) {
    return ZEKDoubleToDateTime(Dm().cdsCondition.FieldByName(field).AsDateTime()).date();
  }
  // Collects the dialog's eight separate flags into one set and spells it as codes. A flag added
  // to the dialog must be copied here too, or the tests won't see it.
  std::string Rights() const {
    TZEKProductRights r;
    r.CanSale = dialog->CanSale;
    r.CanForeBook = dialog->CanForeBook;
    r.CanGift = dialog->CanGift;
    r.CanChangeDiscount = dialog->CanChangeDiscount;
    r.CanFreeDiscount = dialog->CanFreeDiscount;
    r.CanTicketPrice = dialog->CanTicketPrice;
    r.CanPrintOriginal = dialog->CanPrintOriginal;
    r.CanGiftPrice = dialog->CanGiftPrice;
    return Codes(r);
  }

  // Declared before the dialog, so it is destroyed after it: the dialog still has its workstation
  // while it closes down.
  std::unique_ptr<TZEKWorkstation> station;
  std::unique_ptr<TUITicketOfficeSearchShow> dialog;
};

TEST_F(ProductSearch, FindsTheDemoProductsAndHandsOverTheChoice) {
  Start("clerk");
  Open();
  const int result = Show([&](TUITicketOfficeSearchShow& d) {
    EXPECT_EQ(d.Caption(), "演出售票 - 选择演出");
    TCDTicketOfficeSearchShow& dm = Dm();
    EXPECT_EQ(ConditionDay("FROMDATE"), ZEKToday());
    // The default period is 30 days. The last demo product plays on day 30 exactly and is listed
    // below, so the end day belongs to the period.
    EXPECT_EQ(ConditionDay("TODATE"), ZEKToday().addDays(30));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "CNAME"),
              (std::vector<std::string>{"话剧《雷雨》", "新年音乐会", "儿童剧《小王子》", "星光体育馆演唱会"}));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "PLACENAME"),
              (std::vector<std::string>{"星光大剧院", "星光大剧院", "星光大剧院", "星光体育馆"}));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "PRODUCTCLASSNAME"),
              (std::vector<std::string>{"话剧", "音乐会", "儿童剧", "音乐会"}));
    // The weekday column is worked out from each performance's date, here 7, 14, 21 and 30 days
    // ahead.
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProduct, "WEEK"),
              (std::vector<std::string>{ZEKWeekText(ZEKToday().addDays(7)), ZEKWeekText(ZEKToday().addDays(14)),
                                        ZEKWeekText(ZEKToday().addDays(21)), ZEKWeekText(ZEKToday().addDays(30))}));
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsPlaceBrief, "PLACECODE").size(), 2u);
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsProductClassBrief, "PRODUCTCLASSCODE").size(), 3u);
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsCityBrief, "CNAME"), std::vector<std::string>{"北京"});

    std::vector<std::string> titles;
    for (int i = 0; i < d.dbgProduct->ColumnCount(); ++i) titles.push_back(d.dbgProduct->ColumnTitle(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"剧场名称", "上演时间", "星期", "名称(中文)", "演出类别",
                                                "是否保存客户信息"}));
    // The second row is taken, not the first, so a dialog that ignored the current record would be
    // found out.
    Choose("00000002");
    d.actOk->Execute();
  });

  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog->ProductCode, "00000002");
  EXPECT_EQ(dialog->ProductName, "新年音乐会");
  EXPECT_EQ(dialog->PlaceName, "星光大剧院");
  // Place, short date and time, and product name, joined by " - "; HappenTime below has the long
  // form of the same moment.
  EXPECT_EQ(dialog->FullProductName, "星光大剧院 - " + ZEKFormatDateTimeShort(DayAt(14, 19, 30)) + " - 新年音乐会");
  EXPECT_EQ(dialog->HappenTime, ZEKFormatDateTime(DayAt(14, 19, 30)));
  EXPECT_EQ(dialog->OwnerGroupCode, "00001");
  EXPECT_EQ(dialog->PlaceGroupCode, "00002");
  EXPECT_EQ(dialog->ProductOwnerGroup, "00001");
  EXPECT_EQ(dialog->UserRegType, "N");
  EXPECT_EQ(dialog->MapCode, "");
  EXPECT_EQ(Rights(), "128CGHJK");
  EXPECT_EQ(dialog->MemberSysEnabled, "N");
  EXPECT_EQ(dialog->PostMemberPurchaInfo, "N");
  EXPECT_EQ(dialog->PostTicketPrice_Sort, 0);
  EXPECT_EQ(Dm().ActionCode(), "1");

  // The login's node and group reach the queries as quoted literals.
  const std::vector<std::string> queries = station->Pipe().Texts("GetData");
  // Looks for the text inside each recorded query, so the checks need just the part that matters
  // and not the whole statement.
  const auto sent = [&](const std::string& text) {
    for (const auto& q : queries)
      if (q.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(sent("FROM ZEK_PLACE_CITY WHERE NodeCode = '01'"));
  EXPECT_TRUE(sent("FROM ZEK_OBJECT_PROPERTY_SHOW WHERE OBJECTTYPE = 'G' AND OBJECTCODE = '00001'"));
  EXPECT_TRUE(sent("SELECT * FROM ZEK_SYSINFO_SHOW"));
}

TEST_F(ProductSearch, ClientRegistrationTexts) {
  Start("clerk");
  // Covers each kind of value in one go: O and S read as yes, N and NULL as no. Product 4 gets its
  // N from the ELSE branch.
  station->Server().Exec("UPDATE ZEK_PRODUCT SET USERREGTYPE = CASE PRODUCTCODE WHEN '00000001' THEN 'O' "
                         "WHEN '00000002' THEN 'S' WHEN '00000003' THEN NULL ELSE 'N' END");
  Open();
  Show([&](TUITicketOfficeSearchShow& d) {
    EXPECT_EQ(ZEKDataSetTexts(Dm().cdsProduct, "calUSERREGTYPE"), (std::vector<std::string>{"是", "是", "否", "否"}));
    d.actCancel->Execute();
  });
}

TEST_F(ProductSearch, AnAgentSeesItsAgencyAndItsGrantedRightsOnly) {
  Start("seller");  // group 00002: the theatre's box office, an agent
  // Points product 3 at another group. The agent then no longer lists it, while the other three
  // stay.
  station->Server().Exec("UPDATE ZEK_PRODUCT SET POINTEDENTREPRENEUR = '00009' WHERE PRODUCTCODE = '00000003'");
  Open();
  const int result = Show([&](TUITicketOfficeSearchShow& d) {
    EXPECT_EQ(ZEKDataSetTexts(Dm().cdsProduct, "PRODUCTCODE"),
              (std::vector<std::string>{"00000001", "00000002", "00000004"}));
    Choose("00000004");
    // A double click on the row confirms the choice just as OK does.
    d.dbgProduct->OnDblClick();
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog->ProductCode, "00000004");
  // The clerk of the other tests gets all eight rights; this user gets the two that were granted.
  EXPECT_EQ(Rights(), "12");
  // The server's own check of the action, offered to other hosts, agrees.
  EXPECT_TRUE(Dm().CanExecuteAction("00000004"));
  // "8" is not among the granted "12", so the same product is now refused.
  Dm().SetActionCode("8");
  EXPECT_FALSE(Dm().CanExecuteAction("00000004"));
}

TEST_F(ProductSearch, OwnExclusiveProductHasEveryRightWithoutPrivilegeRows) {
  Start("clerk");
  // Product 1 is made exclusive and both products lose their privilege rows. That leaves the
  // exclusive mark as the one thing that can give product 1 its rights, with product 2 as the
  // counterpart that gets none.
  station->Server().Exec("UPDATE ZEK_PRODUCT SET ISREGIE = 'Y' WHERE PRODUCTCODE = '00000001'");
  station->Server().Exec("DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE PRODUCTCODE IN ('00000001', '00000002')");
  Open();
  const int result = Show([&](TUITicketOfficeSearchShow& d) {
    // Without rows nothing is granted: the dialog stays open.
    Choose("00000002");
    d.actOk->Execute();
    EXPECT_TRUE(d.isVisible());
    // Exactly one warning so far, from the refused product; the dialog can then be used again for
    // another choice.
    EXPECT_EQ(station->Messages().Records(TZEKMessageKind::Warning).size(), 1u);
    Choose("00000001");
    d.actOk->Execute();
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog->ProductCode, "00000001");
  EXPECT_EQ(Rights(), "128CGHJK");
}

TEST_F(ProductSearch, NoRightWarnsAndKeepsTheDialogOpen) {
  Start("clerk");
  Open();
  const int result = Show([&](TUITicketOfficeSearchShow& d) {
    // The status changes after the dialog has fetched its list. That OK still refuses shows that
    // it goes by the server's current state, not by the rows on screen.
    station->Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '7' WHERE PRODUCTCODE = '00000001'");
    Choose("00000001");
    d.actOk->Execute();
    ASSERT_TRUE(d.isVisible());
    const auto warnings = station->Messages().Records(TZEKMessageKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // The quoted action is the ActionName that Open sets, so a change there changes this text.
    EXPECT_EQ(warnings[0].Text, "您无权对本次演出进行“售票和预定”操作!");
    EXPECT_EQ(warnings[0].Title, "警告");
    d.btnCancel->click();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  // A refused and then cancelled dialog hands over neither a product nor rights.
  EXPECT_EQ(dialog->ProductCode, "");
  EXPECT_EQ(Rights(), "");
}

TEST_F(ProductSearch, OkNeedsAListedProduct) {
  Start("clerk");
  // Takes every product off the list. The search still runs, so the list is open but empty, which
  // is not the same as no search.
  station->Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '1'");
  Open();
  Show([&](TUITicketOfficeSearchShow& d) {
    EXPECT_TRUE(Dm().cdsProduct.Active());
    // Brings the action's state up to date with the list before it is read. Execute on the
    // disabled action returns false and does nothing.
    d.actOk->Update();
    EXPECT_FALSE(d.actOk->Enabled());
    EXPECT_FALSE(d.actOk->Execute());
    d.actCancel->Execute();
  });
  EXPECT_EQ(dialog->ProductCode, "");
}

TEST_F(ProductSearch, SalePeriodAndIntroductionSwitch) {
  const struct {
    const char* ini;  // ZEKCLIENT.INI; nullptr: none
    // The period is given in units of 30 days: 3 becomes 90 days, 2 becomes 60.
    int days;
    // Whether the introduction tab and its button are shown; without a setting they are.
    bool intro;
  } cases[] = {
      {nullptr, 30, true},
      {"[SALEPERIOD]\r\nSALEPERIOD=3\r\n", 90, true},
      {"[SALEPERIOD]\r\nSALEPERIOD=2\r\n[setProductIntro]\r\nShowProductIntro=Y\r\n", 60, true},
      {"[SALEPERIOD]\r\nSALEPERIOD=3\r\n[setProductIntro]\r\nShowProductIntro=N\r\n", 90, false},
      // Without a sale period the switch is not read.
      {"[setProductIntro]\r\nShowProductIntro=N\r\n", 30, true},
      // A period that is no number keeps the default; the switch still counts.
      {"[SALEPERIOD]\r\nSALEPERIOD=drei\r\n[setProductIntro]\r\nShowProductIntro=N\r\n", 30, false},
  };
  Start("clerk");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // One workstation serves all the cases, so the file of the case before has to go. Removing a
    // file that isn't there is no error.
    std::filesystem::remove(station->Home().File("ZEKCLIENT.INI"));
    if (c.ini) station->Home().Write("ZEKCLIENT.INI", c.ini);
    Open();
    Show([&](TUITicketOfficeSearchShow& d) {
      EXPECT_EQ(ConditionDay("FROMDATE"), ZEKToday());
      EXPECT_EQ(ConditionDay("TODATE"), ZEKToday().addDays(c.days));
      // Tabs count from 0, so 1 is the second page, the introduction. The page and the button
      // follow the same switch.
      EXPECT_EQ(d.PageControl1->isTabVisible(1), c.intro);
      EXPECT_EQ(d.btnProductInfo->isVisible(), c.intro);
      d.actCancel->Execute();
    });
  }
}

TEST_F(ProductSearch, SystemSwitchesAreLoadedUntilAProductIsConfirmed) {
  Start("clerk");
  // Sets the three switches in one statement. The ELSE branch catches every row that is not one of
  // the two named ones, so the table must hold no others that matter to the test.
  const auto setSwitches = [&](const char* member, const char* post, const char* sort) {
    station->Server().Exec(std::string("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = CASE CUSTOMMODULE WHEN 'MEMBERSYSENABLE' "
                                       "THEN '") + member + "' WHEN 'POSTMEMBERPURCHAINFO' THEN '" + post +
                           "' ELSE '" + sort + "' END");
  };
  // Shows the current dialog again without making a new one, which is what lets the test see the
  // values that are kept.
  const auto confirm = [&](const char* product) {
    return Show([&](TUITicketOfficeSearchShow& d) {
      Choose(product);
      d.actOk->Execute();
    });
  };
  setSwitches("Y", "N", "x");  // a rounding mode that is no number counts as 0
  Open();
  ASSERT_EQ(confirm("00000001"), QDialog::Accepted);
  EXPECT_EQ(dialog->MemberSysEnabled, "Y");
  EXPECT_EQ(dialog->PostMemberPurchaInfo, "N");
  EXPECT_EQ(dialog->PostTicketPrice_Sort, 0);

  // Once a product was confirmed, the dialog keeps the switches it had.
  setSwitches("N", "Y", "2");
  station->AdvanceClock(1000);
  ASSERT_EQ(confirm("00000002"), QDialog::Accepted);
  // The server now says "N" and the product is the new one, yet the switch still reads "Y": the
  // choice is renewed and the switches are not.
  EXPECT_EQ(dialog->MemberSysEnabled, "Y");
  EXPECT_EQ(dialog->ProductCode, "00000002");

  // A new dialog reads them anew; a missing rounding row leaves the number as it was.
  Open();
  ASSERT_EQ(confirm("00000001"), QDialog::Accepted);
  EXPECT_EQ(dialog->MemberSysEnabled, "N");
  EXPECT_EQ(dialog->PostMemberPurchaInfo, "Y");
  // A 2 can't come from the default, so the number was really read.
  EXPECT_EQ(dialog->PostTicketPrice_Sort, 2);
  station->Server().Exec("DELETE FROM ZEK_SYSINFO_SHOW");
  Open();
  ASSERT_EQ(confirm("00000001"), QDialog::Accepted);
  // With the rows gone, the new dialog shows its own starting values, N, N and 0, and nothing of
  // the dialog before it.
  EXPECT_EQ(dialog->MemberSysEnabled, "N");
  EXPECT_EQ(dialog->PostMemberPurchaInfo, "N");
  EXPECT_EQ(dialog->PostTicketPrice_Sort, 0);
}

TEST_F(ProductSearch, ACityNarrowsThePlaces) {
  Start("clerk");
  // Adds a second city with a single place of its own. With the two demo places that makes three,
  // so a narrowed list of one is easy to tell from the full one.
  station->Server().Exec("INSERT INTO ZEK_PLACE_CITY (NODECODE, CITYCODE, CNAME, ENAME) VALUES ('01','021','上海','Shanghai')");
  station->Server().Exec("INSERT INTO ZEK_PLACE (NODECODE, OWNERCODE, PLACECODE, CNAME, ENAME, CITYCODE, ORDERNO, "
                         "GROUPCODE) VALUES ('01','00001','00003','浦江剧场','Pujiang','021','3','00002')");
  Open();
  Show([&](TUITicketOfficeSearchShow& d) {
    TCDTicketOfficeSearchShow& dm = Dm();
    ASSERT_EQ(d.cbPlace->EntryCount(), 3);
    // A place is chosen first so that there is something to clear: choosing a city must drop it,
    // as it may lie elsewhere.
    d.cbPlace->ChooseEntry(0);
    EXPECT_FALSE(dm.cdsCondition.FieldByName("PLACECODE").IsNull());

    // Finds the entry by its key, so the test does not depend on the order of the cities; -1
    // stands for not found.
    int shanghai = -1;
    for (int i = 0; i < d.cbCity->EntryCount(); ++i)
      if (d.cbCity->EntryKey(i).AsString() == "021") shanghai = i;
    ASSERT_GE(shanghai, 0);
    d.cbCity->ChooseEntry(shanghai);
    EXPECT_TRUE(dm.cdsCondition.FieldByName("PLACECODE").IsNull());
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsPlaceBrief, "PLACECODE"), std::vector<std::string>{"00003"});
    EXPECT_EQ(d.cbPlace->EntryCount(), 1);

    // The search sends the city: no product plays in Shanghai.
    d.btnRetrieve->click();
    EXPECT_TRUE(dm.cdsProduct.Active());
    EXPECT_EQ(dm.cdsProduct.RecordCount(), 0);

    // Clears the city in the record and not through the combo box. The places come back all the
    // same, so the narrowing follows the condition itself, however it was changed.
    dm.cdsCondition.Edit();
    dm.cdsCondition.FieldByName("CITYCODE").Clear();
    dm.cdsCondition.Post();
    EXPECT_EQ(d.cbPlace->EntryCount(), 3);
    d.actCancel->Execute();
  });
}

TEST_F(ProductSearch, ResetAsksFirst) {
  Start("clerk");
  Open();
  Show([&](TUITicketOfficeSearchShow& d) {
    TCDTicketOfficeSearchShow& dm = Dm();
    // Changes one condition that is empty by default and one that has a default value, to see both
    // put back.
    dm.cdsCondition.Edit();
    dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").SetAsString("0001");
    dm.cdsCondition.FieldByName("FROMDATE").SetAsDateTime(ZEKDateTimeToDouble(DayAt(3, 0, 0)));
    dm.cdsCondition.Post();

    // The answer is set before the click, because the question is asked and answered inside it.
    station->Messages().AnswerNo();
    d.btnReset->click();
    // After "No" the conditions and the list are as they were.
    EXPECT_EQ(dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").AsString(), "0001");
    EXPECT_TRUE(dm.cdsProduct.Active());

    station->Messages().AnswerYes();
    d.btnReset->click();
    // After "Yes" the class is empty again, the first day is today, and the list is closed, since
    // its rows belonged to the old conditions.
    EXPECT_TRUE(dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").IsNull());
    EXPECT_EQ(ConditionDay("FROMDATE"), ZEKToday());
    EXPECT_FALSE(dm.cdsProduct.Active());
    const auto confirms = station->Messages().Records(TZEKMessageKind::Confirm);
    // One question for each click.
    ASSERT_EQ(confirms.size(), 2u);
    EXPECT_EQ(confirms[0].Text, "您确定要重新选择查询条件吗？");
    EXPECT_EQ(confirms[0].Title, "请确认");
    d.actCancel->Execute();
  });
}

TEST_F(ProductSearch, SearchesAreThrottledByTheQueryInterval) {
  const struct {
    const char* value;  // CONFIGURE.CONF [FreeSale] ProductQueryInterval; nullptr: no file
    int seconds;
  } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"zehn", 0}, {"10", 10}};
  Start("clerk");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "no file");
    std::filesystem::remove(station->Home().File("CONFIGURE.CONF"));
    if (c.value) station->Home().Write("CONFIGURE.CONF", std::string("[FreeSale]\r\nProductQueryInterval=") + c.value + "\r\n");
    // The data module is used alone here, without a dialog, and made after the file is written
    // because it reads the interval when it is made.
    TCDTicketOfficeSearchShow dm;
    dm.SetContext(ClientRuntime().LoginContext().AsString());
    EXPECT_EQ(dm.QueryInterval(), c.seconds);
    // Fills in the default conditions that a search works with.
    dm.ResetCondition();
    // Closes the list before it searches, so an open list afterwards means that this very search
    // was carried out. Without that, the result of the one before would hide an ignored search.
    const auto searches = [&] {
      dm.cdsProduct.Close();
      dm.actRetrieve->Execute();
      return dm.cdsProduct.Active();
    };
    EXPECT_TRUE(searches());  // the first search never waits
    // With no usable interval a second search goes through at once, and there is no wait to
    // measure.
    if (c.seconds == 0) {
      EXPECT_TRUE(searches());
      continue;
    }
    // Checks the limit to the millisecond. With 10 seconds, the search at 9999 ms is ignored and
    // the one at 10000 ms goes through. Had the ignored one started a new wait, the next could not
    // run before 19999 ms.
    station->AdvanceClock(c.seconds * 1000 - 1);
    EXPECT_FALSE(searches());
    station->AdvanceClock(1);
    EXPECT_TRUE(searches());  // so the ignored search did not restart the wait
    // A search that was carried out does start a new wait, so the same limit applies once more,
    // counted from that search.
    station->AdvanceClock(c.seconds * 1000 - 1);
    EXPECT_FALSE(searches());
    station->AdvanceClock(1);
    EXPECT_TRUE(searches());
  }
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// The seat window keeps the dialog between choices: each time it opens on its list, so Enter
// takes the chosen performance, whatever had the focus when it closed.
TEST_F(ProductSearch, ReopenedDialogHasItsListFocusedAndEnterChooses) {
  Start("clerk");
  Open();
  Show([&](TUITicketOfficeSearchShow& d) {
    EXPECT_EQ(d.focusWidget(), d.dbgProduct);
    // Leaves the dialog on the other page with the focus on a button, the state that the next
    // showing must not inherit.
    d.PageControl1->setCurrentWidget(d.tsIntro);
    d.btnReset->setFocus();
    d.actCancel->Execute();
  });
  // No Open in between: this is the same dialog object, shown a second time.
  const int result = Show([&](TUITicketOfficeSearchShow& d) {
    EXPECT_EQ(d.PageControl1->currentWidget(), d.tsSearch);
    // An assertion that stops the callback, because the key press below is sent to this widget and
    // must reach the list.
    ASSERT_EQ(d.focusWidget(), d.dbgProduct);
    Choose("00000003");
    // Return in the list confirms the current row, with no click on OK.
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog->ProductCode, "00000003");
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// 上演时间 takes a date typed with "/" as well as with "-", tabbed into as a clerk does.
TEST_F(ProductSearch, PerformanceDatesTakeEitherSeparator) {
  Start("clerk");
  Open();
  Show([&](TUITicketOfficeSearchShow& d) {
    // Types the date in the given pattern and leaves the field with Tab, after which the value is
    // expected in the condition record. The pattern "yyyy/M/d" writes no leading zeros,
    // "yyyy-MM-dd" does, so both ways of typing are covered.
    const auto typeInto = [](TZEKDBDateTimeEdit* edit, const QDate& day, const char* pattern) {
      edit->setFocus(Qt::TabFocusReason);
      QTest::keyClicks(edit, day.toString(QString::fromLatin1(pattern)));
      QTest::keyClick(edit, Qt::Key_Tab);
    };
    // Days 10 to 22 take in the performances on days 14 and 21 and leave out those on days 7 and
    // 30, so each end of the period has to work for the list to match.
    const QDate from = ZEKToday().addDays(10);
    const QDate to = ZEKToday().addDays(22);
    typeInto(d.dtFromDate, from, "yyyy/M/d");
    typeInto(d.dtToDate, to, "yyyy-MM-dd");
    EXPECT_EQ(ConditionDay("FROMDATE"), from);
    EXPECT_EQ(ConditionDay("TODATE"), to);
    d.btnRetrieve->click();
    EXPECT_EQ(ZEKDataSetTexts(Dm().cdsProduct, "CNAME"), (std::vector<std::string>{"新年音乐会", "儿童剧《小王子》"}));
    d.actCancel->Execute();
  });
}

}  // namespace
}  // namespace zek

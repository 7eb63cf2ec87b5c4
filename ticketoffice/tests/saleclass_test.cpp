// Sale-class records, the shared data module and which classes apply to a selection.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zek/services/ZEKCATicketOffice.h"
#include "zek/support/clock.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/testing/dataset_texts.h"

namespace zek {
namespace {


// The text is a kind prefix and the name, cut at 20 bytes with two bytes for a Chinese character.
// The prefix takes 8 bytes (three spaces, a bar and two characters), which leaves 12 for the name:
// six Chinese characters or twelve letters. After "A" and five characters 11 are used, and a sixth
// would need 13, so the text ends at 19. Sort codes outside the known ones, and an empty one, get
// the ordinary sale prefix.
TEST(SaleClassListText, PrefixAndCut) {
  const struct {
    const char* sort;
    const char* name;
    const char* text;
  } cases[] = {
      {"01", "普通票", " 售票 | 普通票"},
      {"05", "团体提票", " 提票 | 团体提票"},
      {"08", "赠票", " 赠票 | 赠票"},
      {"", "其他", " 售票 | 其他"},
      {"99", "其他", " 售票 | 其他"},
      {"01", "金卡会员九折", " 售票 | 金卡会员九折"},        // exactly 20 bytes
      {"01", "A演出演出演出演出", " 售票 | A演出演出演"},     // 19: a character is not split
      {"01", "ABCDEFGHIJKLMN", " 售票 | ABCDEFGHIJKL"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZEKSaleClassListText(c.sort, c.name), c.text) << c.name;
}

// ---------------------------------------------------------------- applicability

struct TLevelRow {
  const char* level;
  const char* total;
  const char* gift;
  const char* discount;
};

// One privilege row. For type "L" the object is a user level and the group must be the clerk's
// own, "D" is the system-wide grant and "M" the member one. The level is the price level the grant
// covers.
struct TGrant {
  const char* type;  // "L", "D", "M"
  const char* object;
  const char* group;
  const char* level;
  const char* valid;
};

// Matches what Clerk() logs in by default, level "G" in group "G01", so a class with this grant is
// open to the default clerk.
TGrant UserGrant(const char* level, const char* valid = "Y") { return {"L", "G", "G01", level, valid}; }
TGrant SystemGrant(const char* level, const char* valid = "Y") { return {"D", "(SYSTEM)", "00000", level, valid}; }
TGrant MemberGrant(const char* level, const char* valid = "Y") { return {"M", "01", "00000", level, valid}; }

// The default period covers the fixture's frozen time, so a row names its dates just when the
// period is what it tests.
struct TClassRow {
  TClassRow(const char* c, int n, std::vector<TLevelRow> l, std::vector<TGrant> g,
            const char* from = "2024-01-01 00:00:00", const char* to = "2024-12-31 23:59:59")
      : code(c), ticketNum(n), levels(std::move(l)), grants(std::move(g)), apply(from), end(to) {}
  const char* code;
  int ticketNum;
  std::vector<TLevelRow> levels;
  std::vector<TGrant> grants;
  const char* apply;
  const char* end;
};

TLevelRow Package(const char* level) { return {level, "100", nullptr, nullptr}; }
TLevelRow Gift(const char* level, const char* free) { return {level, nullptr, free, nullptr}; }
TLevelRow Discount(const char* level) { return {level, nullptr, nullptr, "80"}; }

// The three sets as SaleClassApply and SaleClassTest take them, without the shared module.
// ZEKPrepareSaleClassSets must run before CreateDataSet, as it sets the three up together; after
// that the class set alone is created here.
struct TClassSets {
  TZEKClientDataSet classes{"cdsSaleClass"}, levels{"cdsLevel"}, privileges{"cdsPrivileges"};

  explicit TClassSets(const std::vector<TClassRow>& rows) {
    ZEKPrepareSaleClassSets(classes, levels, privileges);
    classes.CreateDataSet();
    for (const auto& c : rows) {
      classes.Append();
      Set(classes, "NODECODE", "01");
      Set(classes, "PRODUCTCODE", "00000001");
      Set(classes, "SALECLASSCODE", c.code);
      Set(classes, "SORTCODE", "01");
      Set(classes, "CNAME", c.code);
      classes.FieldByName("TICKETNUM").SetAsInteger(c.ticketNum);
      Set(classes, "APPLYTIME", c.apply);
      Set(classes, "ENDTIME", c.end);
      // The level and privilege rows below belong to the current class, so the class has to be
      // posted first.
      classes.Post();
      for (const auto& l : c.levels) {
        levels.Append();
        Set(levels, "NODECODE", "01");
        Set(levels, "PRODUCTCODE", "00000001");
        Set(levels, "SALECLASSCODE", c.code);
        Set(levels, "PRICELEVEL", l.level);
        Set(levels, "TOTALPRICES", l.total);
        Set(levels, "GIFTNUM", l.gift);
        Set(levels, "DISCOUNT", l.discount);
        levels.Post();
      }
      for (const auto& g : c.grants) {
        privileges.Append();
        Set(privileges, "NODECODE", "01");
        Set(privileges, "PRODUCTCODE", "00000001");
        Set(privileges, "OBJECTTYPE", g.type);
        Set(privileges, "OBJECTCODE", g.object);
        Set(privileges, "GROUPCODE", g.group);
        Set(privileges, "SALECLASSCODE", c.code);
        Set(privileges, "SALECLASSLEVEL", g.level);
        Set(privileges, "ISVALID", g.valid);
        privileges.Post();
      }
    }
    classes.MergeChangeLog();
  }

  static void Set(TZEKClientDataSet& ds, const char* field, const char* value) {
    if (value != nullptr) ds.FieldByName(field).SetAsString(value);
  }
};

// Writes the seat counts as the text SaleClassApply reads, one "level=count" line for each entry
// of FPriceLevel and in its order. A level the test does not name is written as "0", so {{"A",
// "2"}} gives "A=2" and zeros for the rest.
std::string SeatCounts(const std::map<std::string, std::string>& counts) {
  std::string text;
  for (const char* level : FPriceLevel) {
    auto it = counts.find(level);
    text += std::string(level) + "=" + (it == counts.end() ? "0" : it->second) + "\r\n";
  }
  return text;
}

TZEKContext Clerk(const char* level = "G") {
  TZEKContext context;
  context.SetLoginNodeCode("01");
  context.SetLoginUserCode("clerk");
  context.SetLoginGroupCode("G01");
  context.SetLoginUserLevel(level);
  return context;
}

// The frozen time of 10:00:00 lies one second after the end of class EXPIRED and one second before
// the start of NOTYET, so both ends of the period are tested at their edge. The messages object
// catches prompts, which SaleClassApply raises when nothing fits.
class SaleClassApplyTest : public ::testing::Test {
protected:
  TZEKFrozenClock clock{QDateTime(QDate(2024, 5, 10), QTime(10, 0, 0))};
  testing::TZEKTestMessages messages;
};

// The seats of a level must fill whole tickets. PKG2 takes 2 seats a ticket, so 4 fit and 5 leave
// one over. GIFT21 counts 2 paid and 1 free as a group of 3, so 6 fit and 5 do not. In DISC3 the
// levels are tested one by one: 3 seats in A fit, but 2 in B make the class a misfit.
TEST_F(SaleClassApplyTest, CodesOfClassesBySelection) {
  // The grants are weighed in order. A withdrawn user grant (USERGONE) closes the class even where
  // the system grant is valid, while a withdrawn system grant (SYSGONE) counts as no grant. A
  // valid member grant beside the user's turns the result into scaMember; a withdrawn one leaves
  // it ordinary.
  TClassSets sets({
      {"PKG2", 2, {Package("A")}, {UserGrant("A")}},
      {"GIFT21", 2, {Gift("A", "1")}, {UserGrant("A")}},
      {"DISC3", 3, {Discount("A"), Discount("B")}, {UserGrant("A"), UserGrant("B")}},
      {"NOC", 1, {Package("A"), Package("B"), Package("D")}, {UserGrant("A"), UserGrant("C")}},
      {"LEVELC", 1, {Package("A")}, {{"L", "C", "G01", "A", "Y"}}},
      {"USERGONE", 1, {Package("A")}, {UserGrant("A", "N"), SystemGrant("A")}},
      {"SYSTEM", 1, {Package("A")}, {SystemGrant("A")}},
      {"SYSGONE", 1, {Package("A")}, {SystemGrant("A", "N")}},
      {"OTHERGRP", 1, {Package("A")}, {{"L", "G", "G02", "A", "Y"}}},
      {"MEMBER", 1, {Package("A")}, {UserGrant("A"), MemberGrant("A")}},
      {"MEMGONE", 1, {Package("A")}, {UserGrant("A"), MemberGrant("A", "N")}},
      {"MEMLATER", 2, {Discount("A"), Discount("B")}, {UserGrant("A"), MemberGrant("A"), UserGrant("B")}},
      {"EXPIRED", 1, {Package("A")}, {UserGrant("A")}, "2024-01-01 00:00:00", "2024-05-10 09:59:59"},
      {"NOEND", 1, {Package("A")}, {UserGrant("A")}, "2024-01-01 00:00:00", nullptr},
      {"NOTYET", 1, {Package("A")}, {UserGrant("A")}, "2024-05-10 10:00:01", "2024-12-31 00:00:00"},
      {"NOMETHOD", 1, {{"A", nullptr, nullptr, nullptr}}, {UserGrant("A")}},
      {"PKG0", 0, {Package("A")}, {UserGrant("A")}},
      {"GIFT00", 0, {Gift("A", "0")}, {UserGrant("A")}},
  });
  struct TCase {
    TCase(const char* c, std::map<std::string, std::string> s, int k, const char* level = "G")
        : cls(c), seats(std::move(s)), code(k), userLevel(level) {}
    const char* cls;
    std::map<std::string, std::string> seats;
    int code;
    const char* userLevel;
  };
  // scaNotApplicable covers what cannot be tested at all: a class outside its period or without an
  // end time, a level without any price method, a group size of zero (PKG0, or GIFT00 with 0 + 0
  // seats) and a seat count that is not a number.
  const TCase cases[] = {
      {"PKG2", {{"A", "5"}}, scaCountMisfit},
      {"PKG2", {{"A", "4"}}, scaOrdinary},
      {"GIFT21", {{"A", "6"}}, scaOrdinary},
      {"GIFT21", {{"A", "5"}}, scaCountMisfit},
      {"DISC3", {{"A", "2"}}, scaCountMisfit},
      {"DISC3", {{"A", "3"}}, scaOrdinary},
      {"DISC3", {{"A", "3"}, {"B", "2"}}, scaCountMisfit},
      {"DISC3", {{"A", "3"}, {"B", "3"}}, scaOrdinary},
      {"NOC", {{"C", "1"}}, scaNoLevel},
      {"NOC", {{"A", "1"}}, scaOrdinary},  // levels without seats are not tested
      {"LEVELC", {{"A", "1"}}, scaOrdinary, "A"},  // level "A" is tested as "C"
      {"LEVELC", {{"A", "1"}}, scaNotGranted, "G"},
      {"USERGONE", {{"A", "1"}}, scaWithdrawn},
      {"SYSTEM", {{"A", "1"}}, scaOrdinary},
      {"SYSGONE", {{"A", "1"}}, scaNotGranted},
      {"OTHERGRP", {{"A", "1"}}, scaNotGranted},
      {"MEMBER", {{"A", "1"}}, scaMember},
      {"MEMGONE", {{"A", "1"}}, scaOrdinary},
      {"MEMLATER", {{"A", "2"}, {"B", "1"}}, scaCountMisfit},  // the member level passed, B did not
      {"MEMLATER", {{"A", "2"}, {"B", "2"}}, scaMember},
      {"EXPIRED", {{"A", "1"}}, scaNotApplicable},
      {"NOEND", {{"A", "1"}}, scaNotApplicable},
      {"NOTYET", {{"A", "1"}}, scaNotApplicable},
      {"NOMETHOD", {{"A", "1"}}, scaNotApplicable},
      {"PKG0", {{"A", "2"}}, scaNotApplicable},
      {"GIFT00", {{"A", "2"}}, scaNotApplicable},
      {"PKG2", {{"A", "x"}}, scaNotApplicable},
  };
  const double now = ZEKDateTimeToDouble(ZEKNow());
  for (const auto& c : cases) {
    // SaleClassTest is given no class code. It works on the current row, so the class must be
    // found first.
    ASSERT_TRUE(sets.classes.Locate("SALECLASSCODE", TZEKValue::Text(c.cls))) << c.cls;
    std::vector<std::pair<std::string, std::string>> counts;
    // The counts go in as pairs, with "0" for levels the case leaves out; such levels are passed
    // over, which is why NOC with one seat in A is ordinary.
    for (const char* level : FPriceLevel) {
      auto it = c.seats.find(level);
      counts.emplace_back(level, it == c.seats.end() ? "0" : it->second);
    }
    EXPECT_EQ(TTicketOfficeShowImpl::SaleClassTest(Clerk(c.userLevel), counts, now, sets.classes, sets.levels,
                                                   sets.privileges),
              c.code)
        << c.cls << " " << c.seats.begin()->first << "=" << c.seats.begin()->second;
  }
}

// The untestable classes stand before, between and after the good ones, to show that they are
// skipped and do not end the walk. The number after '=' is the class's result: 0 for the ordinary
// class, 3 for the one with a member grant.
TEST_F(SaleClassApplyTest, UsableClassesAreListedAfterUntestableOnes) {
  TClassSets sets({
      {"PKG0", 0, {Package("A")}, {UserGrant("A")}},
      {"OK", 1, {Package("A")}, {UserGrant("A")}},
      {"NOMETHOD", 1, {{"A", nullptr, nullptr, nullptr}}, {UserGrant("A")}},
      {"MEMBER", 1, {Package("A")}, {UserGrant("A"), MemberGrant("A")}},
      {"GIFT00", 0, {Gift("A", "0")}, {UserGrant("A")}},
  });
  TTicketOfficeShowImpl apply;
  apply.SetContext(Clerk().AsString());
  EXPECT_TRUE(apply.SaleClassApply(SeatCounts({{"A", "2"}}), sets.classes, sets.levels, sets.privileges));
  EXPECT_EQ(apply.ApplicableSaleClasses, (std::vector<std::string>{"OK=0", "MEMBER=3"}));
  EXPECT_EQ(apply.SaleClassCodeStr, "OK=0\r\nMEMBER=3\r\n");
  EXPECT_TRUE(messages.Records().empty());
  // The walk must leave the set's controls enabled, or controls bound to it would stop following
  // the current class.
  EXPECT_FALSE(sets.classes.ControlsDisabled());
}

TEST_F(SaleClassApplyTest, NoUsableClassPrompts) {
  TClassSets sets({{"PKG2", 2, {Package("A")}, {UserGrant("A")}}});
  TTicketOfficeShowImpl apply;
  apply.SetContext(Clerk().AsString());
  // A result from an earlier selection; it must be gone after a failed one, or the next window
  // could offer classes that do not fit. Three seats do not fill tickets of 2.
  apply.SaleClassCodeStr = "OLD=0\r\n";
  EXPECT_FALSE(apply.SaleClassApply(SeatCounts({{"A", "3"}}), sets.classes, sets.levels, sets.privileges));
  EXPECT_EQ(apply.SaleClassCodeStr, "");
  EXPECT_TRUE(apply.ApplicableSaleClasses.empty());
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Prompt);
  EXPECT_EQ(messages.Records()[0].Text, "没有合适的销售政策出票！");
  EXPECT_EQ(messages.Records()[0].Title, "Message");
}

// ---------------------------------------------------------------- the shared data module

TEST(TicketOfficeShowDM, MemberSearchKindsAndGlobal) {
  {
    // The global pointer is set while this object lives and cleared by its destructor, hence the
    // inner block.
    TTicketOfficeShowDM dm;
    EXPECT_EQ(TicketOfficeShowDM, &dm);
    EXPECT_EQ(zek::testing::ZEKDataSetTexts(dm.cdsSearchMemIndex, "IndexNum"),
              (std::vector<std::string>{"CarID", "MemberID", "MemberName", "IdentTypeID", "Telephone", "Mobile"}));
    EXPECT_EQ(zek::testing::ZEKDataSetTexts(dm.cdsSearchMemIndex, "IndexName"),
              (std::vector<std::string>{"会员卡号", "会员编号", "会员名称", "证件类型", "电话", "手机"}));
    // The rows were already there after construction, so a second run must leave six and not
    // twelve.
    dm.DataModuleCreate();
    EXPECT_EQ(dm.cdsSearchMemIndex.RecordCount(), 6);
    EXPECT_EQ(dm.cdsSearchMemCondition.FieldByName("MemberID").Def().ShownLabel(), "会员编号");
  }
  EXPECT_EQ(TicketOfficeShowDM, nullptr);
}

// The demo's classes load into the module's records and list in code page 936 order:
// sale classes by name, then pick-up, then gift.
TEST(TicketOfficeShowDMOnServer, ClassesListByTheirText) {
  // Code page 936 orders common characters by their pinyin, so within the sale prefix the names
  // run jin, mai, pu, si, xue, and the prefixes themselves shou, ti, zeng. A sort by UTF-8 bytes
  // would give another order.
  testing::TZEKWorkstation ws;
  TTicketOfficeShowDM dm;
  dm.cdsSaleClass.SetData(TCATicketOffice().GetSaleClass(ClientRuntime().LoginContext().AsString(), "00000001"));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(dm.cdsSaleClass, "SALECLASSCODE"),
            (std::vector<std::string>{"07", "04", "01", "03", "02", "05", "06"}));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(dm.cdsSaleClass, "LISTSALECLASS"),
            (std::vector<std::string>{" 售票 | 金卡会员九折", " 售票 | 买二赠一", " 售票 | 普通票", " 售票 | 四人套票",
                                      " 售票 | 学生票", " 提票 | 团体提票", " 赠票 | 赠票"}));
  // Moving to a class is enough: the level and privilege sets then show the rows of that class.
  // Class 03 is the four-seat package, so its rule has a total price.
  ASSERT_TRUE(dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text("03")));
  EXPECT_GT(dm.cdsSaleClassLevel.RecordCount(), 0);
  EXPECT_EQ(dm.cdsSaleClassLevel.FieldByName("SALECLASSCODE").AsString(), "03");
  EXPECT_FALSE(dm.cdsSaleClassLevel.FieldByName("TOTALPRICES").AsString().empty());
  EXPECT_GT(dm.cdsSaleClassPrivileges.RecordCount(), 0);
  EXPECT_EQ(dm.cdsSaleClass.FieldByName("ISVIEW").AsString(), "N");
}

}  // namespace
}  // namespace zek

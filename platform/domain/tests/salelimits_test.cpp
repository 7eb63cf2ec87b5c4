// The sale-limit checkers: the lists they are given are parsed into checked column names
// and values, and the checks run against the real server on a fresh demo database.
#include "zek/domain/sale/ZEKSaleLimits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zek/foundation/ZEKContext.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/testing/test_server.h"
#include "zek/services/ZEKCALogin.h"

using namespace zek;

namespace {

// Used both to fill the demo data and to log in, so the two must stay the same string.
const char kPassword[] = "demo-pw";

using TConditions = std::vector<std::pair<std::string, std::string>>;

// Names come back in the column's own spelling, so "groupcode" returns as GroupCode. Blanks around
// a name and empty lines are dropped, and lines may end in "\n" or "\r\n". A repeat is found
// regardless of case, which is why NODECODE after NodeCode throws.
TEST(SaleMoneyLists, FieldsAreKnownColumnsEachOnce) {
  EXPECT_EQ(ZEKParseSaleMoneyFields("NodeCode\r\n groupcode \n\nMaxSaleMoney"),
            (std::vector<std::string>{"NodeCode", "GroupCode", "MaxSaleMoney"}));
  EXPECT_TRUE(ZEKParseSaleMoneyFields("").empty());
  for (const char* bad : {"NodeCode\nZEKPASSWORD", "NodeCode, GroupCode", "*", "NodeCode\nNODECODE",
                          "(SELECT 1)", "GroupCode--"})
    EXPECT_THROW(ZEKParseSaleMoneyFields(bad), EZEKSaleLimitError) << bad;
}

// Quotes are stripped and a doubled quote inside them becomes one: 'O''Brien''s' gives O'Brien's.
// An unquoted 00001 stays text and keeps its leading zeros. A quoted empty value is accepted,
// while "NodeCode=" with nothing after it is refused.
TEST(SaleMoneyLists, ConditionsAreAColumnAndOneValue) {
  struct TCase {
    const char* text;
    TConditions parsed;
  } good[] = {
      {"NodeCode='01'\r\nGroupCode = '00001'\nCreateGroup='00001'",
       {{"NodeCode", "01"}, {"GroupCode", "00001"}, {"CreateGroup", "00001"}}},
      {"GroupName='O''Brien''s'", {{"GroupName", "O'Brien's"}}},
      {"GroupCode=00001", {{"GroupCode", "00001"}}},
      {"GroupName=''", {{"GroupName", ""}}},
      {"\n  \n", {}},
  };
  for (const auto& c : good) EXPECT_EQ(ZEKParseSaleMoneyConditions(c.text), c.parsed) << c.text;

  for (const char* bad : {"NodeCode='01' OR '1'='1'", "NodeCode='01';DROP TABLE ZEK_USER", "NodeCode='01",
                          "NodeCode", "NodeCode=", "Password='x'", "NodeCode<>'01'", "1=1", "NodeCode=01 OR 1=1",
                          "(NodeCode)='01'", "NodeCode='01'--"})
    EXPECT_THROW(ZEKParseSaleMoneyConditions(bad), EZEKSaleLimitError) << bad;
}

class SaleLimits : public ::testing::Test {
protected:
  // Contexts come from a real login because the server is told to require a session.
  SaleLimits() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    ZEKFillDemoData(*server_.OpenDirect(), kPassword);
    client_.SetHost("127.0.0.1");
    client_.SetPort(server_.Port());
  }
  ~SaleLimits() override { client_.SetActive(false); }

  std::string Login(const std::string& user) { return TCALogin(client_).Login("01", user, kPassword); }

  // Declared before client_, so it is destroyed after it and the server outlives the client that
  // talks to it.
  zek::testing::TZEKTestServer server_;
  TqxORBClient client_;
};

// A count within the limit comes back unchanged, and one above it comes back as the negated limit:
// 11 against 10 gives -10. Zero is answered with 1.
TEST_F(SaleLimits, TheTicketLimitIsUsedThroughItsInterface) {
  const std::string context = Login("seller");  // the theatre's box office: 10 per sale
  std::unique_ptr<IMaxSaleTicketNum> limit = std::make_unique<TMaxSaleTicketNum>(client_);
  EXPECT_EQ(limit->GetAllowedTicketNum(context, 0, "00000001"), 1);
  EXPECT_EQ(limit->GetAllowedTicketNum(context, 10, "00000001"), 10);
  EXPECT_EQ(limit->GetAllowedTicketNum(context, 11, "00000001"), -10);
}

TEST_F(SaleLimits, TheSalePointsMoneyRowAsTheSaleWindowAsksForIt) {
  const std::string context = Login("clerk");
  TZEKContext ctx;
  ctx.SetAsString(context);
  const std::string fields =
      "NodeCode\r\nGroupCode\r\nActualSaleMoney\r\nGroupName\r\nMaxSaleMoney\r\nCreateUser\r\nCreateUserName\r\n"
      "CreateTime\r\nGroupOwnerCode\r\nCreateGroup\r\nCreateGroupName";
  // The node and group are unpacked from the login context, so this request names the clerk's own
  // row.
  const std::string conditions = "NodeCode='" + ctx.LoginNodeCode() + "'\r\nGroupCode='" + ctx.LoginGroupCode() +
                                 "'\r\nCreateGroup='00001'";
  TGroupMaxSaleMoney checker(client_);
  IGroupMaxSaleMoney& money = checker;
  TZEKClientDataSet data;
  money.LoadGroupMaxSaleMoney(fields, conditions, context, data);
  ASSERT_EQ(data.RecordCount(), 1);
  EXPECT_EQ(data.FieldByName("GroupName").AsString(), "城市票务中心");
  const double limit = static_cast<double>(kZEKDemoCityMaxSaleMoney);
  EXPECT_DOUBLE_EQ(data.FieldByName("MaxSaleMoney").AsFloat(), limit);
  // One column for each of the eleven names in the field list, and no extra ones.
  EXPECT_EQ(data.FieldCount(), 11);
  // One below and one above the limit; a sum exactly at the limit is not covered here.
  EXPECT_TRUE(money.CheckGroupMaxSaleMoney("01", "00001", context, limit - 1));
  EXPECT_FALSE(money.CheckGroupMaxSaleMoney("01", "00001", context, limit + 1));

  // The earlier sale window's two lines, by the login group.
  money.LoadGroupMaxSaleMoney("NodeCode\nGroupCode\nActualSaleMoney", "NodeCode='01'\nGroupCode='00001'", context, data);
  // The same data set is loaded a second time; a count of 1 shows that the new row replaced the
  // old one.
  EXPECT_EQ(data.RecordCount(), 1);

  // Refused before anything is sent, and by the server when another node is named.
  EXPECT_THROW(money.LoadGroupMaxSaleMoney("NodeCode\nZEKPASSWORD", conditions, context, data), EZEKSaleLimitError);
  EXPECT_THROW(money.LoadGroupMaxSaleMoney(fields, "GroupCode='1' OR '1'='1'", context, data), EZEKSaleLimitError);
  // This condition is well formed and gets past the parser, so the refusal is expected only as a
  // std::exception, not as EZEKSaleLimitError.
  EXPECT_THROW(money.LoadGroupMaxSaleMoney(fields, "NodeCode='02'", context, data), std::exception);
}

}  // namespace

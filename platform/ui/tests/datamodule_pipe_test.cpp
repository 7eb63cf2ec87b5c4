// A data module's change sets through the SQL pipe against the real server: a taken one is
// merged, a refused one cancelled with the server's message under the module's title.
#include <gtest/gtest.h>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/testing/test_server.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCADBPipe2.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/testing/scripts.h"

using namespace zek;

namespace {

class DataModulePipe : public ::testing::Test {
protected:
  void SetUp() override {
    server_.Exec(R"sql(
      CREATE TABLE ZEK_TEST_CLIENT (CLIENTCODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40));
      INSERT INTO ZEK_TEST_CLIENT VALUES ('C1', 'O''Brien'), ('C2', '李四');
    )sql");
    module.ctx.SetLoginNodeCode("01");
    rows.SetData(pipe.GetData(module.ctx.AsString(), "SELECT CLIENTCODE, NAME FROM ZEK_TEST_CLIENT ORDER BY CLIENTCODE"));
  }

  std::string Names() {
    TZEKClientDataSet check;
    check.SetData(pipe.GetData("ctx", "SELECT NAME FROM ZEK_TEST_CLIENT ORDER BY CLIENTCODE"));
    std::string out;
    for (check.First(); !check.Eof(); check.Next()) out += check.FieldByName("NAME").AsString() + ";";
    return out;
  }

  zek::testing::TZEKTestServer server_;
  zek::testing::TZEKBrokerClientScope client_{server_.Port()};
  TCADBPipe pipe;
  TZEKDataModule module{nullptr, "CDClients", "客户"};
  TZEKClientDataSet rows;
  zek::testing::TZEKTestMessages messages;
};

}  // namespace

TEST_F(DataModulePipe, ATakenChangeSetIsMergedAndARefusedOneCancelled) {
  ASSERT_EQ(rows.RecordCount(), 2);
  ASSERT_TRUE(rows.Locate("CLIENTCODE", TZEKValue::Text("C2")));
  rows.Edit();
  rows.FieldByName("NAME").SetAsString("王五");
  rows.Post();
  EXPECT_TRUE(module.ApplyUpdates(rows, pipe, "ZEK_TEST_CLIENT"));
  EXPECT_EQ(rows.ChangeCount(), 0);
  EXPECT_EQ(Names(), "O'Brien;王五;");
  EXPECT_TRUE(messages.Records().empty());

  // Someone renames C1 meanwhile: our edit is refused, nothing of it applied, the row shows
  // its old value again.
  TCADBPipe2().ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET NAME = 'other' WHERE CLIENTCODE = 'C1'");
  ASSERT_TRUE(rows.Locate("CLIENTCODE", TZEKValue::Text("C1")));
  rows.Edit();
  rows.FieldByName("NAME").SetAsString("mine");
  rows.Post();
  EXPECT_FALSE(module.ApplyUpdates(rows, pipe, "ZEK_TEST_CLIENT"));
  EXPECT_EQ(rows.ChangeCount(), 0);
  ASSERT_TRUE(rows.Locate("CLIENTCODE", TZEKValue::Text("C1")));
  EXPECT_EQ(rows.FieldByName("NAME").AsString(), "O'Brien");
  EXPECT_EQ(Names(), "other;王五;");
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_FALSE(messages.Records()[0].Text.empty());
  EXPECT_EQ(messages.Records()[0].Title, "客户");
}

/*
 * Checks the registry of named control-centre tools and the service that runs them. A tool is
 * registered with a caption, a run callback and an enabled callback. The service, once given a
 * context and the product wrapper, finds the tool by name and hands both objects to its callbacks.
 * The wrapper reads the current row of whichever data set it was last pointed at, so the test
 * changes rows and watches the answers change.
 */
#include <gtest/gtest.h>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKSnapInCore.h"

using namespace zek;

namespace {

void MakeProducts(TZEKClientDataSet& ds) {
  for (const char* name : {"PRODUCTCODE", "MAPCODE", "CNAME", "STATUS", "CREATEUSER"}) {
    TZEKFieldDef def;
    def.Name = name;
    def.Type = TZEKFieldType::String;
    def.Size = 40;
    ds.AddField(def);
  }
  TZEKFieldDef happen;
  happen.Name = "HAPPENTIME";
  happen.Type = TZEKFieldType::DateTime;
  ds.AddField(happen);
  ds.CreateDataSet();
}

struct SnapInFixture : ::testing::Test {
  void TearDown() override {
    // The registry outlives a test, so every remaining tool is removed by name. The data set was a
    // local of the test body and is already destroyed here, hence the null pointer for the
    // wrapper.
    for (const auto& t : RegisteredpsCtrlCenterSnapIns()) UnRegisterpsCtrlCenterSnapIn(t.name);
    GetProductWrapperIntf()->SetProductDataSet(nullptr);
  }
};

}  // namespace

TEST_F(SnapInFixture, ToolsRunByNameWithContextAndWrapper) {
  std::string seen;
  RegisterpsCtrlCenterSnapIn(
      "TicketFaceShow", "票面制作",
      [&](TZEKContext& ctx, IProductDSWrapper& w) { seen = ctx.LoginUserCode() + "/" + w.GetCurrentProductCode(); },
      [](TZEKContext&, IProductDSWrapper& w) { return w.GetProductStatus() != 1 && w.GetProductStatus() != 0; });
  // The name differs from the first only in case, so it counts as a duplicate: the list keeps one
  // entry with the first caption.
  RegisterpsCtrlCenterSnapIn("ticketfaceshow", "other", nullptr, nullptr);  // first wins
  ASSERT_EQ(RegisteredpsCtrlCenterSnapIns().size(), 1u);
  EXPECT_EQ(RegisteredpsCtrlCenterSnapIns()[0].caption, "票面制作");

  TZEKClientDataSet products;
  MakeProducts(products);
  auto wrapper = GetProductWrapperIntf();
  wrapper->SetProductDataSet(&products);
  TZEKContext ctx;
  ctx.SetLoginUserCode("u01");
  TpsCtrlCenterSnapInService service;
  InitialSnapInServiceIntf(service, &ctx, wrapper);

  // An empty product list answers safely and disables the tool.
  EXPECT_EQ(wrapper->GetProductStatus(), 0);
  EXPECT_EQ(wrapper->GetCreateUser(), "");
  EXPECT_FALSE(service.SnapInEnabled("TicketFaceShow"));

  products.Append();
  products.FieldByName("PRODUCTCODE").SetAsString("P0001");
  // STATUS is a text field, yet the wrapper reports it as the number 2. That is neither 0 nor 1,
  // so the enabled callback now answers true.
  products.FieldByName("STATUS").SetAsString("2");
  products.FieldByName("CREATEUSER").SetAsString("u01");
  products.Post();
  EXPECT_TRUE(service.SnapInEnabled("TICKETFACESHOW"));
  service.ExecuteSnapIn("TicketFaceShow");
  EXPECT_EQ(seen, "u01/P0001");
  EXPECT_EQ(wrapper->GetProductStatus(), 2);

  EXPECT_THROW(service.ExecuteSnapIn("SaleClassPrivilege"), EpsSnapInError);
  // A name nobody registered shows disabled, and running it stays an error.
  EXPECT_FALSE(service.SnapInEnabled("Nothing"));
  EXPECT_THROW(service.ExecuteSnapIn("Nothing"), EpsSnapInError);
  UnRegisterpsCtrlCenterSnapIn("TicketFaceShow");
  EXPECT_TRUE(RegisteredpsCtrlCenterSnapIns().empty());
}

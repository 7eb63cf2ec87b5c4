// The data-module seam: the change-set helper, the form binding of the context and the
// global instance variable of a window family.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"
#include "zek/testing/scripts.h"

using namespace zek;

namespace {

// Each test starts with one posted row that has not been sent yet, so the change count is 1 and
// ApplyUpdates has something to send. The form is declared before the module because the module's
// initializer takes its address.
struct DataModule : ::testing::Test {
  DataModule() {
    form.SetCaption("座位维护");
    rows.AddField(TZEKFieldDef("CODE", TZEKFieldType::String, 8));
    rows.CreateDataSet();
    rows.Append();
    rows.FieldByName("CODE").SetAsString("A1");
    rows.Post();
  }
  TZEKForm form;
  // This caption must not turn up in a message: while the module has a form, the tests expect the
  // form's caption as the title.
  TZEKDataModule* module = new TZEKDataModule(&form, "CDTest", "unused");
  TZEKClientDataSet rows;
  zek::testing::TZEKTestMessages messages;
};

}  // namespace

TEST_F(DataModule, ATakenChangeSetIsMergedWithoutAWord) {
  std::string sent;
  // A sender that returns without throwing counts as success, so the change log is merged and the
  // row itself stays.
  EXPECT_TRUE(module->ApplyUpdates(rows, [&](const std::string& delta) { sent = delta; }));
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(rows.ChangeCount(), 0);
  EXPECT_EQ(rows.RecordCount(), 1);
  EXPECT_TRUE(messages.Records().empty());

  // Nothing changed: nothing is sent and that counts as taken.
  bool called = false;
  EXPECT_TRUE(module->ApplyUpdates(rows, [&](const std::string&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST_F(DataModule, ARefusedChangeSetIsCancelledAndItsMessageShownUnderTheWindowsCaption) {
  // The sender reports a refusal by throwing, and the exception's text becomes the text of the
  // error box.
  EXPECT_FALSE(module->ApplyUpdates(rows, [](const std::string&) { throw std::runtime_error("键重复"); }));
  EXPECT_EQ(rows.ChangeCount(), 0);
  EXPECT_EQ(rows.RecordCount(), 0) << "the appended row is gone with its update";
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(messages.Records()[0].Text, "键重复");
  EXPECT_EQ(messages.Records()[0].Title, "座位维护");
}

TEST_F(DataModule, GivenTextsArePromptedAndARefusedSetMayBeKept) {
  // The true keeps the pending change after a refusal, so the second call below can send the same
  // row again and succeed.
  TZEKApplyUpdatesTexts texts{"更新成功", "更新失败！", true};
  EXPECT_FALSE(module->ApplyUpdates(rows, [](const std::string&) { throw std::runtime_error("x"); }, texts));
  EXPECT_EQ(rows.ChangeCount(), 1);
  EXPECT_TRUE(module->ApplyUpdates(rows, [](const std::string&) {}, texts));
  EXPECT_EQ(rows.ChangeCount(), 0);
  ASSERT_EQ(messages.Records().size(), 2u);
  for (const auto& r : messages.Records()) EXPECT_EQ(r.Kind, TZEKMessageKind::Prompt);
  EXPECT_EQ(messages.Records()[0].Text, "更新失败！");
  EXPECT_EQ(messages.Records()[1].Text, "更新成功");

  // Without a window the module's own caption titles the message.
  TZEKDataModule alone(nullptr, "CDAlone", "独立");
  EXPECT_EQ(alone.Title(), "独立");
}

TEST_F(DataModule, TheBindingCopiesTheFormsContextIntoTheModule) {
  TZEKContext c;
  c.SetLoginUserCode("u01");
  c.SetLoginNodeCode("0001");
  form.SnapIn()->SetContext(c.AsString());  // set before binding: copied at once
  BindDataModule(&form, module);
  EXPECT_EQ(module->ctx.AsString(), c.AsString());

  // Changing the local context does nothing by itself; the new user code reaches the module
  // through the binding when the form's context is set again.
  c.SetLoginUserCode("u02");
  form.SnapIn()->SetContext(c.AsString());
  EXPECT_EQ(module->ctx.LoginUserCode(), "u02");

  // A text that is no context is shown as an error and the module keeps the last one.
  form.SnapIn()->SetContext("only\r\nthree\r\nlines");
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(module->ctx.LoginUserCode(), "u02");
}

namespace {

// The variable has to exist before the struct body, because the member initializer there refers to
// it.
struct TUIFamily;
TUIFamily* UIFamily = nullptr;
struct TUIFamily {
  TZEKGlobalInstance<TUIFamily> FGlobal{UIFamily, this};
};

}  // namespace

TEST(GlobalInstance, TheFirstInstanceSetsItAndClearsItWhenItGoes) {
  {
    auto first = std::make_unique<TUIFamily>();
    EXPECT_EQ(UIFamily, first.get());
    {
      // This instance dies at the inner brace while the first still lives, so its destructor must
      // not clear a variable it never set.
      TUIFamily second;
      EXPECT_EQ(UIFamily, first.get());
    }
    EXPECT_EQ(UIFamily, first.get()) << "a later instance leaves the variable alone";
    first.reset();
    EXPECT_EQ(UIFamily, nullptr);
  }
}

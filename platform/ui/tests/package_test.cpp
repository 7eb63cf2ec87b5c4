// The package seam: what loading, after-login and unloading do with a package's windows,
// tools and routines, and the name rule they share.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "zek/ui/ZEKCtrlCenterTools.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/ui/form.h"
#include "zek/testing/scripts.h"

using namespace zek;

namespace {

// A package that notes what runs, in order.
TZEKPackage Noting(const std::string& name, std::vector<std::string>& log, std::vector<std::string> windows = {},
                   std::vector<std::string> tools = {}) {
  TZEKPackage p;
  p.Name = name;
  // The caption joins package and window name, as in "Sale UISale", so a test can tell from the
  // captions alone which package a window came from.
  for (const auto& w : windows)
    p.Windows.push_back({w, name + " " + w, [](QWidget* parent) { return new TZEKForm(parent); }});
  for (const auto& t : tools) p.Tools.push_back({t, name + " " + t, nullptr, nullptr});
  // The hooks keep a reference to log, which must outlive the loaded package, but copy name,
  // because that parameter may be gone when they run.
  p.Load = [&log, name] { log.push_back("load " + name); };
  p.Unload = [&log, name] { log.push_back("unload " + name); };
  p.AfterLogin = [&log, name] { log.push_back("login " + name); };
  return p;
}

std::vector<std::string> WindowCaptions() {
  std::vector<std::string> out;
  for (const auto& w : ShellWindows()) out.push_back(w.Caption);
  return out;
}

struct Packages : ::testing::Test {
  void TearDown() override {
    // Loaded packages are not tied to the fixture, so whatever a test left is taken out here. This
    // happens while log still exists, since the Unload hooks write to it.
    UnloadZEKPackages();
    EXPECT_TRUE(ShellWindows().empty());
    EXPECT_TRUE(RegisteredpsCtrlCenterSnapIns().empty());
  }
  std::vector<std::string> log;
};

}  // namespace

TEST_F(Packages, LoadRegistersThenRunsLoadAndUnloadTakesOutInReverse) {
  {
    TZEKPackageScope scope({Noting("Member", log, {}, {}), Noting("Sale", log, {"UISale"}, {"Limits"}),
                            Noting("sale", log, {"UIOther"})});  // the second "sale" changes nothing
    EXPECT_EQ(LoadedZEKPackages(), (std::vector<std::string>{"Member", "Sale"}));
    EXPECT_EQ(WindowCaptions(), std::vector<std::string>{"Sale UISale"});
    ASSERT_EQ(RegisteredpsCtrlCenterSnapIns().size(), 1u);
    EXPECT_EQ(RegisteredpsCtrlCenterSnapIns()[0].caption, "Sale Limits");
    ZEKPackagesAfterLogin();
  }
  // Checked after the inner block because the scope unloads on its way out, last loaded first. The
  // refused "sale" left no entry at all, neither load nor unload.
  EXPECT_EQ(log, (std::vector<std::string>{"load Member", "load Sale", "login Member", "login Sale", "unload Sale",
                                           "unload Member"}));
  EXPECT_TRUE(LoadedZEKPackages().empty());
}

TEST_F(Packages, DisplayNameIsTheNameUsersSeeOrElseTheLibraryName) {
  TZEKPackage sale = Noting("ZEKUISale", log, {"UISale"});
  sale.DisplayName = "演出售票";
  TZEKPackageScope scope({sale, Noting("ZEKUIPlain", log, {"UIPlain"})});
  EXPECT_EQ(ZEKPackageDisplayName("ZEKUISale"), "演出售票");
  EXPECT_EQ(ZEKPackageDisplayName("ZEKUIPlain"), "ZEKUIPlain");
  // An unknown name comes back as it was given, not as an empty text.
  EXPECT_EQ(ZEKPackageDisplayName("NotLoaded"), "NotLoaded");
}

TEST_F(Packages, AWindowNameHeldByAnotherPackageStaysWithIt) {
  ASSERT_TRUE(LoadZEKPackage(Noting("A", log, {"UIShared"})));
  // The load succeeds although "uishared" is already held by A: names are compared without regard
  // to case, the clashing window is skipped and only UIOwn is added.
  ASSERT_TRUE(LoadZEKPackage(Noting("B", log, {"uishared", "UIOwn"})));
  EXPECT_EQ(WindowCaptions(), (std::vector<std::string>{"A UIShared", "B UIOwn"}));
  // Finds B despite the lower case. It must remove only what B really registered, so A's UIShared
  // has to survive.
  UnloadZEKPackage("b");
  EXPECT_EQ(WindowCaptions(), std::vector<std::string>{"A UIShared"});
  // A is already loaded, so this returns false, adds no UIThird and runs no hook, which is why the
  // log below holds a single "load A".
  EXPECT_FALSE(LoadZEKPackage(Noting("A", log, {"UIThird"})));
  EXPECT_EQ(log, (std::vector<std::string>{"load A", "load B", "unload B"}));
}

TEST_F(Packages, AFailingLoadLeavesNothingBehind) {
  TZEKPackage bad = Noting("Bad", log, {"UIBad"}, {"BadTool"});
  bad.Load = [] { throw std::runtime_error("no licence"); };
  EXPECT_THROW(LoadZEKPackage(bad), std::runtime_error);
  EXPECT_TRUE(LoadedZEKPackages().empty());
  EXPECT_TRUE(ShellWindows().empty());
  EXPECT_TRUE(RegisteredpsCtrlCenterSnapIns().empty());

  // In a scope the packages loaded before it are unloaded again.
  EXPECT_THROW(TZEKPackageScope({Noting("Good", log), bad}), std::runtime_error);
  // Only Load was replaced in bad, so its Unload would still write to the log. That "unload Bad"
  // is absent shows that a package whose load failed is not unloaded.
  EXPECT_EQ(log, (std::vector<std::string>{"load Good", "unload Good"}));
  EXPECT_TRUE(LoadedZEKPackages().empty());
}

TEST_F(Packages, EveryPackageHearsOfTheLoginEvenWhenOneFails) {
  TZEKPackage first = Noting("First", log);
  // Throws in place of logging. The exception must still reach the caller, but only after Second
  // has had its turn, so "login Second" is the last entry.
  first.AfterLogin = [] { throw std::runtime_error("first failed"); };
  LoadZEKPackage(first);
  LoadZEKPackage(Noting("Second", log));
  try {
    ZEKPackagesAfterLogin();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first failed");
  }
  EXPECT_EQ(log.back(), "login Second");

  // A failing unload still takes the package out.
  TZEKPackage stuck = Noting("Stuck", log, {"UIStuck"});
  stuck.Unload = [] { throw std::runtime_error("busy"); };
  LoadZEKPackage(stuck);
  // The caller sees the exception, yet the package and its window are gone, so TearDown does not
  // run into the throwing hook again.
  EXPECT_THROW(UnloadZEKPackage("Stuck"), std::runtime_error);
  EXPECT_EQ(LoadedZEKPackages(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_FALSE(FindShellWindow("UIStuck").has_value());
}

TEST(ClientRuntime, OneContextForTheProcess) {
  ClientRuntime().LoginContext().SetLoginUserCode("u9");
  EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), "u9");
  EXPECT_EQ(&ClientRuntime(), &ClientRuntime());
  // The runtime is shared by the whole process; without this reset, user code "u9" would still be
  // there for later tests.
  ClientRuntime().LoginContext() = TZEKContext();
}

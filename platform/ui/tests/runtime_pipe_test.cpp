// The runtime's login against the real server: the context is filled, then the loaded
// packages are told; a package that fails there does not undo the login.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "zek/server/ZEKDemoData.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/testing/workstation.h"

using namespace zek;

namespace {

constexpr const char* kPassword = "runtime-pw";

class RuntimeLoginTest : public ::testing::Test {
protected:
  static zek::testing::TZEKWorkstationOptions Options() {
    zek::testing::TZEKWorkstationOptions options;
    options.Password = kPassword;
    options.LoginUser.clear();  // the test logs in itself
    return options;
  }

  zek::testing::TZEKWorkstation ws{Options()};
  zek::testing::TZEKTestMessages& messages = ws.Messages();
};

}  // namespace

TEST_F(RuntimeLoginTest, PackagesHearOfTheLoginOnceTheContextIsThere) {
  std::vector<std::string> seen;
  TZEKPackage failing;
  failing.Name = "Failing";
  failing.AfterLogin = [] { throw std::runtime_error("会员服务不可用"); };
  TZEKPackage noting;
  noting.Name = "Noting";
  noting.AfterLogin = [&] { seen.push_back(ClientRuntime().LoginContext().LoginUserCode()); };
  LoadZEKPackage(failing);
  LoadZEKPackage(noting);

  RuntimeLogin(kZEKDemoNodeCode, "clerk", kPassword);
  EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), "clerk");
  EXPECT_EQ(seen, std::vector<std::string>{"clerk"});
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(messages.Records()[0].Text, "会员服务不可用");

  // A wrong password raises and tells nobody.
  EXPECT_ANY_THROW(RuntimeLogin(kZEKDemoNodeCode, "admin", "wrong"));
  EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), "clerk");
  EXPECT_EQ(seen.size(), 1u);
}

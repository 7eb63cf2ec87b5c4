#pragma once
// For tests: a user written straight into the test database with the digest of its
// password, as the password programs leave it.
#include <string>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"

namespace zek::testing {

inline void ZEKAddTestUser(TZEKDatabase& db, const std::string& node, const std::string& user,
                           const std::string& group, const std::string& password, const std::string& level = "N") {
  TZEKStatement u(db,
                  "INSERT INTO ZEK_USER (NODECODE, USERCODE, USERNAME, ZEKPASSWORD, GROUPCODE, USERLEVEL, ISVALID) "
                  "VALUES (?, ?, '测试', ?, ?, ?, 'Y')");
  u.BindText(1, node);
  u.BindText(2, user);
  u.BindText(3, ZEKUserPasswordDigest(node, user, password));
  u.BindText(4, group);
  u.BindText(5, level);
  u.Step();
}

}  // namespace zek::testing

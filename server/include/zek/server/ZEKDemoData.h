#pragma once
// The small demo box office that `zek-appserver --demo` puts into a new database.
#include <cstdint>
#include <string>
#include <vector>

#include "zek/server/ZEKDatabase.h"

namespace zek {

struct TZEKDemoLogin {
  std::string nodeCode;
  std::string userCode;
  std::string userLevel;
  std::string groupCode;
  std::string userName;
};

struct TZEKDemoResult {
  bool created = false;  // false: the database already had users, nothing was added
  std::vector<TZEKDemoLogin> logins;
  int seats = 0;
};

inline constexpr const char* kZEKDemoNodeCode = "01";
inline constexpr const char* kZEKDemoUserCode = "admin";
// What the city box office (group "00001") may take for its products: more than every demo
// seat at its price, so the demo's unattended test sale can sell them all.
inline constexpr std::int64_t kZEKDemoCityMaxSaleMoney = 50000000;

// Fills a database that has no users yet, in one transaction, with a node, a city, a
// venue of three sections, three products on sale with prices, two user groups and users
// of levels "C", "G" and "N" whose stored digests are those of `password`.
TZEKDemoResult ZEKFillDemoData(TZEKDatabase& db, const std::string& password);

// "YYYY-MM-DD hh:nn:00" of the day `days` from today at hour:minute, as the demo's times.
std::string ZEKDemoDayAt(int days, int hour, int minute);

}  // namespace zek

#pragma once
// A node's own rows (ZEKPrivateTables: orders, their customers, payments, tickets) as a
// session's query through the data pipe reads them. For the query, views of the same names
// lie over those tables on the connection's handle (temporary views come before the
// file's tables), and so over the file's views that read them: they hold only the caller's
// node's rows, and show a customer's data only on orders of products on which the caller
// holds a right of kZEKCustomerRights. The authorizer refuses any other way to the tables
// (ZEKReadColumn); the server's own statements never see the views, which are gone before
// the query's answer leaves.
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

class TZEKPrivateRows {
public:
  // Lays the views when the caller is a session and a query names a private table or a
  // view that reads one; nothing otherwise, or when a scope of this thread already has.
  TZEKPrivateRows(TZEKDatabase& db, const TZEKCaller& caller, std::initializer_list<std::string_view> queries);
  ~TZEKPrivateRows();
  TZEKPrivateRows(const TZEKPrivateRows&) = delete;
  TZEKPrivateRows& operator=(const TZEKPrivateRows&) = delete;

private:
  struct TViews;
  static void NodeFunction(sqlite3_context* context, int, sqlite3_value**);
  static void CustomerFunction(sqlite3_context* context, int count, sqlite3_value** values);
  bool SeesCustomers(const std::string& product);

  TZEKDatabase& db_;
  TZEKServiceCaller who_;
  std::map<std::string, bool> sees_;  // product -> the caller's rights show its customers
  std::string drop_;                  // the script that takes the views away; empty: none laid
};

}  // namespace zek

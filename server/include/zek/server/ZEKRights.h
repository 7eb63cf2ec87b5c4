#pragma once
// Who may do what on the stand-in server, in one place. A request is served for a caller:
// a workstation's session (its user's level and group taken from the user's row at login,
// never from the context text the call carries), the password programs on this machine
// (proved by the local-administration token), or nobody. Sessions write only the tables
// listed here, each through the path, for the kinds of change and the user levels whose
// windows write it; a table not listed is not writable by sessions. Password digests are
// never readable or writable through a session.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

enum class TZEKCallerKind : std::uint8_t {
  None,        // no session: nothing is read or written
  Session,     // a logged-in workstation user
  LocalAdmin,  // the password programs, with the local-administration token
  Unguarded,   // a server started without the request guard (tests of other services)
};

// How a session's change reaches a table.
enum TZEKWritePath : std::uint8_t {
  zwpChangeSet = 1,  // ITPDBPipe.SetData
  zwpStatement = 2,  // IDBPipe2.ExecSQL
  zwpServant = 4,    // a service's own method (the servant checks with ZEKCheckServantWrite)
};

enum TZEKWriteKind : std::uint8_t { zwkInsert = 1, zwkUpdate = 2, zwkDelete = 4 };

// One writable table.
struct TZEKTableRight {
  std::string table;               // as the schema names it (compared without letter case)
  std::uint8_t paths = 0;          // TZEKWritePath bits
  std::uint8_t kinds = 0;          // TZEKWriteKind bits
  std::string levels;              // user levels whose windows write it, e.g. "ACGN"
  // Also level "G" when the user's group code equals the owner code (the administrator of
  // the owner's own group), as the windows enable their edit actions.
  bool groupAdminOfOwnGroup = false;
  std::vector<std::string> columns;  // the only columns an update may set; empty: any
  std::string window;                // which window writes it (for people, not checked)
};

using TZEKTableRights = std::vector<TZEKTableRight>;

// The tables the workstation's windows write.
const TZEKTableRights& ZEKDefaultTableRights();

struct TZEKCaller {
  TZEKCallerKind kind = TZEKCallerKind::None;
  std::string nodeCode;
  std::string userCode;
  std::string userLevel;
  std::string groupCode;
  std::string ownerCode;
  const TZEKTableRights* rights = nullptr;  // the server's table; the default one when null
  // A write statement's reads: it finds its rows by their codes, without the node's views.
  bool writing = false;

  static TZEKCaller Unguarded() { return TZEKCaller{TZEKCallerKind::Unguarded, {}, {}, {}, {}, {}, nullptr, false}; }
  static TZEKCaller LocalAdmin() { return TZEKCaller{TZEKCallerKind::LocalAdmin, {}, {}, {}, {}, {}, nullptr, false}; }
};

// Whether a column holds a password digest.
bool ZEKIsSecretColumn(std::string_view table, std::string_view column);

// A node's own rows: orders, their customers, payments and tickets. A session reads them
// only through views of the same names that the data pipe lays over them for its query
// (ZEKPrivateRows.h): the caller's node's rows, customers' data only where the caller may
// draw or cancel bookings.
struct TZEKPrivateTable {
  const char* table;
  // What names the row's product (the table's alias is "t"); customer columns need one.
  const char* product;
  std::vector<const char*> customerColumns;
};
const std::vector<TZEKPrivateTable>& ZEKPrivateTables();
const TZEKPrivateTable* ZEKFindPrivateTable(std::string_view table);
// The rights on an order's product that show its customer: order handling's and the
// booking manager's (draw, cancel).
inline constexpr const char* kZEKCustomerRights = "34";

enum class TZEKColumnRead : std::uint8_t { Allow, AsNull, Refuse };
// How the caller reads a table's column: digests read as NULL through a session, a node's
// own rows only through the view of the table's name (via: the innermost view or trigger
// that reads it; database: where the table is); the password programs read their two
// tables only.
TZEKColumnRead ZEKReadColumn(const TZEKCaller& caller, std::string_view table, std::string_view column,
                             std::string_view database = "main", std::string_view via = {});

// Why the caller may not make this change (empty: allowed). column: the column an update
// sets, or empty for a whole-row insert or delete.
std::string ZEKWriteRefusal(const TZEKCaller& caller, TZEKWritePath path, std::string_view table,
                            TZEKWriteKind kind, std::string_view column = {});

// For servants that change a table by their own methods: throws EZEKServerError unless the
// caller's level and group may write it.
void ZEKCheckServantWrite(const TZEKCaller& caller, std::string_view table, TZEKWriteKind kind);

}  // namespace zek

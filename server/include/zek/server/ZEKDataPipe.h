#pragma once
// The data pipe on SQLite: client queries become data packets, change sets are applied
// with bound values inside one transaction, and the SQL pipe's write statement runs
// under the same rules.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/contracts/ITPDBPipe.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// The data pipe's servant base and stub, from its contract.
using TTPDBPipe_serv = TqxContractServant<ITPDBPipe>;
using TTPDBPipe_stub = TqxContractStub<ITPDBPipe>;

// The rows of exactly one read-only client statement, with field definitions also when
// no row matches.
// Everything a client sends runs for a caller, whose rights (zek/server/ZEKRights.h) hold.
TZEKPacket ZEKQueryPacket(TZEKDatabase& db, std::string_view query, const TZEKCaller& caller);
// The same answer as packet bytes, written while the statement is stepped when the
// columns' declared types allow it.
std::string ZEKQueryPacketBytes(TZEKDatabase& db, std::string_view query, const TZEKCaller& caller);

// The master query's rows, each with the detail query's rows nested under detailFieldName;
// the detail query's :Name parameters take the master row's columns of that name.
TZEKPacket ZEKMasterDetailPacket(TZEKDatabase& db, std::string_view masterQuery, std::string_view detailQuery,
                                 const std::string& detailFieldName, const TZEKCaller& caller);

// Applies a change set to one ZEK_ table in one transaction: every entry must touch exactly
// one row, or nothing is applied and EZEKServerError names the table. Returns the number
// of entries applied.
int ZEKApplyChangeSet(TZEKDatabase& db, const std::string& tableName, TZEKPacket changeSet,
                      const TZEKCaller& caller);

// Exactly one INSERT, UPDATE or DELETE statement on a ZEK_ table; the rows it changed.
std::int64_t ZEKExecClientStatement(TZEKDatabase& db, std::string_view statement, const TZEKCaller& caller);

// Told of each statement or change set a pipe runs, before it runs: the method's name, the
// call's context text, the statement (or the table a change set goes to) and a change set's
// bytes. The test kit's recording pipe is one.
using TZEKPipeWatch = std::function<void(const char* method, const std::string& context, const std::string& text,
                                         const std::string& bytes)>;

// Installs the data pipe's servant; each call's database comes from its connection state.
void ZEKInstallDataPipe(TZEKORBServer& server, TZEKPipeWatch watch = {});

}  // namespace zek

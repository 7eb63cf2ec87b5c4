// The server's store: writers of one file take turns inside the process, and the server's
// own statements are kept prepared per connection without carrying a client's rights.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKReadTransaction.h"
#include "zek/server/ZEKSchema.h"
#include "zek/testing/file_limit.h"
#include "zek/testing/test_server.h"

using namespace zek;

namespace {

class Store : public ::testing::Test {
protected:
  Store() : folder_("zek-store") {
    TZEKDatabase db(Path(), true);
    ZEKMigrate(db);
    db.Exec("CREATE TABLE ZEK_TEST_COUNTER (ID INTEGER PRIMARY KEY, N INTEGER NOT NULL);"
            "INSERT INTO ZEK_TEST_COUNTER VALUES (1, 0);"
            "CREATE TABLE ZEK_TEST_LOG (ID INTEGER PRIMARY KEY, WRITER INTEGER NOT NULL);"
            "CREATE TABLE ZEK_TEST_BLOB (ID INTEGER PRIMARY KEY, B BLOB NOT NULL);"
            "INSERT INTO ZEK_USER (NODECODE, USERCODE, GROUPCODE, USERLEVEL, ZEKPASSWORD, ISVALID) "
            "VALUES ('01', 'u1', '00001', 'N', 'digest', 'Y');");
  }
  std::string Path() const { return folder_.File("box.db"); }

  // Reads the counter and writes it back one higher, in the caller's transaction: a lost
  // update would show in the count.
  static void CountOne(TZEKDatabase& db) {
    TZEKStatement read(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
    read.Step();
    const std::int64_t n = read.ColumnInt(0);
    read.Reset();
    TZEKStatement write(db, "UPDATE ZEK_TEST_COUNTER SET N = ?1 WHERE ID = 1");
    write.BindInt(1, n + 1);
    write.Step();
  }

  // Rows of about 3 KB, about a page each, in one transaction.
  static void AddRows(TZEKDatabase& db, int rows) {
    TZEKWriteTransaction tx(db);
    for (int i = 0; i < rows; ++i) {
      TZEKStatement s(db, "INSERT INTO ZEK_TEST_BLOB (B) VALUES (?1)");
      s.BindBlob(1, std::string(3000, static_cast<char>('a' + i % 26)));
      s.Step();
    }
    tx.Commit();
  }

  // Runs `body` on a connection of a child process that then ends at once, the connection
  // never closed (as a server killed right after); the child's exit code, or -1 when it did
  // not end by itself.
  int InAChildThatStopsDead(const std::function<int(TZEKDatabase&)>& body) {
    const pid_t child = fork();
    if (child == 0) {
      int code = 100;
      try {
        code = body(*new TZEKDatabase(Path()));
      } catch (...) {
      }
      _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Holds the turn on `holder`, from a thread of its own, until `askers` others have asked
  // for it and a while longer, so that their turns meet it and queue for the writer thread.
  class THeldTurn {
  public:
    THeldTurn(TZEKDatabase& holder, int askers)
        : thread_([this, &holder, askers] {
            ZEKWrite(holder, [&](TZEKWriteTransaction& tx) {
              CountOne(holder);
              held_ = true;
              while (asking_ < askers) std::this_thread::yield();
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              tx.Commit();
            });
          }) {}
    ~THeldTurn() {
      if (thread_.joinable()) thread_.join();
    }
    THeldTurn(const THeldTurn&) = delete;
    THeldTurn& operator=(const THeldTurn&) = delete;
    // Waits until the turn is held, then counts the caller among those asking.
    void Ask() {
      while (!held_) std::this_thread::yield();
      ++asking_;
    }
    std::thread::id ThreadId() const { return thread_.get_id(); }
    void Join() { thread_.join(); }

  private:
    std::atomic<bool> held_{false};
    std::atomic<int> asking_{0};
    std::thread thread_;  // last: it starts once the counts above exist
  };

  static std::string Text(TZEKDatabase& db, const std::string& sql) {
    TZEKStatement s(db, sql);
    if (!s.Step()) return "<no row>";
    return s.ColumnType(0) == SQLITE_NULL ? "<null>" : s.ColumnText(0);
  }

  zek::testing::TZEKTempFolder folder_;
};

// SQLite's busy handler is told to give up at once: a writer that met another's lock in
// SQLite would fail. Every write waits for its turn instead, in transactions (run here or
// on the file's writer thread) and alone.
TEST_F(Store, WritersTakeTurnsAndNeverMeetSQLiteBusy) {
  constexpr int kWriters = 8, kRounds = 40;
  std::atomic<int> busyCalls{0}, failures{0};
  std::barrier start(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      TZEKDatabase db(Path());
      sqlite3_busy_handler(
          db.Handle(),
          [](void* calls, int) {
            ++*static_cast<std::atomic<int>*>(calls);
            return 0;
          },
          &busyCalls);
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        try {
          if (r % 2 == 0) {
            ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
              CountOne(db);
              tx.Commit();
            });
          } else {
            TZEKWriteTransaction tx(db);
            CountOne(db);
            tx.Commit();
          }
          TZEKStatement log(db, "INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (?1) RETURNING ID");
          log.BindInt(1, w);
          log.Step();  // a row: the write is still open until the statement ends
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(busyCalls.load(), 0);
  TZEKDatabase db(Path());
  EXPECT_EQ(Text(db, "SELECT N FROM ZEK_TEST_COUNTER"), std::to_string(kWriters * kRounds));
  EXPECT_EQ(Text(db, "SELECT COUNT(*) FROM ZEK_TEST_LOG"), std::to_string(kWriters * kRounds));
}

// A transaction left without Commit gives the turn back, so the next writer is not kept
// waiting; a writer whose turn does not come in time fails as a busy SQLite would.
TEST_F(Store, TurnIsGivenBackOnRollbackAndWaitIsBounded) {
  TZEKDatabase first(Path()), second(Path(), false, 100);
  {
    TZEKWriteTransaction tx(first);
    TZEKStatement s(first, "UPDATE ZEK_TEST_COUNTER SET N = 5");
    s.Step();
    EXPECT_TRUE(first.HoldsWriterTurn());
    try {
      second.Exec("UPDATE ZEK_TEST_COUNTER SET N = 6");
      ADD_FAILURE() << "the second writer did not wait for its turn";
    } catch (const EZEKServerError& e) {
      EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(first.HoldsWriterTurn());
  second.Exec("UPDATE ZEK_TEST_COUNTER SET N = 7");
  EXPECT_FALSE(second.HoldsWriterTurn());
  EXPECT_EQ(Text(first, "SELECT N FROM ZEK_TEST_COUNTER"), "7");
}

TEST_F(Store, ServerStatementsArePreparedOncePerConnection) {
  TZEKDatabase db(Path());
  const std::string sql = "SELECT ?1 || 'x'";
  sqlite3_stmt* handle = nullptr;
  {
    TZEKStatement s(db, sql);
    s.BindText(1, "a");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.ColumnText(0), "ax");
    handle = s.Handle();
  }
  {
    // Kept, and handed back reset with its values cleared.
    TZEKStatement again(db, sql);
    EXPECT_EQ(again.Handle(), handle);
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.ColumnType(0), SQLITE_NULL);
    // The same text while the first is in use gets one of its own.
    TZEKStatement nested(db, sql);
    EXPECT_NE(nested.Handle(), handle);
  }
  EXPECT_EQ(db.CachedStatements(), 2u);
  // Another connection prepares its own.
  TZEKDatabase other(Path());
  TZEKStatement s(other, sql);
  EXPECT_NE(s.Handle(), handle);
}

// A statement may end after its connection (a scope's order): it is only finalized then.
TEST_F(Store, AStatementOutlivingItsConnectionEndsQuietly) {
  auto db = std::make_unique<TZEKDatabase>(Path());
  TZEKStatement read(*db, "SELECT N FROM ZEK_TEST_COUNTER");
  TZEKStatement write(*db, "INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (1) RETURNING ID");
  ASSERT_TRUE(write.Step());  // holds the turn
  db.reset();
  TZEKDatabase next(Path(), false, 100);
  next.Exec("UPDATE ZEK_TEST_COUNTER SET N = 1");
  EXPECT_EQ(Text(next, "SELECT N FROM ZEK_TEST_COUNTER"), "1");
}

// A client's statement holds the authorizer's answers for its caller (a digest read as
// NULL): it is never kept, and the server's kept statement is never handed to a client.
TEST_F(Store, ClientStatementsAreNotKeptAndDoNotGetTheServersStatements) {
  TZEKDatabase db(Path());
  const std::string sql = "SELECT ZEKPASSWORD FROM ZEK_USER WHERE USERCODE = 'u1'";
  TZEKCaller clerk{TZEKCallerKind::Session, "01", "u1", "N", "00001", "00001", nullptr};
  EXPECT_EQ(Text(db, sql), "digest");
  const size_t kept = db.CachedStatements();
  {
    TZEKDatabase::TClientScope scope(db, clerk);
    EXPECT_EQ(Text(db, sql), "<null>");
  }
  EXPECT_EQ(db.CachedStatements(), kept);
  EXPECT_EQ(Text(db, sql), "digest");
}

// A connection keeps what it worked out of a statement's columns, until the schema changes
// under it (here from another connection): then it reads them again.
TEST_F(Store, ColumnsKeptForAStatementFollowTheSchema) {
  TZEKDatabase db(Path());
  const std::string sql = "SELECT * FROM ZEK_TEST_LOG";
  auto describe = [&] {
    TZEKStatement s(db, sql);
    std::string out;
    for (const TZEKColumnInfo& c : ZEKDescribeColumns(db, s))
      out += c.name + (c.required ? "!" : "") + "(" + std::to_string(c.size) + ") ";
    return out;
  };
  EXPECT_EQ(describe(), "ID(0) WRITER!(0) ");
  EXPECT_EQ(describe(), "ID(0) WRITER!(0) ");
  TZEKDatabase other(Path());
  other.Exec("DROP TABLE ZEK_TEST_LOG; CREATE TABLE ZEK_TEST_LOG (ID INTEGER PRIMARY KEY, WRITER VARCHAR(8), "
             "NOTE CHAR(4) NOT NULL)");
  EXPECT_EQ(describe(), "ID(0) WRITER(8) NOTE!(4) ");
}

// The kept columns are not asked of the schema on each use: they follow a change another
// connection commits however it runs it, and a read that began before the change still
// sees the columns of its own snapshot.
TEST_F(Store, ColumnsKeptFollowASchemaChangeHoweverItWasMade) {
  TZEKDatabase db(Path());
  TZEKDatabase other(Path());
  const std::string sql = "SELECT * FROM ZEK_TEST_LOG";
  auto describe = [&] {
    TZEKStatement s(db, sql);
    std::string out;
    for (const TZEKColumnInfo& c : ZEKDescribeColumns(db, s)) out += c.name + " ";
    return out;
  };
  const struct {
    const char* way;
    std::function<void(const std::string& column)> add;
  } ways[] = {
      {"Exec", [&](const std::string& c) { other.Exec("ALTER TABLE ZEK_TEST_LOG ADD COLUMN " + c + " INTEGER"); }},
      {"a lone statement prepared before its turn",
       [&](const std::string& c) {
         TZEKStatement alter(other, "ALTER TABLE ZEK_TEST_LOG ADD COLUMN " + c + " INTEGER");
         alter.Step();
       }},
      {"ZEKWrite",
       [&](const std::string& c) {
         ZEKWrite(other, [&](TZEKWriteTransaction& tx) {
           other.Exec("ALTER TABLE ZEK_TEST_LOG ADD COLUMN " + c + " INTEGER");
           tx.Commit();
         });
       }},
  };
  std::string columns = "ID WRITER ";
  EXPECT_EQ(describe(), columns);
  int n = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    const std::string column = "C" + std::to_string(++n);
    {
      TZEKReadTransaction reads(db);
      EXPECT_EQ(Text(db, "SELECT COUNT(*) FROM ZEK_TEST_LOG"), "0");  // the snapshot begins
      EXPECT_EQ(describe(), columns);
      way.add(column);
      EXPECT_EQ(describe(), columns);  // the snapshot's own columns
    }
    columns += column + " ";
    EXPECT_EQ(describe(), columns);
    EXPECT_EQ(describe(), columns);
  }
}

// A view made again by lone statements, each prepared before it takes the turn, is seen
// made again.
TEST_F(Store, ColumnsKeptFollowAViewMadeAgainStatementByStatement) {
  TZEKDatabase db(Path());
  TZEKDatabase other(Path());
  other.Exec("CREATE VIEW ZEK_TEST_V AS SELECT ID FROM ZEK_TEST_LOG");
  auto describe = [&] {
    TZEKStatement s(db, "SELECT * FROM ZEK_TEST_V");
    std::string out;
    for (const TZEKColumnInfo& c : ZEKDescribeColumns(db, s)) out += c.name + " ";
    return out;
  };
  EXPECT_EQ(describe(), "ID ");
  for (const char* sql : {"DROP VIEW ZEK_TEST_V", "CREATE VIEW ZEK_TEST_V AS SELECT ID, WRITER FROM ZEK_TEST_LOG"}) {
    TZEKStatement lone(other, sql);
    lone.Step();
  }
  EXPECT_EQ(describe(), "ID WRITER ");
}

// Commits copy the log into the file (here after 1,000 pages), so the log does not grow
// without end; the copying runs after the writer has given back its turn.
TEST_F(Store, TheLogIsCopiedIntoTheFileAsCommitsAddUp) {
  TZEKDatabase db(Path());
  for (int i = 0; i < 3000; ++i) {
    TZEKWriteTransaction tx(db);
    TZEKStatement s(db, "UPDATE ZEK_TEST_COUNTER SET N = N + 1 WHERE ID = 1");
    s.Step();
    tx.Commit();
    EXPECT_FALSE(db.HoldsWriterTurn());
  }
  EXPECT_EQ(Text(db, "SELECT N FROM ZEK_TEST_COUNTER"), "3000");
  // Each commit adds a page of 4 KiB to the log: 3,000 of them without copying.
  EXPECT_LT(std::filesystem::file_size(Path() + "-wal"), 6u << 20);
}

// The same when each turn leaves a read in its rows at its commit, as the services' turns
// do: the copy waits until the turn's statements are gone (a read open on the handle would
// refuse it).
TEST_F(Store, TheLogIsCopiedAlsoAfterTurnsThatLeaveAReadOpen) {
  TZEKDatabase db(Path());
  for (int i = 0; i < 3000; ++i) {
    ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
      TZEKStatement read(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
      read.Step();
      TZEKStatement s(db, "UPDATE ZEK_TEST_COUNTER SET N = N + 1 WHERE ID = 1");
      s.Step();
      tx.Commit();
    });
  }
  EXPECT_EQ(Text(db, "SELECT N FROM ZEK_TEST_COUNTER"), "3000");
  EXPECT_LT(std::filesystem::file_size(Path() + "-wal"), 6u << 20);
}

// Writers that follow each other without a pause, with readers always in the log: a copy
// made after a turn never catches up with the next writer, so the log would grow without
// end and every read of a page search it. A writer makes it start over inside its turn.
TEST_F(Store, TheLogStartsOverWhileWritersFollowEachOtherAndReadersRead) {
  constexpr int kWriters = 4, kReaders = 4, kCommits = 2500;
  std::atomic<int> writing{kWriters};
  std::atomic<long> reads{0};
  std::atomic<std::uintmax_t> longestLog{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&, r] {
      TZEKDatabase db(Path());
      while (writing > 0) {
        Text(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
        ++reads;
        std::error_code error;
        const std::uintmax_t size = r == 0 ? std::filesystem::file_size(Path() + "-wal", error) : 0;
        if (!error && size > longestLog) longestLog = size;
      }
    });
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      TZEKDatabase db(Path());
      for (int i = 0; i < kCommits; ++i) {
        TZEKWriteTransaction tx(db);
        // Read in the turn and left in its rows at the commit, as the services' reads are.
        TZEKStatement read(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
        read.Step();
        TZEKStatement s(db, "UPDATE ZEK_TEST_COUNTER SET N = N + 1 WHERE ID = 1");
        s.Step();
        TZEKStatement log(db, "INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (?1)");
        log.BindInt(1, w);
        log.Step();
        tx.Commit();
      }
      --writing;
    });
  for (auto& t : threads) t.join();
  TZEKDatabase db(Path());
  EXPECT_EQ(Text(db, "SELECT N FROM ZEK_TEST_COUNTER"), std::to_string(kWriters * kCommits));
  EXPECT_EQ(Text(db, "SELECT COUNT(*) FROM ZEK_TEST_LOG"), std::to_string(kWriters * kCommits));
  EXPECT_GT(reads.load(), 0);
  // 10,000 commits of two pages would make a log of 80 MiB; it starts over at 16, or a few
  // batches later while the readers keep it (on a loaded machine).
  EXPECT_LT(longestLog.load(), 48u << 20);
}

}  // namespace

namespace {

std::int64_t CacheMisses(sqlite3* handle) {
  int now = 0, high = 0;
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 1);
  return now;
}

}  // namespace

// Writers of one file run their turns on one handle, so a writer finds in its cache the
// pages the writer before it left there; outside its turn a connection reads on its own.
TEST_F(Store, WritersFollowingEachOtherFindThePagesStillCached) {
  TZEKDatabase first(Path()), second(Path());
  const auto write = [](TZEKDatabase& db, int who) {
    TZEKWriteTransaction tx(db);
    CountOne(db);
    TZEKStatement log(db, "INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (?1)");
    log.BindInt(1, who);
    log.Step();
    const std::int64_t misses = CacheMisses(db.Handle());
    tx.Commit();
    return misses;
  };
  write(first, 1);
  write(second, 2);
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(write(first, 1), 0) << "round " << round;
    EXPECT_EQ(write(second, 2), 0) << "round " << round;
  }
  EXPECT_NE(first.Handle(), second.Handle());
  EXPECT_EQ(Text(first, "SELECT N FROM ZEK_TEST_COUNTER"), "42");
  EXPECT_EQ(Text(second, "SELECT COUNT(*) FROM ZEK_TEST_LOG WHERE WRITER = 2"), "21");
}

// A statement keeps its values and its meaning across the turn: made before the turn and
// run in it (its values bound before or in the turn), it sees what the turn wrote; made in
// the turn and run after, it sees what was committed; its rows cut off by the end of the
// turn are an error, never read again from the start.
TEST_F(Store, AStatementKeepsItsValuesAcrossTheTurn) {
  TZEKDatabase db(Path()), other(Path());
  TZEKStatement before(db, "SELECT COUNT(*) FROM ZEK_TEST_LOG WHERE WRITER = ?1");
  before.BindInt(1, 7);
  TZEKStatement unbound(db, "SELECT COUNT(*) FROM ZEK_TEST_LOG WHERE WRITER = ?1");
  TZEKStatement after;
  {
    TZEKWriteTransaction tx(db);
    db.Exec("INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (7)");
    ASSERT_TRUE(before.Step());
    EXPECT_EQ(before.ColumnInt(0), 1);  // its own uncommitted row
    before.Reset();
    // Made before the turn and given its value only in it.
    unbound.BindInt(1, 7);
    ASSERT_TRUE(unbound.Step());
    EXPECT_EQ(unbound.ColumnInt(0), 1);
    unbound.Reset();
    after = TZEKStatement(db, "SELECT COUNT(*) FROM ZEK_TEST_LOG WHERE WRITER = ?1");
    after.BindInt(1, 7);
    // Not yet visible to another connection.
    EXPECT_EQ(Text(other, "SELECT COUNT(*) FROM ZEK_TEST_LOG WHERE WRITER = 7"), "0");
    tx.Commit();
  }
  ASSERT_TRUE(after.Step());
  EXPECT_EQ(after.ColumnInt(0), 1);
  after.Reset();
  other.Exec("INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (7)");
  after.BindInt(1, 7);
  ASSERT_TRUE(after.Step());
  EXPECT_EQ(after.ColumnInt(0), 2);
  sqlite3* own = db.Handle();
  {
    // A read still open on the connection's own handle keeps the turn there.
    TZEKWriteTransaction tx(db);
    EXPECT_EQ(db.Handle(), own);
  }
  after.Reset();

  TZEKStatement rows;
  {
    TZEKWriteTransaction tx(db);
    EXPECT_NE(db.Handle(), own);
    rows = TZEKStatement(db, "SELECT WRITER FROM ZEK_TEST_LOG");
    ASSERT_TRUE(rows.Step());
    tx.Commit();
  }
  EXPECT_THROW(rows.ColumnInt(0), EZEKServerError);
  EXPECT_THROW(rows.Step(), EZEKServerError);
  rows.Reset();
  ASSERT_TRUE(rows.Step());  // asked again from the start
  // A write alone counts its rows also after its turn has ended.
  TZEKStatement update(db, "UPDATE ZEK_TEST_LOG SET WRITER = 8 WHERE WRITER = 7");
  update.Step();
  EXPECT_EQ(db.Changes(), 2);
  EXPECT_FALSE(db.HoldsWriterTurn());
}

// What the call threw, empty when it did not.
std::string Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const EZEKServerError& e) {
    return e.what();
  }
  return {};
}

// A statement whose rows were read in a turn has none once the turn is over, whichever
// connection committed last (and so whichever handle the turn ran on): two clerks writing
// one after the other meet the same error as one clerk writing alone.
TEST_F(Store, RowsReadInATurnAreGoneAfterItWhoeverCommittedLast) {
  TZEKDatabase first(Path()), second(Path());
  const std::string gone = "SQL执行错误: 语句的结果在事务结束后已不存在";
  const std::string used = "SQL执行错误: 语句在事务结束后不能继续使用";
  struct TCase {
    const char* name;
    TZEKDatabase* db;
  };
  const TCase cases[] = {{"first alone", &first},  {"first again", &first},   {"second after first", &second},
                         {"first after second", &first}, {"second again", &second}, {"second once more", &second}};
  for (const TCase& c : cases) {
    TZEKDatabase& db = *c.db;
    TZEKStatement rows = ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
      CountOne(db);
      TZEKStatement s(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
      EXPECT_TRUE(s.Step());
      tx.Commit();
      return s;
    });
    EXPECT_EQ(Thrown([&] { rows.ColumnInt(0); }), gone) << c.name;
    EXPECT_EQ(Thrown([&] { rows.Step(); }), used) << c.name;
    // Made in the turn and first run after it: it runs, on what was committed.
    TZEKStatement later = ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
      CountOne(db);
      tx.Commit();
      return TZEKStatement(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
    });
    ASSERT_TRUE(later.Step()) << c.name;
    EXPECT_GT(later.ColumnInt(0), 0) << c.name;
    EXPECT_FALSE(db.HoldsWriterTurn()) << c.name;
  }
  EXPECT_EQ(Text(first, "SELECT N FROM ZEK_TEST_COUNTER"), "12");
}

// The count of user-row changes goes up once such a commit is there for every later read,
// not while it is still open, nor for writes of other tables or ones rolled back for good.
TEST_F(Store, UsersVersionCountsCommittedUserRowChanges) {
  TZEKDatabase db(Path()), other(Path());
  const std::uint64_t start = other.UsersVersion();
  ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    db.Exec("UPDATE ZEK_USER SET USERLEVEL = 'A' WHERE USERCODE = 'u1'");
    EXPECT_EQ(other.UsersVersion(), start);  // not committed yet
    tx.Commit();
  });
  EXPECT_EQ(other.UsersVersion(), start + 1);
  EXPECT_EQ(Text(other, "SELECT USERLEVEL FROM ZEK_USER WHERE USERCODE = 'u1'"), "A");
  CountOne(other);
  EXPECT_EQ(db.UsersVersion(), start + 1);
  // A lone statement, on the other connection.
  other.Exec("DELETE FROM ZEK_USER WHERE USERCODE = 'u1'");
  EXPECT_EQ(db.UsersVersion(), start + 2);
}

// A connection opened for full durability syncs every commit; by default the log is
// synced only when it is copied into the file.
TEST_F(Store, DurabilityChoosesHowCommitsAreSynced) {
  const struct {
    TZEKDurability durability;
    const char* synchronous;  // SQLite's number for it
  } cases[] = {{TZEKDurability::Normal, "1"}, {TZEKDurability::Full, "2"}};
  for (const auto& c : cases) {
    TZEKDatabase db(Path(), false, 5000, c.durability);
    EXPECT_EQ(Text(db, "PRAGMA synchronous"), c.synchronous);
    // The writing handle, opened by this connection's turn, runs the same way.
    ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
      CountOne(db);
      EXPECT_EQ(Text(db, "PRAGMA synchronous"), c.synchronous);
      tx.Commit();
    });
  }
}

// Write calls the process has made so far.
std::int64_t WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

// A commit's pages go to the log in one write call, not two a page, and they are in the file
// when the commit returns: another connection reads them, and a server killed right after
// the commit, before anything is closed, still has them. A transaction larger than one
// write is written in parts.
TEST_F(Store, ACommitIsWrittenAtOnceAndIsInTheFileWhenItReturns) {
  const int code = InAChildThatStopsDead([&](TZEKDatabase& db) {
    TZEKDatabase other(Path());
    AddRows(db, 1);  // the log begins
    const std::int64_t before = WriteCalls();
    AddRows(db, 25);
    const std::int64_t writes = WriteCalls() - before;
    if (writes < 1 || writes > 2) return 10 + static_cast<int>(std::min<std::int64_t>(writes, 80));
    if (Text(other, "SELECT COUNT(*) FROM ZEK_TEST_BLOB") != "26") return 2;
    AddRows(db, 300);  // about 1.2 MB: more than one write can take
    return 0;
  });
  ASSERT_EQ(code, 0) << "10 + n: a commit of 25 pages made n write calls";
  TZEKDatabase db(Path());
  EXPECT_EQ(Text(db, "SELECT COUNT(*) || ' ' || SUM(LENGTH(B)) FROM ZEK_TEST_BLOB"), "326 978000");
  EXPECT_EQ(Text(db, "SELECT COUNT(DISTINCT B) FROM ZEK_TEST_BLOB"), "26");
  EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
}

// A commit whose pages cannot all be written (the file may grow no further) fails whole:
// its rows are not there, not even after the log is read and the server is killed, and the
// next commit, once the file may grow again, is kept.
TEST_F(Store, ACommitThatCannotBeWrittenFailsWhole) {
  const int code = InAChildThatStopsDead([&](TZEKDatabase& db) {
    AddRows(db, 2);
    zek::testing::TZEKFileSizeLimit limit(Path(), 20000, zek::testing::TZEKFileSizeBase::LogOnly);
    try {
      AddRows(db, 20);
      return 2;
    } catch (const EZEKServerError&) {
    }
    limit.Lift();
    // Reading the log: nothing of the failed commit may reach the file now.
    if (sqlite3_wal_checkpoint_v2(db.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
      return 3;
    if (Text(db, "SELECT COUNT(*) FROM ZEK_TEST_BLOB") != "2") return 4;
    return 0;
  });
  ASSERT_EQ(code, 0);
  {
    TZEKDatabase db(Path());
    EXPECT_EQ(Text(db, "SELECT COUNT(*) FROM ZEK_TEST_BLOB"), "2");
    EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
  }
  ASSERT_EQ(InAChildThatStopsDead([&](TZEKDatabase& db) {
              AddRows(db, 3);
              return 0;
            }),
            0);
  TZEKDatabase db(Path());
  EXPECT_EQ(Text(db, "SELECT COUNT(*) FROM ZEK_TEST_BLOB"), "5");
  EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
}

// A call's checks share its write transaction while no other writer is at work; when
// another is, they read before the turn, and the write is told so (it must check again).
TEST_F(Store, ChecksShareTheWriteTransactionOnlyWhenNoOtherWriterIsAtWork) {
  TZEKDatabase db(Path());
  TZEKDatabase holder(Path());
  struct TSeen {
    bool checkedInTurn = false;
    bool together = false;
  };
  const auto sell = [&] {
    TSeen seen;
    ZEKCheckThenWrite(
        db,
        [&] {
          seen.checkedInTurn = db.HoldsWriterTurn();
          return Text(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1");
        },
        [&](TZEKWriteTransaction& tx, const std::string&, bool together) {
          seen.together = together;
          CountOne(db);
          tx.Commit();
        });
    return seen;
  };
  const TSeen alone = sell();
  EXPECT_TRUE(alone.checkedInTurn);
  EXPECT_TRUE(alone.together);
  {
    THeldTurn held(holder, 1);
    held.Ask();
    const TSeen busy = sell();
    EXPECT_FALSE(busy.checkedInTurn);
    EXPECT_FALSE(busy.together);
  }
  EXPECT_EQ(Text(db, "SELECT N FROM ZEK_TEST_COUNTER WHERE ID = 1"), "3");
}

// Writers that meet at the turn have it run, one after another, on the file's writer thread
// while their own threads wait: what a turn returns, what it throws (its writes rolled back)
// and the request's packet memory limit all belong to the thread that asked. A writer alone
// runs its turn on its own thread.
TEST_F(Store, WritersMeetingAtTheTurnHaveItRunOnTheFilesWriterThread) {
  TZEKDatabase holder(Path()), first(Path()), second(Path());
  const auto here = std::this_thread::get_id();
  EXPECT_EQ(ZEKWrite(holder, [&](TZEKWriteTransaction& tx) {
              CountOne(holder);
              tx.Commit();
              return std::this_thread::get_id();
            }),
            here);

  std::thread::id firstRanOn, secondRanOn;
  TZEKPacketMemoryLimit* secondLimit = nullptr;
  TZEKPacketMemoryLimit* secondLimitInTurn = nullptr;
  std::string secondError;
  THeldTurn holding(holder, 2);
  std::thread one([&] {
    holding.Ask();
    firstRanOn = ZEKWrite(first, [&](TZEKWriteTransaction& tx) {
      CountOne(first);
      tx.Commit();
      return std::this_thread::get_id();
    });
  });
  std::thread two([&] {
    TZEKPacketMemoryLimit limit(1 << 20);
    secondLimit = &limit;
    holding.Ask();
    try {
      ZEKWrite(second, [&](TZEKWriteTransaction& tx) {
        secondRanOn = std::this_thread::get_id();
        secondLimitInTurn = TZEKPacketMemoryLimit::Current();
        CountOne(second);
        TZEKStatement log(second, "INSERT INTO ZEK_TEST_LOG (WRITER) VALUES (2)");
        log.Step();
        throw EZEKServerError("座位已售出");
        tx.Commit();
      });
    } catch (const EZEKServerError& e) {
      secondError = e.what();
    }
  });
  const auto oneId = one.get_id(), twoId = two.get_id(), holdingId = holding.ThreadId();
  holding.Join();
  one.join();
  two.join();

  EXPECT_NE(firstRanOn, oneId);
  EXPECT_NE(firstRanOn, holdingId);
  EXPECT_EQ(secondRanOn, firstRanOn);
  EXPECT_NE(secondRanOn, twoId);
  EXPECT_EQ(secondLimitInTurn, secondLimit);
  EXPECT_EQ(secondError, "座位已售出");
  EXPECT_FALSE(second.HoldsWriterTurn());
  EXPECT_EQ(Text(holder, "SELECT N FROM ZEK_TEST_COUNTER"), "3");
  EXPECT_EQ(Text(holder, "SELECT COUNT(*) FROM ZEK_TEST_LOG"), "0");

  // The turn was given back after the failure, and the next turn alone runs here again.
  EXPECT_EQ(ZEKWrite(second, [&](TZEKWriteTransaction& tx) {
              CountOne(second);
              tx.Commit();
              return std::this_thread::get_id();
            }),
            here);
  EXPECT_EQ(Text(first, "SELECT N FROM ZEK_TEST_COUNTER"), "4");
}

// Turns that ran one after another on the writer thread share one commit: when it cannot be
// written, every caller hears so, also one whose own writes would have fitted, and none of
// their writes stays.
TEST_F(Store, TurnsSharingACommitThatCannotBeWrittenAllFail) {
  const int code = InAChildThatStopsDead([&](TZEKDatabase& holder) {
    AddRows(holder, 2);
    TZEKDatabase first(Path()), second(Path());
    zek::testing::TZEKFileSizeLimit limit(Path(), 20000, zek::testing::TZEKFileSizeBase::LogOnly);
    std::atomic<int> failed{0};
    THeldTurn holding(holder, 2);
    const auto ask = [&](TZEKDatabase& db, int rows) {
      holding.Ask();
      try {
        ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
          CountOne(db);
          for (int i = 0; i < rows; ++i) {
            TZEKStatement s(db, "INSERT INTO ZEK_TEST_BLOB (B) VALUES (?1)");
            s.BindBlob(1, std::string(3000, 'x'));
            s.Step();
          }
          tx.Commit();
        });
      } catch (const EZEKServerError&) {
        ++failed;
      }
    };
    std::thread small([&] { ask(first, 0); });
    std::thread large([&] { ask(second, 10); });
    holding.Join();
    small.join();
    large.join();
    limit.Lift();
    if (failed != 2) return 2;
    if (Text(holder, "SELECT N FROM ZEK_TEST_COUNTER") != "1") return 3;
    if (Text(holder, "SELECT COUNT(*) FROM ZEK_TEST_BLOB") != "2") return 4;
    // The turn was given back: the next writer writes.
    CountOne(first);
    return Text(second, "SELECT N FROM ZEK_TEST_COUNTER") == "2" ? 0 : 5;
  });
  ASSERT_EQ(code, 0);
  TZEKDatabase db(Path());
  EXPECT_EQ(Text(db, "SELECT N FROM ZEK_TEST_COUNTER"), "2");
  EXPECT_EQ(Text(db, "SELECT COUNT(*) FROM ZEK_TEST_BLOB"), "2");
  EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
}

#include "zek/server/ZEKSchema.h"

#include <iterator>

#include "zek/server/ZEKBoxOfficeSchema.h"
#include "zek/server/ZEKLoginSchema.h"
#include "zek/server/ZEKOrderHandlerSchema.h"
#include "zek/server/ZEKProductSchema.h"
#include "zek/server/ZEKSaleSchema.h"

namespace zek {

namespace {

// Names upper case; codes stored unpadded; times as text "YYYY-MM-DD hh:nn:ss".
// Append new migrations at the end; never change one that has shipped.
struct TZEKMigration {
  int version;
  const char* sql;
};

const TZEKMigration kMigrations[] = {
    {1, R"sql(
CREATE TABLE ZEK_UNIVERSAL_PASSWORD (
  NODECODE          VARCHAR(20) NOT NULL PRIMARY KEY,
  UNIVERSALPASSWORD VARCHAR(32)
);
CREATE TABLE ZEK_USER (
  NODECODE    VARCHAR(20) NOT NULL,
  USERCODE    VARCHAR(20) NOT NULL,
  USERNAME    VARCHAR(40),
  ZEKPASSWORD VARCHAR(32),
  GROUPCODE   VARCHAR(20),
  USERLEVEL   CHAR(1) NOT NULL DEFAULT 'N',
  OWNERCODE   VARCHAR(20),
  OWNERGROUP  VARCHAR(20),
  USERID      INTEGER NOT NULL DEFAULT 0,
  ISVALID     CHAR(1) NOT NULL DEFAULT 'Y',
  CREATETIME  DATETIME,
  PRIMARY KEY (NODECODE, USERCODE)
);
)sql"},
    {2, kZEKLoginSchemaSql},
    {3, kZEKBoxOfficeSchemaSql},
    // The member system: its web service address per node and the certificate types.
    // An address row has its own key: a node may list two of one address type.
    {4, R"sql(
CREATE TABLE ZEK_SOAPSERVER_ADDRESS (
  ADDRESSID   INTEGER PRIMARY KEY,
  NODECODE    VARCHAR(20) NOT NULL,
  ADDRESSTYPE CHAR(1) NOT NULL DEFAULT 'G',
  WSDL_ADDR   VARCHAR(255) NOT NULL DEFAULT '',
  SOAP_ADDR   VARCHAR(255) NOT NULL DEFAULT ''
);
CREATE INDEX ZEK_SOAPSERVER_ADDRESS_NODE ON ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE);
CREATE TABLE ZEK_MEMBER_IDENTTYPE (
  NODECODE        VARCHAR(20) NOT NULL,
  IDENTTYPEID     INTEGER NOT NULL,
  IDENTTYPENAME   VARCHAR(40) NOT NULL,
  CERTIFICATETYPE VARCHAR(10) NOT NULL,
  PRIMARY KEY (NODECODE, IDENTTYPEID)
);
)sql"},
    {5, kZEKSeatCodeSchemaSql},
    {6, kZEKSaleSchemaSql},
    {8, kZEKPlaceValidSchemaSql},
    {9, kZEKProductSchemaSql},
    {10, kZEKMemberClassSchemaSql},
    // An order's client type holds a member-class code (up to 8 characters), not one letter.
    // SQLite cannot change a column's declared size in place: a wider copy takes its name.
    {11, R"sql(
ALTER TABLE ZEK_ORDER_SHOW ADD COLUMN CLIENTTYPE_WIDE VARCHAR(8);
UPDATE ZEK_ORDER_SHOW SET CLIENTTYPE_WIDE = CLIENTTYPE;
ALTER TABLE ZEK_ORDER_SHOW DROP COLUMN CLIENTTYPE;
ALTER TABLE ZEK_ORDER_SHOW RENAME COLUMN CLIENTTYPE_WIDE TO CLIENTTYPE;
)sql"},
    {13, kZEKOrderHandlerSchemaSql},
    // The tickets of a performance found by its code alone: reports ask for products of
    // every node; the services' node-and-product conditions use it as before.
    {14, R"sql(
DROP INDEX ZEK_TICKET_PRODUCT;
CREATE INDEX ZEK_TICKET_PRODUCT ON ZEK_TICKET (PRODUCTCODE, NODECODE, STATUS);
)sql"},
};

int UserVersion(TZEKDatabase& db) {
  TZEKStatement s(db, "PRAGMA user_version");
  return s.Step() ? static_cast<int>(s.ColumnInt(0)) : 0;
}

}  // namespace

int ZEKSchemaVersion() { return std::prev(std::end(kMigrations))->version; }

void ZEKMigrate(TZEKDatabase& db) { ZEKMigrate(db, ZEKSchemaVersion()); }

void ZEKMigrate(TZEKDatabase& db, int upToVersion) {
  int current = UserVersion(db);
  if (current > ZEKSchemaVersion())
    throw EZEKServerError("数据库版本 " + std::to_string(current) + " 高于本服务器支持的版本 " +
                          std::to_string(ZEKSchemaVersion()));
  for (const auto& m : kMigrations) {
    if (m.version <= current) continue;
    if (m.version > upToVersion) break;
    ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
      // Another process may have migrated while this one waited for the lock.
      if (UserVersion(db) < m.version) {
        db.Exec(m.sql);
        db.Exec("PRAGMA user_version = " + std::to_string(m.version));
      }
      tx.Commit();
    });
  }
}

}  // namespace zek

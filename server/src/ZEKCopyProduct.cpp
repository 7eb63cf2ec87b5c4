/*
 * Copies an existing product row together with its price rows under a newly generated product
 * code, taking the name, start time and sale start time from a one-row packet. ReadRow decodes and
 * checks that packet before the write transaction opens, so bad input ends in an exception without
 * touching the database. Inside the transaction the source's status is tested, new numbers are
 * drawn, both inserts run and the stored result is checked; the commit comes last. A source that
 * does not qualify gives false rather than an error.
 */
#include "zek/server/ZEKCopyProduct.h"

#include "zek/contracts/ICopyProduct.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKProductShow.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TCopyProduct_serv = TqxContractServant<ICopyProduct>;
using TCopyProduct_stub = TqxContractStub<ICopyProduct>;

class TZEKCopyProduct : public TCopyProduct_serv {
public:
  explicit TZEKCopyProduct(TZEKSessions& sessions) : sessions_(sessions) {}

  bool CopyProduct(const std::string& context, const std::string& productCode, const TqxPacket& row) override;

private:
  TZEKSessions& sessions_;
};

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw EZEKServerError("复制演出失败: " + why); }

struct TCopyRow {
  std::string name;
  std::string happen;
  std::string saleBegin;
};

// Takes a day count or a text and gives back one text form for both, so ReadRow can compare two
// times and the insert can store them without knowing how the client sent them.
std::string TimeOf(const std::string& field, const TZEKValue& v) {
  double days = 0;
  if (v.Kind() == TZEKValueKind::DateTime || v.Kind() == TZEKValueKind::Float) days = v.RawFloat();
  else if (v.Kind() != TZEKValueKind::Text || !ZEKTryParseDateTime(ZEKTrim(v.RawText()), days))
    Refuse(field + " 不是时间");
  // Time 0 is no performance: the dialog sent nothing usable.
  if (days == 0) Refuse(field + " 不能为空");
  return ZEKDateTimeText(days);
}

TCopyRow ReadRow(const TqxPacket& bytes) {
  TZEKPacket packet;
  try {
    packet = ZEKDecodePacket(bytes.bytes);
  } catch (const EZEKDataError& e) {
    Refuse(std::string("数据格式不对 (") + e.what() + ")");
  }
  // A change set is refused even with a single row, because its rows describe edits and not plain
  // values.
  if (packet.ChangeSet || packet.Rows.size() != 1) Refuse("数据必须正好一行");
  const int name = ZEKFindField(packet.Fields, "NAME");
  const int happen = ZEKFindField(packet.Fields, "HAPPENTIME");
  const int begin = ZEKFindField(packet.Fields, "SALEBEGINTIME");
  if (name < 0 || happen < 0 || begin < 0) Refuse("数据缺少 NAME, HAPPENTIME 或 SALEBEGINTIME");
  const auto& values = packet.Rows[0].Values;
  // A row may hold fewer values than the packet has fields; a missing cell then reads as a default
  // value instead of an access past the end.
  auto at = [&](int i) { return static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : TZEKValue(); };
  TCopyRow row;
  // Null becomes an empty string here, so null, empty and blank-only names all end in the same
  // refusal below.
  row.name = at(name).IsNull() ? std::string() : ZEKTrim(at(name).AsString());
  if (row.name.empty()) Refuse("演出名称不能为空");
  // The length is counted by Cp936Length and not by size(): 64 still passes, 65 is refused.
  if (Cp936Length(row.name) > 64) Refuse("演出名称太长");
  if (at(happen).IsNull()) Refuse("演出时间不能为空");
  if (at(begin).IsNull()) Refuse("开始售票时间不能为空");
  row.happen = TimeOf("演出时间", at(happen));
  row.saleBegin = TimeOf("开始售票时间", at(begin));
  // The two formatted texts are compared, not the day counts, so this relies on ZEKDateTimeText
  // giving texts that sort in time order. Equal times are refused too.
  if (row.saleBegin >= row.happen) Refuse("售票开始时间不能超过演出时间！");
  return row;
}

}  // namespace

bool TZEKCopyProduct::CopyProduct(const std::string& context, const std::string& productCode, const TqxPacket& data) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string source = ZEKTrim(productCode);
  const TCopyRow row = ReadRow(data);

  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    {
      TZEKStatement s(db, "SELECT STATUS FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
      s.BindText(1, caller.nodeCode);
      s.BindText(2, source);
      // The lookup is limited to the caller's node, so a code that exists only in another node
      // also gives false. Nothing has been written at this point.
      if (!s.Step()) return false;
      const std::string status = ZEKTrim(s.ColumnText(0));
      // Empty, "0" and "1" cannot be copied, while "2", for example, goes on. The copy itself is
      // stored with '1', so it cannot serve as a source until its status changes.
      if (status.empty() || status == "0" || status == "1") return false;
    }
    const std::string code = ZEKNewProductCode(db, caller.nodeCode);
    const std::string orderNo = ZEKNewProductOrderNo(db, caller.nodeCode);
    {
      // The remaining columns are copied inside the database from the source row. ?3 appears
      // twice, so the one bound start time fills both HAPPENTIME and SALEENDTIME. STATUS and
      // HASPRINTED get fixed starting values instead of the source's.
      TZEKStatement s(db,
                      "INSERT INTO ZEK_PRODUCT (NODECODE, PRODUCTCODE, DOMAINCODE, CNAME, ENAME, MAPCODE, PRODUCTCLASSCODE, "
                      "PLACECODE, PLACEGROUP, PRODUCTOWNERGROUP, HAPPENTIME, SALEBEGINTIME, SALEENDTIME, CREATEUSER, "
                      "CREATEGROUP, STATUS, ISREGIE, HASPRINTED, ORDERNO, ENTREPRENEUR, UNDERTAKER, FOOTAGE, URL, CHINESEURL, "
                      "ENGLISHURL, PRODUCTINTRO, USERREGTYPE, POINTEDENTREPRENEUR, ENTREPRENEURPROPERTYCODE, "
                      "PRODUCTSALECLASSCODE, PRODUCTPROPERTYCODE, SALETEL) "
                      "SELECT NODECODE, ?1, DOMAINCODE, ?2, ENAME, MAPCODE, PRODUCTCLASSCODE, PLACECODE, PLACEGROUP, "
                      "PRODUCTOWNERGROUP, ?3, ?4, ?3, ?5, ?6, '1', ISREGIE, 'N', ?7, ENTREPRENEUR, UNDERTAKER, FOOTAGE, URL, "
                      "CHINESEURL, ENGLISHURL, PRODUCTINTRO, USERREGTYPE, POINTEDENTREPRENEUR, ENTREPRENEURPROPERTYCODE, "
                      "PRODUCTSALECLASSCODE, PRODUCTPROPERTYCODE, SALETEL FROM ZEK_PRODUCT WHERE NODECODE = ?8 AND "
                      "PRODUCTCODE = ?9");
      s.BindText(1, code);
      s.BindText(2, row.name);
      s.BindText(3, row.happen);
      s.BindText(4, row.saleBegin);
      s.BindText(5, caller.userCode);
      s.BindText(6, caller.groupCode);
      s.BindText(7, orderNo);
      s.BindText(8, caller.nodeCode);
      s.BindText(9, source);
      s.Step();
    }
    {
      // Copies one price row for each of the source's; a source without prices adds none and is no
      // error here.
      TZEKStatement s(db,
                      "INSERT INTO ZEK_PRODUCTPRICE (NODECODE, PRODUCTCODE, PRICELEVEL, PRICE, VIPMARK, PRICEMARK) "
                      "SELECT NODECODE, ?1, PRICELEVEL, PRICE, VIPMARK, PRICEMARK FROM ZEK_PRODUCTPRICE "
                      "WHERE NODECODE = ?2 AND PRODUCTCODE = ?3");
      s.BindText(1, code);
      s.BindText(2, caller.nodeCode);
      s.BindText(3, source);
      s.Step();
    }
    // Has to follow both inserts, since it looks at the new product as stored, and precede the
    // commit, so that an exception from it leaves the copy uncommitted.
    ZEKCheckStoredProduct(db, caller.nodeCode, code);
    tx.Commit();
    return true;
  });
}

void ZEKInstallCopyProduct(TZEKORBServer& server, TZEKSessions& sessions) {
  TCopyProduct_stub::RegisterStub();
  // The factory keeps a reference to sessions, which therefore must outlive the server's use of
  // this servant class.
  server.SetServantClass(ICopyProduct::kInterfaceName, [&sessions] { return std::make_unique<TZEKCopyProduct>(sessions); });
}

}  // namespace zek

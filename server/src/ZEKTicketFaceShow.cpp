/*
 * Serves a product's ticket faces with their nested element and section rows, saves edited faces,
 * and supplies one printed ticket as sample data. Reading builds a packet whose qryElement and
 * qrySection fields hold the child rows. Saving goes the other way: the change set is decoded,
 * then inside one write transaction TFaceWriter maps its fields onto table columns through
 * TLevelMap and applies deletions, changes and insertions in that order. A row that has vanished
 * or a refused set throws before the commit, so the faces of one call are saved together or not at
 * all.
 */
#include "zek/server/ZEKTicketFaceShow.h"

#include <memory>
#include <string_view>
#include <vector>

#include "zek/contracts/ITicketFaceShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKProductSetUp.h"
#include "zek/server/ZEKRowWatch.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TTicketFaceShow_serv = TqxContractServant<ITicketFaceShow>;
using TTicketFaceShow_stub = TqxContractStub<ITicketFaceShow>;

class TZEKTicketFaceShow : public TTicketFaceShow_serv {
public:
  explicit TZEKTicketFaceShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetTicketFace(const std::string& context, const std::string& productCode) override;
  bool SetTicketFace(const std::string& context, const std::string& productCode, const TqxPacket& changeSet) override;
  TqxPacket GetSampleTicket(const std::string& context, const std::string& productCode) override;

private:
  TZEKSessions& sessions_;
};

namespace {

// ---------------------------------------------------------------- saving faces

const char* const kLinkColumns[] = {"NODECODE", "PRODUCTCODE", "TICKETSTYLE"};

// Thrown while decoding or from inside the transaction, in both cases before tx.Commit(), which is
// why the message can say that nothing was saved.
[[noreturn]] void Refuse(const std::string& why) {
  throw EZEKServerError("保存票版失败: " + why + ", 没有保存任何修改");
}

std::string Text(const TZEKValue& v) { return v.IsNull() ? std::string() : ZEKTrim(v.AsString()); }

// Link columns tie a child to its face. Updates skip them and insertions fill them from the face's
// key, so a child row cannot move itself to another face.
bool IsLinkColumn(std::string_view column) {
  for (const char* link : kLinkColumns)
    if (ZEKSameName(column, link)) return true;
  return false;
}

// The fields of one level of the change set, each on its table's column of that name
// (the table's own spelling); fields the table does not have (looked-up names) stay out.
class TLevelMap {
public:
  TLevelMap(TZEKDatabase& db, std::string table, std::string ownKey, std::string what,
            const std::vector<TZEKFieldDef>& fields)
      : table_(std::move(table)), ownKey_(std::move(ownKey)), what_(std::move(what)) {
    // The column names come from the database, so the SQL built later uses the table's spelling
    // and not text sent in the change set.
    TZEKStatement s(db, "SELECT name FROM pragma_table_info(?1)");
    s.BindText(1, table_);
    std::vector<std::string> columns;
    while (s.Step()) columns.push_back(s.ColumnText(0));
    // One entry is kept per field, so index i here is also index i in a row's values. For example,
    // NODECODE, a looked-up name and TICKETWIDTH give NODECODE, an empty string and TICKETWIDTH,
    // leaving TICKETWIDTH at 2. An empty entry means the field is not saved.
    for (const auto& f : fields) {
      std::string column;
      if (f.Type != TZEKFieldType::DataSet)
        for (const auto& c : columns)
          if (ZEKSameName(c, f.Name)) column = c;
      columns_.push_back(column);
    }
  }

  const std::string& Table() const { return table_; }
  const std::string& What() const { return what_; }
  size_t Count() const { return columns_.size(); }
  const std::string& Column(size_t i) const { return columns_[i]; }
  // Gives -1 when the change set has no such field; callers must test for it before using the
  // result as an index.
  int FieldOf(std::string_view column) const {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (ZEKSameName(columns_[i], column)) return static_cast<int>(i);
    return -1;
  }
  // The row's own key beyond the face's: the element number or the section code.
  const std::string& OwnKey() const { return ownKey_; }

private:
  std::string table_;
  std::string ownKey_;
  std::string what_;
  std::vector<std::string> columns_;
};

// Trimmed key of one face. The rows below the face are written under it too, whatever link values
// they carry.
struct TFaceKey {
  std::string node, product, style;
};

// Saves one change set within a transaction the caller has already opened and will commit. It
// keeps a reference to the database, so it must not outlive that call.
class TFaceWriter {
public:
  TFaceWriter(TZEKDatabase& db, const TZEKPacket& changeSet, std::string node, std::string product)
      : db_(db), node_(std::move(node)), product_(std::move(product)),
        face_(db, "ZEK_TICKETFACE", "", "票版", changeSet.Fields) {
    // Counts nested data sets only, because a row's Details are indexed that way. With NODECODE,
    // PRODUCTCODE, TICKETSTYLE, qryElement and qrySection, the elements are detail 0 and the
    // sections detail 1. Unknown data sets are counted too, or those after them would be read from
    // the wrong place.
    int detail = 0;
    for (const auto& f : changeSet.Fields) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      if (ZEKSameName(f.Name, "qryElement"))
        children_.push_back({detail, std::make_unique<TLevelMap>(db, "ZEK_TICKETFACE_ELEMENT", "ELEMENTNO", "票面元素",
                                                                 f.Fields)});
      else if (ZEKSameName(f.Name, "qrySection"))
        children_.push_back({detail, std::make_unique<TLevelMap>(db, "ZEK_TICKETFACE_SECTION", "SECTIONCODE",
                                                                 "票版分区", f.Fields)});
      else
        unknown_.push_back({detail, f.Name});
      ++detail;
    }
    // KeyOf casts these field positions to size_t without a test, so a missing link field has to
    // be refused here.
    for (const char* link : kLinkColumns)
      if (face_.FieldOf(link) < 0) Refuse(std::string("修改集缺少字段 ") + link);
  }

  void Apply(const std::vector<TZEKChange>& faces) {
    // Computing all the keys first means each face is validated before the first write, and
    // keys[i] belongs to faces[i] in each pass below.
    std::vector<TFaceKey> keys;
    for (const auto& f : faces) keys.push_back(KeyOf(f));
    // An unknown nested data set is tolerated while it is empty; rows in it would otherwise be
    // dropped silently.
    for (const auto& f : faces)
      for (const auto& [detail, name] : unknown_)
        if (detail < static_cast<int>(f.Details.size()) && !f.Details[static_cast<size_t>(detail)].empty())
          Refuse("修改集中有不认识的明细 " + name);

    // Deletions first, children before their face, so a key deleted here may be inserted
    // again below; then changes; then insertions, faces before their children.
    for (size_t i = 0; i < faces.size(); ++i)
      for (const auto& child : children_)
        for (const auto& c : Children(faces[i], child))
          if (c.Kind == TZEKRowState::Deleted) DeleteChild(*child.map, keys[i], c);
    // This has to follow the named child deletions: DeleteFace clears the remaining children, and
    // a child deleted after that would match no row and be reported as removed by someone else.
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i].Kind == TZEKRowState::Deleted) DeleteFace(keys[i]);
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i].Kind == TZEKRowState::Modified || faces[i].Kind == TZEKRowState::Unmodified)
        UpdateRow(face_, keys[i], faces[i]);
    for (size_t i = 0; i < faces.size(); ++i)
      for (const auto& child : children_)
        for (const auto& c : Children(faces[i], child)) {
          if (c.Kind == TZEKRowState::Deleted) continue;
          // Inserted children reach this test as well, so the last pass cannot write rows under a
          // face that was just deleted.
          if (faces[i].Kind == TZEKRowState::Deleted) Refuse("已删除的票版 " + keys[i].style + " 不能再修改明细");
          if (c.Kind == TZEKRowState::Modified || c.Kind == TZEKRowState::Unmodified) UpdateRow(*child.map, keys[i], c);
        }
    // Faces go in before the children that hang on them. A face deleted and inserted with the same
    // key in one set passes InsertFace's check, because its old row is already gone.
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i].Kind == TZEKRowState::Inserted) InsertFace(keys[i], faces[i]);
    for (size_t i = 0; i < faces.size(); ++i)
      for (const auto& child : children_)
        for (const auto& c : Children(faces[i], child))
          if (c.Kind == TZEKRowState::Inserted) InsertRow(*child.map, keys[i], c);
  }

private:
  struct TChild {
    int detail;
    std::unique_ptr<TLevelMap> map;
  };

  // A row may carry fewer details than the packet has data sets; it then has no children of that
  // sort. The shared empty vector lets the result stay a reference.
  static const std::vector<TZEKChange>& Children(const TZEKChange& face, const TChild& child) {
    static const std::vector<TZEKChange> none;
    const auto d = static_cast<size_t>(child.detail);
    return d < face.Details.size() ? face.Details[d] : none;
  }

  // A face's key: as it was for a face that existed, as sent for a new one. It must be a
  // face of this product of the caller's node, and a face keeps its key.
  TFaceKey KeyOf(const TZEKChange& c) const {
    const bool inserted = c.Kind == TZEKRowState::Inserted;
    auto value = [&](const char* column) -> const TZEKValue& {
      const auto i = static_cast<size_t>(face_.FieldOf(column));
      return inserted ? c.Value(i) : c.OldValues.at(i);
    };
    TFaceKey key{Text(value("NODECODE")), Text(value("PRODUCTCODE")), Text(value("TICKETSTYLE"))};
    // A new face may leave node and product blank and takes those of the call. Existing faces get
    // no such help: their old values must match.
    if (inserted && key.node.empty()) key.node = node_;
    if (inserted && key.product.empty()) key.product = product_;
    if (key.node != node_ || key.product != product_)
      Refuse("修改集中的票版不属于本节点的演出 " + product_);
    if (key.style.empty()) Refuse("票版缺少票种");
    if (c.Kind == TZEKRowState::Modified)
      for (const char* link : kLinkColumns) {
        const auto i = static_cast<size_t>(face_.FieldOf(link));
        // Compared as trimmed text, so a difference in padding alone is not taken for a new key.
        if (c.Changed(i) && Text(c.NewValues[i]) != Text(c.OldValues.at(i))) Refuse("不能修改票版的票种和所属演出");
      }
    return key;
  }

  // A single Step runs an INSERT, UPDATE or DELETE to its end. The row count returned is how
  // callers notice that a row they expected is missing.
  std::int64_t Run(const std::string& sql, const std::vector<TZEKValue>& values) {
    TZEKStatement s(db_, sql);
    for (size_t i = 0; i < values.size(); ++i) ZEKBindValue(s, static_cast<int>(i + 1), values[i]);
    s.Step();
    return db_.Changes();
  }

  std::int64_t Count(const std::string& sql, const std::vector<TZEKValue>& values) {
    TZEKStatement s(db_, sql);
    for (size_t i = 0; i < values.size(); ++i) ZEKBindValue(s, static_cast<int>(i + 1), values[i]);
    return s.Step() ? s.ColumnInt(0) : 0;
  }

  // "WHERE" and the values of a row's key: the face's key, then the row's own key as it was.
  std::string Where(const TLevelMap& map, const TFaceKey& key, const TZEKChange* row,
                    std::vector<TZEKValue>& values) const {
    // Key values are appended to whatever the vector already holds, so SET values must be pushed
    // first to match the order of the marks. An element update with two changed columns binds 2 +
    // 3 + 1 = 6 values: the new ones, the face's key, then ELEMENTNO.
    std::string sql = " WHERE NODECODE = ? AND PRODUCTCODE = ? AND TICKETSTYLE = ?";
    values.push_back(TZEKValue::Text(key.node));
    values.push_back(TZEKValue::Text(key.product));
    values.push_back(TZEKValue::Text(key.style));
    if (row && !map.OwnKey().empty()) {
      const int i = map.FieldOf(map.OwnKey());
      if (i < 0) Refuse(map.What() + "缺少字段 " + map.OwnKey());
      sql += " AND " + ZEKQuoteIdentifier(map.OwnKey()) + " = ?";
      // The old value finds the row, since the element number or section code may itself be among
      // the changed columns.
      values.push_back(row->OldValues.at(static_cast<size_t>(i)));
    }
    return sql;
  }

  // Called when a statement meant for exactly one row matched a different number. The map's
  // address tells the face itself from its children, which need their own name in the message.
  [[noreturn]] void Gone(const TLevelMap& map, const TFaceKey& key) {
    if (&map == &face_) Refuse("票版 " + key.style + " 已被他人修改或删除");
    Refuse("票版 " + key.style + " 的" + map.What() + "已被他人修改或删除");
  }

  void DeleteChild(const TLevelMap& map, const TFaceKey& key, const TZEKChange& c) {
    std::vector<TZEKValue> values;
    const std::string sql = "DELETE FROM " + ZEKQuoteIdentifier(map.Table()) + Where(map, key, &c, values);
    if (Run(sql, values) != 1) Gone(map, key);
  }

  void DeleteFace(const TFaceKey& key) {
    // Children the change set did not name go with their face.
    for (const char* table : {"ZEK_TICKETFACE_ELEMENT", "ZEK_TICKETFACE_SECTION"}) {
      std::vector<TZEKValue> values;
      // Where fills values in the same call that passes it. That works in either order of
      // evaluation, because Run takes a reference and reads it only once both arguments are ready.
      // The count is ignored: a face may have no such children.
      Run(std::string("DELETE FROM ") + table + Where(face_, key, nullptr, values), values);
    }
    std::vector<TZEKValue> values;
    if (Run("DELETE FROM ZEK_TICKETFACE" + Where(face_, key, nullptr, values), values) != 1) Gone(face_, key);
  }

  // A changed row, or one that only holds changed children: it must still be there.
  void UpdateRow(const TLevelMap& map, const TFaceKey& key, const TZEKChange& c) {
    std::vector<TZEKValue> values;
    std::string set;
    if (c.Kind == TZEKRowState::Modified)
      for (size_t i = 0; i < map.Count(); ++i) {
        // Skips fields without a column, link columns and fields that were not changed, so columns
        // the user left alone keep what others may have saved meanwhile.
        if (map.Column(i).empty() || IsLinkColumn(map.Column(i)) || !c.Changed(i)) continue;
        set += (set.empty() ? "" : ", ") + ZEKQuoteIdentifier(map.Column(i)) + " = ?";
        values.push_back(c.NewValues[i]);
      }
    const TZEKChange* row = &map == &face_ ? nullptr : &c;
    // An UPDATE needs at least one column to set, so a row with nothing to save is only counted.
    // This still reports a face deleted by someone else while just its elements were being edited.
    if (set.empty()) {
      values.clear();
      const std::string sql = "SELECT COUNT(*) FROM " + ZEKQuoteIdentifier(map.Table()) + Where(map, key, row, values);
      if (Count(sql, values) != 1) Gone(map, key);
      return;
    }
    const std::string sql = "UPDATE " + ZEKQuoteIdentifier(map.Table()) + " SET " + set + Where(map, key, row, values);
    std::int64_t changed = 0;
    try {
      changed = Run(sql, values);
    } catch (const EZEKServerError& e) {
      // A database error, such as an own key that is already taken, is reworded to name the face
      // and the kind of row.
      Refuse("票版 " + key.style + " 的" + map.What() + "无法保存 (" + e.what() + ")");
    }
    if (changed != 1) Gone(map, key);
  }

  // Looked up first so that a duplicate is reported by its ticket style; InsertRow would only pass
  // on the database's error text.
  void InsertFace(const TFaceKey& key, const TZEKChange& c) {
    std::vector<TZEKValue> values;
    if (Count("SELECT COUNT(*) FROM ZEK_TICKETFACE" + Where(face_, key, nullptr, values), values) != 0)
      Refuse("票种 " + key.style + " 的票版已经存在, 不能重复新建");
    InsertRow(face_, key, c);
  }

  // Link fields come from the face, whatever the row says.
  void InsertRow(const TLevelMap& map, const TFaceKey& key, const TZEKChange& c) {
    std::string names = "NODECODE, PRODUCTCODE, TICKETSTYLE", marks = "?, ?, ?";
    std::vector<TZEKValue> values{TZEKValue::Text(key.node), TZEKValue::Text(key.product),
                                  TZEKValue::Text(key.style)};
    for (size_t i = 0; i < map.Count(); ++i) {
      if (map.Column(i).empty() || IsLinkColumn(map.Column(i))) continue;
      // An unassigned field is left out of the statement, so its column takes the table's default
      // instead of an explicit null.
      if (i >= c.NewValues.size() || c.NewValues[i].IsUnassigned()) continue;
      names += ", " + ZEKQuoteIdentifier(map.Column(i));
      marks += ", ?";
      values.push_back(c.NewValues[i]);
    }
    try {
      Run("INSERT INTO " + ZEKQuoteIdentifier(map.Table()) + " (" + names + ") VALUES (" + marks + ")", values);
    } catch (const EZEKServerError& e) {
      Refuse("票版 " + key.style + " 的" + map.What() + "无法新建 (" + e.what() + ")");
    }
  }

  TZEKDatabase& db_;
  std::string node_;
  std::string product_;
  TLevelMap face_;
  std::vector<TChild> children_;
  std::vector<std::pair<int, std::string>> unknown_;
};

}  // namespace

TqxPacket TZEKTicketFaceShow::GetTicketFace(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  ZEKRequireProduct(db, caller.nodeCode, product);
  // These parameters are not among the values passed to ZEKBuildPacket; they bear the names of
  // columns that the face query selects, which ties each nested query to its face row. The face
  // query must therefore keep selecting all three.
  const char* faceOf = " WHERE NODECODE = :NODECODE AND PRODUCTCODE = :PRODUCTCODE AND TICKETSTYLE = :TICKETSTYLE";
  const TZEKPacketQuery elements{
      std::string("SELECT NODECODE, PRODUCTCODE, TICKETSTYLE, ELEMENTNO, ELEMENTTYPE, CAPTION, FONTNAME, FONTHEIGHT, "
                  "FONTBOLD, FONTUNDERLINE, FONTITALIC, BORDER, ELM_LEFT, ELM_TOP, ELM_WIDTH, ELM_HEIGHT, EXTRASTRING "
                  "FROM ZEK_TICKETFACE_ELEMENT") +
          faceOf + " ORDER BY ELEMENTNO",
      "qryElement",
      {}};
  // Section rows in the order they were written: the order the section dialog chose.
  const TZEKPacketQuery sections{
      std::string("SELECT NODECODE, PRODUCTCODE, TICKETSTYLE, SECTIONTYPE, SECTIONCODE FROM ZEK_TICKETFACE_SECTION") +
          faceOf + " ORDER BY rowid",
      "qrySection",
      {}};
  const TZEKPacketQuery faces{
      "SELECT NODECODE, PRODUCTCODE, TICKETSTYLE, TICKETWIDTH, TICKETHEIGHT, SUBQUANTITY, SUBWIDTH, SUBATLEFT, "
      "PRINTNAME, PRINTORDER, BACKPIC FROM ZEK_TICKETFACE WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT "
      "ORDER BY TICKETSTYLE",
      "",
      {elements, sections}};
  // The face query's own parameters are named NODE and PRODUCT, apart from the column-named ones
  // of the nested queries.
  TZEKPacket packet =
      ZEKBuildPacket(db, faces, {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}});
  ZEKMarkKeyFields(packet.Fields, {"NODECODE", "PRODUCTCODE", "TICKETSTYLE"});
  // TFaceWriter looks for qryElement and qrySection by these names when the packet comes back as a
  // change set, so a rename has to be made in both places.
  ZEKMarkKeyFields(packet.Fields[static_cast<size_t>(packet.FieldIndex("qryElement"))].Fields,
                   {"NODECODE", "PRODUCTCODE", "TICKETSTYLE", "ELEMENTNO"});
  ZEKMarkKeyFields(packet.Fields[static_cast<size_t>(packet.FieldIndex("qrySection"))].Fields,
                   {"NODECODE", "PRODUCTCODE", "TICKETSTYLE", "SECTIONCODE"});
  return ZEKAnswerPacket(packet);
}

// Returns false when the caller may not change the product's set-up; bad or conflicting data
// throws. An empty change set still has to pass the rights check and then succeeds without writing
// a face.
bool TZEKTicketFaceShow::SetTicketFace(const std::string& context, const std::string& productCode,
                                       const TqxPacket& changeSet) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);

  TZEKPacket packet;
  std::vector<TZEKChange> faces;
  // Decoded before the transaction starts, so a malformed set is refused without taking the write
  // lock.
  if (!changeSet.Empty()) faces = ZEKReadChangeSet(changeSet, packet, Refuse);

  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    // Asked inside the transaction, so the answer holds for the writes.
    if (!ZEKMayChangeProductSetUp(db, caller, product)) return false;
    // Created before the writes and checked after them but ahead of the commit, so a failure
    // thrown by Check leaves the faces unsaved.
    TZEKRowWatch texts(db);
    if (!faces.empty()) TFaceWriter(db, packet, caller.nodeCode, product).Apply(faces);
    texts.Check();
    tx.Commit();
    return true;
  });
}

// Answers with at most one row, and none if the product has no tickets. PRINTTIME is text with the
// year first, so descending text order is also descending time; TICKETSERIAL decides between
// tickets printed in the same second.
TqxPacket TZEKTicketFaceShow::GetSampleTicket(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  ZEKRequireProduct(db, caller.nodeCode, product);
  // The ticket printed last: real data to design against.
  return ZEKAnswerPacket(ZEKBuildPacket(
      db,
      {"SELECT BARCODE, PARVALUE, SECTIONNAME, SECTIONENAME, SECTIONDES, SECTIONEDES, FLOORNAME, FLOORENAME, ROWNAME, "
       "SEATNAME, SEATDESC, HAPPENTIME, VIPMARK, GIFTMARK, DISCOUNTMARK, TICKETMARK, ORDERNO, CLIENTNAME, IDTYPENAME, "
       "IDNUM, TICKETSERIAL, SALETEL, ORDERHANDLERTIME, PRINTTIME, ORDERCODE FROM ZEK_TICKET_SHOW "
       "WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT ORDER BY PRINTTIME DESC, TICKETSERIAL DESC LIMIT 1",
       "",
       {}},
      {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}}));
}

// Servants are made by a factory that holds sessions by reference, so the sessions must live as
// long as the server can create or run one.
void ZEKInstallTicketFaceShow(TZEKORBServer& server, TZEKSessions& sessions) {
  TTicketFaceShow_stub::RegisterStub();
  server.SetServantClass(ITicketFaceShow::kInterfaceName, [&sessions] { return std::make_unique<TZEKTicketFaceShow>(sessions); });
}

}  // namespace zek

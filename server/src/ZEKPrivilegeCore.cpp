/*
 * Serves the sale privilege screens: it reads user groups, member classes, sale classes and their
 * price levels, and loads or saves the privileges granted on one product. Every method first takes
 * the call's database and resolves the caller from the session, and rows belonging to a node are
 * then read and written by the caller's node code. Privileges travel as a two-level packet, with
 * object rows each holding a nested set of grants. Saving turns such a packet into a list of
 * changes, which TPrivilegeWriter applies in a fixed order inside one write transaction. A refusal
 * is thrown as an exception, while a clash with an existing object comes back as false; neither
 * reaches the commit.
 */
#include "zek/server/ZEKPrivilegeCore.h"

#include <vector>

#include "zek/contracts/IPrivilegeCore.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKProductSetUp.h"
#include "zek/server/ZEKRowWatch.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TPrivilegeCore_serv = TqxContractServant<IPrivilegeCore>;
using TPrivilegeCore_stub = TqxContractStub<IPrivilegeCore>;

class TZEKPrivilegeCore : public TPrivilegeCore_serv {
public:
  explicit TZEKPrivilegeCore(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket LoadGroupBrief(const std::string& context, bool validOnly) override;
  TqxPacket LoadMemberClass(const std::string& context, const std::string& ownerCode) override;
  TqxPacket LoadSaleClassBrief(const std::string& context, const std::string& productCode) override;
  TqxPacket LoadSaleClassPrivilege(const std::string& context, const std::string& productCode) override;
  TqxPacket LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode) override;
  bool MemberPrivilegeEnabled(const std::string& context) override;
  bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                              const TqxPacket& changeSet) override;

private:
  // Held by reference, so the sessions must outlive each servant built on them.
  TZEKSessions& sessions_;
};

namespace {

// Both loading and saving use this name. If the two differed, the writer would find no grant set
// in the packet and would apply the object rows alone, without an error.
constexpr const char* kGrantField = "sqlcdsSaleClassPrivilege";

// Ends the save by throwing. The text tells the user that nothing was saved, so call it only
// before the commit. It is also handed to ZEKReadChangeSet as its way to report a bad change set.
[[noreturn]] void Refuse(const std::string& why) {
  throw EZEKServerError("保存销售权限失败: " + why + ", 没有保存任何修改");
}

// Null, empty and blank text all become the empty string, so the checks below need only one test
// for a missing value.
std::string Text(const TZEKValue& v) { return v.IsNull() ? std::string() : ZEKTrim(v.AsString()); }

// Names an object within one node and product; the writer supplies those two itself.
struct TObjectKey {
  std::string group, object, type;
};

// Field positions of one level of the change set.
struct TLevel {
  // Keeps a pointer to the caller's field list, not a copy, so that list must outlive the level
  // and stay where it is.
  explicit TLevel(const std::vector<TZEKFieldDef>& fields) : fields_(&fields) {}
  int At(const char* name) const { return ZEKFindField(*fields_, name); }
  // Null when the level has no such field or the row carries no value at that position, so a short
  // row is not read past its end.
  const TZEKValue* Cell(const TZEKChange& c, const char* name, bool old) const {
    const int i = At(name);
    if (i < 0) return nullptr;
    const auto& values = old ? c.OldValues : c.NewValues;
    return static_cast<size_t>(i) < values.size() ? &values[static_cast<size_t>(i)] : nullptr;
  }
  // A missing field reads the same as a null or blank one. Callers that must tell them apart check
  // At first, as the writer's constructor does for the key fields.
  std::string Get(const TZEKChange& c, const char* name, bool old) const {
    const TZEKValue* v = Cell(c, name, old);
    return v ? Text(*v) : std::string();
  }
  // The value after the change.
  std::string Now(const TZEKChange& c, const char* name) const {
    const int i = At(name);
    return i < 0 ? std::string() : Text(c.Value(static_cast<size_t>(i)));
  }
  // Compares trimmed text as well as the changed mark, so "A " becoming "A" does not count as a
  // change. Rows of a kind other than Modified give false.
  bool Changes(const TZEKChange& c, const char* name) const {
    const int i = At(name);
    if (i < 0 || c.Kind != TZEKRowState::Modified || !c.Changed(static_cast<size_t>(i))) return false;
    return Text(c.NewValues[static_cast<size_t>(i)]) != Text(c.OldValues.at(static_cast<size_t>(i)));
  }
  const std::vector<TZEKFieldDef>* fields_;
};

// Applies one change set to the object and grant tables. It neither commits nor rolls back, so it
// must run inside the caller's transaction. It points into the packet it was built from and into
// its own grantFields_, so the packet must outlive it and the writer must not be copied or moved.
class TPrivilegeWriter {
public:
  TPrivilegeWriter(TZEKDatabase& db, const TZEKPacket& changeSet, std::string node, std::string product)
      : db_(db), node_(std::move(node)), product_(std::move(product)), object_(changeSet.Fields),
        grantDetail_(-1), grant_(Empty()) {
    // Counts only the nested set fields, because a row's Details are indexed by nested set and not
    // by field position. With fields GROUPCODE, a first set, CNAME and then the grant set, the
    // grants are at detail 1, not 3.
    int detail = 0;
    for (const auto& f : changeSet.Fields) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      if (ZEKSameName(f.Name, kGrantField)) {
        grantDetail_ = detail;
        grantFields_ = f.Fields;
      }
      ++detail;
    }
    // Only now are the grant fields known; until here grant_ pointed at the shared empty list.
    // Without a grant set the list stays empty and each grant field reads as missing.
    grant_ = TLevel(grantFields_);
    for (const char* key : {"GROUPCODE", "OBJECTCODE", "OBJECTTYPE"})
      if (object_.At(key) < 0) Refuse(std::string("修改集缺少字段 ") + key);
  }

  // False when an added object already holds privileges: the caller rolls back.
  bool Apply(const std::vector<TZEKChange>& objects) {
    // Works out every key before the first write, so a foreign or malformed object is refused
    // early. keys[i] belongs to objects[i] in all the loops below.
    std::vector<TObjectKey> keys;
    for (const auto& o : objects) keys.push_back(KeyOf(o));
    // Deletions first, grants before their object, so an object deleted here may be added
    // again below; then changes; then additions, objects before their grants.
    for (size_t i = 0; i < objects.size(); ++i)
      for (const auto& g : Grants(objects[i]))
        if (g.Kind == TZEKRowState::Deleted) DeleteGrant(keys[i], g);
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].Kind == TZEKRowState::Deleted) DeleteObject(keys[i]);
    // Unmodified objects are included because they may carry changed grants; for them UpdateObject
    // only confirms that the row still exists.
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].Kind == TZEKRowState::Modified || objects[i].Kind == TZEKRowState::Unmodified)
        UpdateObject(keys[i], objects[i]);
    for (size_t i = 0; i < objects.size(); ++i)
      for (const auto& g : Grants(objects[i])) {
        // Whatever is neither deleted nor inserted goes through UpdateGrant, so an unmodified
        // grant is also checked against the stored rows.
        if (g.Kind == TZEKRowState::Deleted || g.Kind == TZEKRowState::Inserted) continue;
        if (objects[i].Kind == TZEKRowState::Deleted) Refuse("已删除的对象不能再修改权限");
        UpdateGrant(keys[i], g);
      }
    // A false here can follow deletions and updates already made in this transaction, so the
    // caller must not commit after it.
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].Kind == TZEKRowState::Inserted && !InsertObject(keys[i], objects[i])) return false;
    for (size_t i = 0; i < objects.size(); ++i)
      for (const auto& g : Grants(objects[i]))
        if (g.Kind == TZEKRowState::Inserted) {
          if (objects[i].Kind == TZEKRowState::Deleted) Refuse("已删除的对象不能再添加权限");
          InsertGrant(keys[i], g);
        }
    return true;
  }

private:
  // A static list gives grant_ something valid to point at while the constructor is still looking
  // for the real fields.
  static const std::vector<TZEKFieldDef>& Empty() {
    static const std::vector<TZEKFieldDef> none;
    return none;
  }

  // Gives an empty list when the packet has no grant set or the row carries no details for it, so
  // the loops in Apply need no special case.
  const std::vector<TZEKChange>& Grants(const TZEKChange& o) const {
    static const std::vector<TZEKChange> none;
    if (grantDetail_ < 0 || static_cast<size_t>(grantDetail_) >= o.Details.size()) return none;
    return o.Details[static_cast<size_t>(grantDetail_)];
  }

  // An object's key: as it was for an existing row, as sent for a new one. It must be an
  // object of this product of the caller's node, and it keeps its key.
  TObjectKey KeyOf(const TZEKChange& c) const {
    // An existing row is identified by its old values, since those are what the table holds; a new
    // row has only new ones.
    const bool inserted = c.Kind == TZEKRowState::Inserted;
    const std::string node = object_.Get(c, "NODECODE", !inserted);
    const std::string product = object_.Get(c, "PRODUCTCODE", !inserted);
    const std::string kind = object_.Get(c, "PRIVILEGETYPE", !inserted);
    // A new row may leave its node out, and the writer's own node is stored. An existing row must
    // state it, so an empty old value is refused too. The product below follows the same rule.
    if ((!node.empty() || !inserted) && node != node_) Refuse("对象不属于本节点");
    if ((!product.empty() || !inserted) && product != product_) Refuse("对象不属于演出 " + product_);
    if (!kind.empty() && kind != "S") Refuse("对象的权限类型不是销售权限");
    TObjectKey key{object_.Get(c, "GROUPCODE", !inserted), object_.Get(c, "OBJECTCODE", !inserted),
                   object_.Get(c, "OBJECTTYPE", !inserted)};
    if (key.group.empty() || key.object.empty()) Refuse("对象缺少组或对象代码");
    // D stands for all users, L for a user level and M for a member class, as DefaultName reads
    // them.
    if (key.type != "D" && key.type != "L" && key.type != "M") Refuse("对象类型 " + key.type + " 不对");
    // Key changes are refused because updates and grants find their rows by the old key; renaming
    // an object would leave its grants under the former one.
    for (const char* link : {"NODECODE", "PRODUCTCODE", "GROUPCODE", "OBJECTCODE", "OBJECTTYPE", "PRIVILEGETYPE"})
      if (object_.Changes(c, link)) Refuse("不能修改对象的代码和类型");
    return key;
  }

  // Binds the values to the question marks from left to right, so their order must follow the SQL
  // text. The result is the number of rows changed, which callers compare with 1 to notice a row
  // that has gone.
  std::int64_t Run(const std::string& sql, const std::vector<std::string>& values) {
    TZEKStatement s(db_, sql);
    for (size_t i = 0; i < values.size(); ++i) s.BindText(static_cast<int>(i + 1), values[i]);
    s.Step();
    return db_.Changes();
  }

  // The order must match the five conditions of kObjectWhere and the first five of kGrantWhere.
  // InsertGrant also relies on it for its leading columns.
  std::vector<std::string> KeyValues(const TObjectKey& key) const {
    return {node_, product_, key.group, key.object, key.type};
  }
  static constexpr const char* kObjectWhere =
      " WHERE NODECODE = ? AND PRODUCTCODE = ? AND GROUPCODE = ? AND OBJECTCODE = ? AND OBJECTTYPE = ?";

  // Raised when a statement meant for exactly one row touched another number, which is how a row
  // removed since the client loaded it shows up.
  [[noreturn]] static void Gone(const TObjectKey& key) {
    Refuse("对象 " + key.object + " 的权限已被他人修改或删除");
  }

  void DeleteObject(const TObjectKey& key) {
    // Grants the change set did not name go with their object.
    Run(std::string("DELETE FROM ZEK_SALECLASS_PRIVILEGE") + kObjectWhere, KeyValues(key));
    // The grants' delete above may remove any number of rows, but the object itself must still be
    // there exactly once.
    if (Run(std::string("DELETE FROM ZEK_PRIVILEGE_OBJECT") + kObjectWhere + " AND PRIVILEGETYPE = 'S'",
            KeyValues(key)) != 1)
      Gone(key);
  }

  // Writes only the columns marked as changed, so another user's edits to the other columns
  // survive. If CNAME and ISVALID changed, the statement sets those two and then binds the five
  // key values.
  void UpdateObject(const TObjectKey& key, const TZEKChange& c) {
    std::string set;
    std::vector<std::string> values;
    if (c.Kind == TZEKRowState::Modified)
      for (const char* column : {"CNAME", "ENAME", "ISVALID", "DESCRIPTION"}) {
        const int i = object_.At(column);
        if (i < 0 || !c.Changed(static_cast<size_t>(i))) continue;
        set += std::string(set.empty() ? "" : ", ") + column + " = ?";
        values.push_back(Text(c.NewValues[static_cast<size_t>(i)]));
      }
    // The key values go last because the WHERE clause follows the SET list.
    for (auto& v : KeyValues(key)) values.push_back(v);
    const std::string where = std::string(kObjectWhere) + " AND PRIVILEGETYPE = 'S'";
    // With nothing to set, an UPDATE would have no valid SET list, so the row is counted instead.
    // Either way the result must be 1.
    const std::int64_t touched =
        set.empty() ? Count("SELECT COUNT(*) FROM ZEK_PRIVILEGE_OBJECT" + where, values)
                    : Run("UPDATE ZEK_PRIVILEGE_OBJECT SET " + set + where, values);
    if (touched != 1) Gone(key);
  }

  // For queries whose first column is a number; gives 0 when there is no row.
  std::int64_t Count(const std::string& sql, const std::vector<std::string>& values) {
    TZEKStatement s(db_, sql);
    for (size_t i = 0; i < values.size(); ++i) s.BindText(static_cast<int>(i + 1), values[i]);
    return s.Step() ? s.ColumnInt(0) : 0;
  }

  // The name the object rows show when the workstation sends none.
  std::string DefaultName(const TObjectKey& key) {
    // Also serves as a check on the object code: an unknown user level or a member class absent
    // from this node is refused here.
    if (key.type == "D") return "所有用户";
    if (key.type == "L") {
      if (key.object == "C") return "中心管理员";
      if (key.object == "G") return "用户组管理员";
      if (key.object == "N") return "普通用户";
      Refuse("用户等级 " + key.object + " 不对");
    }
    TZEKStatement s(db_, "SELECT MEMBER_CLASS_NAME FROM ZEK_MEMBER_CLASS WHERE NODECODE = ? AND MEMBER_CLASS_ID = ?");
    s.BindText(1, node_);
    s.BindText(2, key.object);
    if (!s.Step()) Refuse("会员类别 " + key.object + " 不存在");
    return s.ColumnText(0);
  }

  // False means the object is already stored, which Apply passes up as its own result; bad values
  // are refused by exception instead. Objects deleted in the same change set are gone by now, so
  // they may be added again.
  bool InsertObject(const TObjectKey& key, const TZEKChange& c) {
    if (Count(std::string("SELECT COUNT(*) FROM ZEK_PRIVILEGE_OBJECT") + kObjectWhere + " AND PRIVILEGETYPE = 'S'",
              KeyValues(key)) != 0)
      return false;
    std::string name = object_.Now(c, "CNAME");
    // Looked up even when a name was sent, because the lookup is what validates the level or
    // member class.
    const std::string defaultName = DefaultName(key);
    if (name.empty()) name = defaultName;
    std::string valid = object_.Now(c, "ISVALID");
    if (valid.empty()) valid = "Y";
    if (valid != "Y" && valid != "N") Refuse("有效标志 " + valid + " 不对");
    // Nine values are bound for ten columns; the last column is always 'S', the type that the
    // other statements on this table filter by.
    Run("INSERT INTO ZEK_PRIVILEGE_OBJECT (NODECODE, PRODUCTCODE, GROUPCODE, OBJECTCODE, OBJECTTYPE, CNAME, ENAME, "
        "ISVALID, DESCRIPTION, PRIVILEGETYPE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'S')",
        {node_, product_, key.group, key.object, key.type, name, object_.Now(c, "ENAME"), valid,
         object_.Now(c, "DESCRIPTION")});
    return true;
  }

  // A grant's own key beyond its object's: class and level, as they were.
  std::vector<std::string> GrantKey(const TObjectKey& key, const TZEKChange& g) const {
    // Seven values in the order of kGrantWhere. The old class and level are used so that an update
    // moving a grant from level A to level B still finds the row stored under A.
    std::vector<std::string> v = KeyValues(key);
    v.push_back(grant_.Get(g, "SALECLASSCODE", true));
    v.push_back(grant_.Get(g, "SALECLASSLEVEL", true));
    return v;
  }
  static constexpr const char* kGrantWhere =
      " WHERE NODECODE = ? AND PRODUCTCODE = ? AND GROUPCODE = ? AND OBJECTCODE = ? AND OBJECTTYPE = ? AND "
      "SALECLASSCODE = ? AND SALECLASSLEVEL = ?";

  // Works on the old key and expects exactly one row, so a grant someone else has already removed
  // stops the whole save.
  void DeleteGrant(const TObjectKey& key, const TZEKChange& g) {
    if (Run(std::string("DELETE FROM ZEK_SALECLASS_PRIVILEGE") + kGrantWhere, GrantKey(key, g)) != 1) Gone(key);
  }

  // The class and level a grant names must be the product's.
  void CheckLevel(const std::string& saleClass, const std::string& level) {
    // A level is a single byte here, so an empty or longer code is refused before the table is
    // asked.
    if (saleClass.empty() || level.size() != 1) Refuse("权限缺少销售政策或票价等级");
    if (Count("SELECT COUNT(*) FROM ZEK_SALECLASS_LEVEL WHERE NODECODE = ? AND PRODUCTCODE = ? AND SALECLASSCODE = ? "
              "AND PRICELEVEL = ?",
              {node_, product_, saleClass, level}) != 1)
      Refuse("销售政策 " + saleClass + " 没有票价等级 " + level);
  }

  // An option left blank is stored as N, so a privilege has to be given explicitly.
  static std::string Flag(const std::string& v) {
    if (v.empty()) return "N";
    if (v != "Y" && v != "N") Refuse("权限选项 " + v + " 不对");
    return v;
  }

  void UpdateGrant(const TObjectKey& key, const TZEKChange& g) {
    const std::string saleClass = grant_.Now(g, "SALECLASSCODE"), level = grant_.Now(g, "SALECLASSLEVEL");
    CheckLevel(saleClass, level);
    // Eleven values in all: the four new ones for SET, then the five of the object key and the old
    // class and level. For a move from level A to B, B is second and A is last.
    std::vector<std::string> values{saleClass, level, Flag(grant_.Now(g, "CHANGEDISCOUNT")),
                                    Flag(grant_.Now(g, "CHANGEPRINT"))};
    for (auto& v : GrantKey(key, g)) values.push_back(v);
    std::int64_t touched = 0;
    try {
      touched = Run(std::string("UPDATE ZEK_SALECLASS_PRIVILEGE SET SALECLASSCODE = ?, SALECLASSLEVEL = ?, "
                                "CHANGEDISCOUNT = ?, CHANGEPRINT = ?") +
                        kGrantWhere,
                    values);
    } catch (const EZEKServerError&) {
      // A statement that fails is reported to the user as a repeated class and level for this
      // object.
      Refuse("对象 " + key.object + " 的销售政策 " + saleClass + " 票价等级 " + level + " 重复");
    }
    if (touched != 1) Gone(key);
  }

  // Link fields come from the object, whatever the grant row says.
  void InsertGrant(const TObjectKey& key, const TZEKChange& g) {
    const std::string saleClass = grant_.Now(g, "SALECLASSCODE"), level = grant_.Now(g, "SALECLASSLEVEL");
    CheckLevel(saleClass, level);
    // The object key supplies the first five of the nine columns, so a grant cannot be attached to
    // another object by what its row says.
    std::vector<std::string> values = KeyValues(key);
    for (const std::string& v :
         {saleClass, level, Flag(grant_.Now(g, "CHANGEDISCOUNT")), Flag(grant_.Now(g, "CHANGEPRINT"))})
      values.push_back(v);
    try {
      Run("INSERT INTO ZEK_SALECLASS_PRIVILEGE (NODECODE, PRODUCTCODE, GROUPCODE, OBJECTCODE, OBJECTTYPE, "
          "SALECLASSCODE, SALECLASSLEVEL, CHANGEDISCOUNT, CHANGEPRINT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          values);
    } catch (const EZEKServerError&) {
      Refuse("对象 " + key.object + " 的销售政策 " + saleClass + " 票价等级 " + level + " 重复");
    }
  }

  TZEKDatabase& db_;
  std::string node_;
  std::string product_;
  // Points at the fields of the change set passed to the constructor.
  TLevel object_;
  // Index of the grants within a row's Details, or -1 when the packet has none.
  int grantDetail_;
  // The writer's own copy of the nested fields; grant_ points here once the constructor has run.
  std::vector<TZEKFieldDef> grantFields_;
  TLevel grant_;
};

// For flat results: one query without a name or nested queries.
TqxPacket Answer(TZEKDatabase& db, const std::string& sql, const TZEKPacketParams& params) {
  return ZEKAnswerPacket(ZEKBuildPacket(db, {sql, "", {}}, params));
}

}  // namespace

TqxPacket TZEKPrivilegeCore::LoadGroupBrief(const std::string& context, bool) {
  // Groups have no validity of their own: every group of the node is valid.
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  return Answer(db, "SELECT GROUPCODE, CNAME, ENAME FROM ZEK_USERGROUP WHERE NODECODE = :NODE ORDER BY CNAME",
                {{"NODE", TZEKValue::Text(caller.nodeCode)}});
}

TqxPacket TZEKPrivilegeCore::LoadMemberClass(const std::string& context, const std::string& ownerCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  return Answer(db,
                "SELECT MEMBER_CLASS_ID, MEMBER_CLASS_NAME FROM ZEK_MEMBER_CLASS WHERE NODECODE = :NODE AND "
                "OWNERCODE = :OWNER ORDER BY MEMBER_CLASS_ID",
                {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"OWNER", TZEKValue::Text(ZEKTrim(ownerCode))}});
}

TqxPacket TZEKPrivilegeCore::LoadSaleClassBrief(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  // Comes before the query and works on the trimmed code, the same value that is bound below.
  ZEKRequireProduct(db, caller.nodeCode, product);
  return Answer(db,
                "SELECT SALECLASSCODE, CNAME, SORTCODE FROM ZEK_SALECLASS WHERE NODECODE = :NODE AND "
                "PRODUCTCODE = :PRODUCT ORDER BY CNAME",
                {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}});
}

TqxPacket TZEKPrivilegeCore::LoadSaleClassPrivilege(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  ZEKRequireProduct(db, caller.nodeCode, product);
  // The request supplies only NODE and PRODUCT. The parameters here carry the names of columns in
  // the object query, which is what ties each set of grants to its own object row.
  const TZEKPacketQuery grants{
      "SELECT NODECODE, GROUPCODE, OBJECTCODE, PRODUCTCODE, SALECLASSCODE, SALECLASSLEVEL, CHANGEDISCOUNT, "
      "CHANGEPRINT, OBJECTTYPE FROM ZEK_SALECLASS_PRIVILEGE WHERE NODECODE = :NODECODE AND PRODUCTCODE = :PRODUCTCODE "
      "AND GROUPCODE = :GROUPCODE AND OBJECTCODE = :OBJECTCODE AND OBJECTTYPE = :OBJECTTYPE "
      "ORDER BY OBJECTCODE, SALECLASSCODE, SALECLASSLEVEL",
      kGrantField,
      {}};
  const TZEKPacketQuery objects{
      "SELECT NODECODE, GROUPCODE, OBJECTCODE, OBJECTTYPE, PRODUCTCODE, CNAME, ENAME, ISVALID, DESCRIPTION, "
      "PRIVILEGETYPE FROM ZEK_PRIVILEGE_OBJECT WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT AND "
      "PRIVILEGETYPE = 'S' ORDER BY GROUPCODE, CNAME",
      "",
      {grants}};
  TZEKPacket packet =
      ZEKBuildPacket(db, objects, {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}});
  ZEKPlaceNestedField(packet, kGrantField, "PRIVILEGETYPE");
  // These six fields are the ones KeyOf later reads from an existing row and refuses to see
  // changed.
  ZEKMarkKeyFields(packet.Fields, {"NODECODE", "GROUPCODE", "OBJECTCODE", "OBJECTTYPE", "PRODUCTCODE", "PRIVILEGETYPE"});
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKPrivilegeCore::LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  ZEKRequireProduct(db, caller.nodeCode, product);
  return Answer(db,
                "SELECT SALECLASSCODE, PRICELEVEL, DISCOUNT FROM ZEK_SALECLASS_LEVEL WHERE NODECODE = :NODE AND "
                "PRODUCTCODE = :PRODUCT ORDER BY SALECLASSCODE, PRICELEVEL",
                {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}});
}

bool TZEKPrivilegeCore::MemberPrivilegeEnabled(const std::string& context) {
  // Member classes get privileges while the member system is in use.
  TZEKDatabase& db = ZEKCallDatabase(*this);
  // The caller's details are not used afterwards, since the setting below is read without a node.
  ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKStatement s(db, "SELECT ISVALID FROM ZEK_SYSINFO_SHOW WHERE CUSTOMMODULE = 'MEMBERSYSENABLE'");
  // Without a row for the setting the member system counts as off; a small y is accepted as well.
  return s.Step() && UpperCaseAscii(ZEKTrim(s.ColumnText(0))) == "Y";
}

bool TZEKPrivilegeCore::SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                                               const TqxPacket& changeSet) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  ZEKRequireProduct(db, caller.nodeCode, product);

  TZEKPacket packet;
  std::vector<TZEKChange> objects;
  // An empty change set leaves the list empty. The right to change the product is still checked,
  // and the call then returns true without writing a row.
  if (!changeSet.Empty()) objects = ZEKReadChangeSet(changeSet, packet, Refuse);

  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    // Asked inside the transaction, so the answer holds for the writes.
    if (!ZEKMayChangeProductSetUp(db, caller, product)) throw EZEKServerError("无权修改演出 " + product + " 的销售权限");
    // Made before the first write and checked after the last, ahead of the commit, so a failed
    // check can still stop the save. Returning false for a clash skips both the check and the
    // commit.
    TZEKRowWatch texts(db);
    if (!objects.empty() && !TPrivilegeWriter(db, packet, caller.nodeCode, product).Apply(objects)) return false;
    texts.Check();
    tx.Commit();
    return true;
  });
}

void ZEKInstallPrivilegeCore(TZEKORBServer& server, TZEKSessions& sessions) {
  TPrivilegeCore_stub::RegisterStub();
  // The factory keeps a reference to the sessions, so they must live as long as the server can
  // create servants. Each call of it builds a new one, so lasting state does not belong in the
  // servant.
  server.SetServantClass(IPrivilegeCore::kInterfaceName, [&sessions] { return std::make_unique<TZEKPrivilegeCore>(sessions); });
}

}  // namespace zek

/*
 * Runs the add, edit, delete and refresh of one product's privileges on a local copy of the rows.
 * GetSaleClassPrivilege reads objects with nested grants into cdsObject and writes a description
 * into each row. An add or edit goes through ShowEditor, whose dialog fills the choice lists;
 * actSaveExecute turns them into rows and sends the change log through SetSaleClassPrivilege. The
 * remembered selection FSelGroup, FSelObject and FSelType steers both the row lookups and
 * GetDescription, so it must be set or cleared before these run. The tree is patched only after a
 * change was accepted.
 */
#include "zek/saleclassprivilege/uCDSaleClassPrivilege.h"

#include <exception>
#include <stdexcept>

#include "zek/data/ZEKFieldText.h"
#include "zek/domain/product/ZEKPrivilegeCore.h"
#include "zek/foundation/cp936text.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDSaleClassPrivilege* CDSaleClassPrivilege = nullptr;

namespace {

using T = TZEKFieldType;

void Set(TZEKClientDataSet& ds, const char* field, const std::string& value) {
  ds.FieldByName(field).SetAsString(value);
}

// Serves both the nested field of cdsObject and the field list of cdsSaleClassPrivilege, so the
// two layouts cannot drift apart.
std::vector<TZEKFieldDef> GrantFields() {
  return {TZEKFieldDef("NODECODE", T::String, 2, true),
          TZEKFieldDef("GroupCode", T::String, 20),
          TZEKFieldDef("OBJECTCODE", T::String, 8, true),
          TZEKFieldDef("PRODUCTCODE", T::String, 8, true),
          TZEKFieldDef("SALECLASSCODE", T::String, 50, true),
          TZEKFieldDef("SALECLASSLEVEL", T::String, 20),
          TZEKFieldDef("CHANGEDISCOUNT", T::String, 1),
          TZEKFieldDef("CHANGEPRINT", T::String, 1),
          TZEKFieldDef("OBJECTTYPE", T::String, 1, true).Key()};
}

}  // namespace

// Sets up both data sets before any data arrives: the grants are bound to the nested field of the
// current object, so moving the cursor of cdsObject changes which grants cdsSaleClassPrivilege
// shows.
TCDSaleClassPrivilege::TCDSaleClassPrivilege(QObject* owner) : TZEKDataModule(owner, "CDSaleClassPrivilege") {
  cdsObject.AddField(TZEKFieldDef("NODECODE", T::String, 2, true).Key().Label("节点"));
  cdsObject.AddField(TZEKFieldDef("GROUPCODE", T::String, 10, true).Key().Label("组"));
  cdsObject.AddField(TZEKFieldDef("GROUPNAME", T::String, 64)
                         .Lookup(&cdsGroupBrief, "GROUPCODE", "GROUPCODE", "CNAME")
                         .Label("用户组"));
  cdsObject.AddField(TZEKFieldDef("OBJECTCODE", T::String, 8, true).Key());
  cdsObject.AddField(TZEKFieldDef("OBJECTTYPE", T::String, 1, true).Key());
  cdsObject.AddField(TZEKFieldDef("PRODUCTCODE", T::String, 8, true).Key());
  cdsObject.AddField(TZEKFieldDef("CNAME", T::String, 64));
  cdsObject.AddField(TZEKFieldDef("ENAME", T::String, 12));
  cdsObject.AddField(TZEKFieldDef("ISVALID", T::String, 1).Label("有效权限"));
  cdsObject.AddField(TZEKFieldDef("ISVALIDNAME", T::String, 10).InternalCalc().Label("是否有效"));
  cdsObject.AddField(TZEKFieldDef("DESCRIPTION", T::String, 30));
  cdsObject.AddField(TZEKFieldDef("sqlcdsSaleClassPrivilege", T::DataSet).Nested(GrantFields()));
  cdsObject.AddField(TZEKFieldDef("TempDesc", T::String, 512).InternalCalc().Label("描述"));
  cdsObject.AddField(TZEKFieldDef("PRIVILEGETYPE", T::String, 1, true).Key());
  cdsSaleClassPrivilege.SetDataSetField(&cdsObject, "sqlcdsSaleClassPrivilege");
  for (const auto& def : GrantFields()) cdsSaleClassPrivilege.AddField(def);
  // A new grant takes its object's key; the server sets them again from the object.
  cdsSaleClassPrivilege.SetLinkFields("NODECODE;GroupCode;OBJECTCODE;PRODUCTCODE;OBJECTTYPE");
  // GetDescription relies on this order: within one object the grants of a sale class lie next to
  // each other, with their price levels sorted.
  cdsSaleClassPrivilege.SetIndexFieldNames("OBJECTCODE;SALECLASSCODE;SALECLASSLEVEL");
  cdsObject.SetIndexFieldNames("GROUPCODE;CNAME");
  cdsObject.BeforeDelete = [this](TZEKClientDataSet& ds) {
    // The object's grants go first, so its delete carries them.
    const std::string object = ZEKFieldText(ds, "OBJECTCODE"), group = ZEKFieldText(ds, "GROUPCODE");
    cdsSaleClassPrivilege.First();
    // Next is called only when the row stays, because after a delete the cursor already stands on
    // the following grant; moving on as well would skip one.
    while (!cdsSaleClassPrivilege.Eof()) {
      if (ZEKFieldText(cdsSaleClassPrivilege, "OBJECTCODE") == object &&
          ZEKFieldText(cdsSaleClassPrivilege, "GroupCode") == group)
        cdsSaleClassPrivilege.Delete();
      else
        cdsSaleClassPrivilege.Next();
    }
  };

  QStringList captions;
  for (const char* caption : kPrivilegeColumnCaptions) captions << QString::fromUtf8(caption);
  FPrivilegeTree.setHorizontalHeaderLabels(captions);

  // User levels are a fixed list built here, not loaded from the core. GetObjectPrivilegeData
  // repeats the same three codes and names, so a change has to be made in both places.
  cdsUserLevel.AddField(TZEKFieldDef("LevelCode", T::String, 20));
  cdsUserLevel.AddField(TZEKFieldDef("LevelName", T::String, 20));
  cdsUserLevel.CreateDataSet();
  for (const auto& [code, name] : {std::pair{"C", "中心管理员"}, {"G", "用户组管理员"}, {"N", "普通用户"}})
    cdsUserLevel.AppendRecord({TZEKValue::Text(code), TZEKValue::Text(name)});

  // Creates an action whose handler is a method of this class and whose state comes from
  // actUpdate. A null method leaves OnExecute unset, as for the help action.
  auto action = [this](const char* name, const char* caption, void (TCDSaleClassPrivilege::*execute)(TZEKAction&)) {
    auto* a = new TZEKAction(ActionList1, name, caption);
    if (execute) a->OnExecute = [this, execute](TZEKAction& sender) { (this->*execute)(sender); };
    a->OnUpdate = [this](TZEKAction& sender) { actUpdate(sender); };
    return a;
  };
  actAdd = action("actAdd", " 新建 ", &TCDSaleClassPrivilege::actAddExecute);
  actModify = action("actModify", " 编辑 ", &TCDSaleClassPrivilege::actModifyExecute);
  actDel = action("actDel", " 删除 ", &TCDSaleClassPrivilege::actDelExecute);
  actRetrieve = action("actRetrieve", " 刷新 ", &TCDSaleClassPrivilege::actRetrieveExecute);
  actHelp = action("actHelp", " 帮助 ", nullptr);
  actExit = new TZEKAction(ActionList1, "actExit", " 退出 ");
  // Ends a running editor as not saved; without one, this handler does nothing.
  actExit->OnExecute = [this](TZEKAction&) {
    if (FEditing && OnEditorDone) OnEditorDone(false);
  };
  // The dialog's buttons: 确定 is switched by its own handler only.
  actSave = new TZEKAction(ActionList1, "actSave", "确定(&O)");
  actSave->OnExecute = [this](TZEKAction& sender) { actSaveExecute(sender); };
  actClose = new TZEKAction(ActionList1, "actClose", "关闭");
  actClose->OnExecute = [this](TZEKAction& sender) { actCloseExecute(sender); };
}

TCDSaleClassPrivilege::~TCDSaleClassPrivilege() = default;

// Adding needs an open data set and the right to modify, while editing and deleting also need at
// least one row. Actions not named here keep the state they have.
void TCDSaleClassPrivilege::actUpdate(TZEKAction& sender) {
  const bool active = cdsObject.Active();
  if (&sender == actAdd) sender.SetEnabled(active && FCanModify);
  else if (&sender == actModify || &sender == actDel) sender.SetEnabled(active && !cdsObject.IsEmpty() && FCanModify);
  else if (&sender == actRetrieve) sender.SetEnabled(true);
  else if (&sender == actHelp) sender.SetEnabled(false);
}

void TCDSaleClassPrivilege::SetProductCode(const std::string& code) {
  FProductCode = code;
  // The product code is stored first because both loads pass it on. The flag is set after both, so
  // a load that throws is tried again at the next call.
  if (!FSaleClassesLoaded) {
    GetSaleClassBrief();
    GetAllSaleClassLevelBrief();
    FSaleClassesLoaded = true;
  }
}

void TCDSaleClassPrivilege::GetAllGroupBrief() {
  std::string packet;
  _PrivilegeCoreIntf().LoadGroupBrief(FContext, true, packet);
  cdsGroupBrief.SetData(packet);
  cdsGroupBrief.SetIndexFieldNames("CNAME");
  // The label is set only if the packet brought the column, since the fields come from the data
  // received.
  if (cdsGroupBrief.HasField("CNAME")) cdsGroupBrief.FieldByName("CNAME").SetDisplayLabel("名称（中文）");
}

// Member classes are read for the owner of the login, the same code that later serves as the group
// of a member-class object.
void TCDSaleClassPrivilege::GetMemberClassBrief() {
  std::string packet;
  _PrivilegeCoreIntf().LoadMemberClass(FContext, ctx.LoginOwnerCode(), packet);
  cdsMemberClass.SetData(packet);
}

void TCDSaleClassPrivilege::GetSaleClassBrief() {
  std::string packet;
  _PrivilegeCoreIntf().LoadSaleClassBrief(FContext, FProductCode, packet);
  cdsSaleClassBrief.SetData(packet);
  cdsSaleClassBrief.SetIndexFieldNames("CNAME");
}

void TCDSaleClassPrivilege::GetAllSaleClassLevelBrief() {
  std::string packet;
  _PrivilegeCoreIntf().LoadSaleClassLevelBrief(FContext, FProductCode, packet);
  cdsSaleClassLevelBrief.SetData(packet);
  cdsSaleClassLevelBrief.SetIndexFieldNames("PRICELEVEL");
}

// Replaces all object rows with those of the core, so pending local changes are lost. The group
// list comes first because GROUPNAME is looked up in it. Groups and member classes are read once,
// and their flag is set only after both loads succeeded.
void TCDSaleClassPrivilege::GetSaleClassPrivilege() {
  if (!FGroupsLoaded) {
    GetAllGroupBrief();
    GetMemberClassBrief();
    FGroupsLoaded = true;
  }
  std::string packet;
  _PrivilegeCoreIntf().LoadSaleClassPrivilege(FContext, FProductCode, packet);
  cdsObject.SetData(packet);
  SetObjectSaleClassPrivilegeDesc();
}

void TCDSaleClassPrivilege::SetObjectSaleClassPrivilegeDesc() {
  // Each row describes itself, not the object an operation has remembered.
  const std::string group = FSelGroup, object = FSelObject, type = FSelType;
  // With no selection GetDescription skips its Locate, which would otherwise pull the cursor of
  // this loop to the remembered object again and again.
  ClearSelectedObject();
  // The destructor puts the selection back on every way out, also when a field access throws.
  struct TRestore {
    TCDSaleClassPrivilege* m;
    std::string g, o, t;
    ~TRestore() { m->FSelGroup = g, m->FSelObject = o, m->FSelType = t; }
  } restore{this, group, object, type};
  for (cdsObject.First(); !cdsObject.Eof(); cdsObject.Next()) {
    const std::string text = GetDescription(false);
    cdsObject.Edit();
    Set(cdsObject, "TempDesc", Cp936Truncate(text, 512));
    // Cut between characters: the column holds 30 bytes.
    Set(cdsObject, "DESCRIPTION", Cp936Truncate(text, 30));
    cdsObject.Post();
  }
  // Nothing of this is sent.
  cdsObject.MergeChangeLog();
  cdsObject.First();
}

// Print comes before discount whatever the order of the fields, and the result is empty when
// neither flag is Y.
std::string TCDSaleClassPrivilege::OptionsText(TZEKClientDataSet& grant) {
  std::string text;
  if (ZEKTrimmedFieldText(grant, "CHANGEPRINT") == "Y") text += std::string(" 允许改变打印选项 ") + ";";
  if (ZEKTrimmedFieldText(grant, "CHANGEDISCOUNT") == "Y") text += std::string(" 允许修改制定的折扣 ") + ";";
  return text;
}

// Describes the remembered object, or the current row of cdsObject when group or object code is
// empty; an object that is not found gives an empty text. For example, grants of a class named
// Adult at levels 1 and 2 with CHANGEPRINT Y give "Adult(1;", then "Adult(1;2;", and after the
// loop "Adult(1;2; 允许改变打印选项 ;);".
std::string TCDSaleClassPrivilege::GetDescription(bool multiLine) {
  if (!FSelGroup.empty() && !FSelObject.empty() &&
      !cdsObject.Locate("PRODUCTCODE;GROUPCODE;OBJECTCODE",
                        {TZEKValue::Text(FProductCode), TZEKValue::Text(FSelGroup), TZEKValue::Text(FSelObject)}))
    return {};
  // One group per sale class, "name(level;level;options);"; a class missing from the
  // class list is left out, and the group before it is still closed.
  std::string text, openOptions, previous;
  // The first flag makes the first row start a group even if its class code is empty and so equals
  // the initial value of previous.
  bool open = false, first = true;
  for (cdsSaleClassPrivilege.First(); !cdsSaleClassPrivilege.Eof(); cdsSaleClassPrivilege.Next()) {
    const std::string saleClass = ZEKFieldText(cdsSaleClassPrivilege, "SALECLASSCODE");
    const std::string level = ZEKFieldText(cdsSaleClassPrivilege, "SALECLASSLEVEL");
    if (first || saleClass != previous) {
      // A new class code closes the group before it, with the options gathered from that group's
      // rows. Open then stays false until the new class is found by name, so further levels of an
      // unknown class add nothing.
      if (open) text += openOptions + ");";
      open = false;
      const TZEKValue name = cdsSaleClassBrief.Active()
                                 ? cdsSaleClassBrief.Lookup("SALECLASSCODE", {TZEKValue::Text(saleClass)}, "CNAME")
                                 : TZEKValue::Null();
      if (!name.IsNull()) {
        // The break goes only between groups, so a text of one class has none and there is none at
        // the end.
        if (multiLine && !text.empty()) text += "\r";
        text += name.AsString() + "(" + level + ";";
        open = true;
      }
    } else if (open) {
      text += level + ";";
    }
    // Each row overwrites the options, so the last grant of a class decides. AppendGrants gives
    // all grants of a class the same flags, so for rows it wrote the choice of row makes no
    // difference.
    if (open) openOptions = OptionsText(cdsSaleClassPrivilege);
    previous = saleClass;
    first = false;
  }
  // The last group has no following class to close it, so it is closed here.
  if (open) text += openOptions + ");";
  return text;
}

// Member privileges need both the core's switch and a loaded, non-empty list of member classes.
bool TCDSaleClassPrivilege::CanMemberPrivilegeSet() {
  return _PrivilegeCoreIntf().MemberPrivilegeEnabled(FContext) && cdsMemberClass.Active() &&
         !cdsMemberClass.IsEmpty();
}

// A hit moves the cursor of cdsObject, and the nested grants follow it. Callers use this to choose
// the row they change next, not just to test that it exists.
bool TCDSaleClassPrivilege::LocateObject(const std::string& group, const std::string& object,
                                         const std::string& type) {
  if (!cdsObject.Active()) return false;
  return cdsObject.Locate("GROUPCODE;OBJECTCODE;OBJECTTYPE",
                          {TZEKValue::Text(group), TZEKValue::Text(object), TZEKValue::Text(type)});
}

// Remembers the object of the selected tree row and moves cdsObject to it. A click in any column
// is led back to column 0, whose item is the one asked for the node data. The codes stay
// remembered even if no row matches, so callers clear them on failure.
bool TCDSaleClassPrivilege::LocateSelectedObject() {
  TObjectPrivilegeInfoNodeData node;
  const QModelIndexList selected = FPrivilegeSelection.selectedIndexes();
  if (!selected.isEmpty()) node = PrivilegeNodeData(FPrivilegeTree.itemFromIndex(selected.first().siblingAtColumn(0)));
  FSelGroup = node.GroupCode;
  FSelObject = node.ObjectCode;
  FSelType = node.ObjectType;
  // The type too: a member class and a user level may share a code.
  return !FSelObject.empty() && LocateObject(FSelGroup, FSelObject, FSelType);
}

void TCDSaleClassPrivilege::GetChangeDiscountAndPrintPrivilege(const std::string& saleClassCode,
                                                               std::string& changeDiscount, std::string& changePrint) {
  // Both start at N, and one matching entry with Y is enough to raise a flag. A class without an
  // option entry therefore ends with N for both.
  changeDiscount = "N";
  changePrint = "N";
  for (const auto& o : OptionList.All()) {
    if (o.SaleClassCode != saleClassCode) continue;
    if (o.ChangeDiscount == "Y") changeDiscount = "Y";
    if (o.ChangePrint == "Y") changePrint = "Y";
  }
}

// Adds the chosen grants to the current row of cdsObject, so that row must be posted and current
// beforehand. Each price level becomes a row of its own, and the options of its class are repeated
// on each: two levels of one class give two rows with equal flags.
void TCDSaleClassPrivilege::AppendGrants() {
  for (const auto& entry : SaleClassList.All()) {
    // Option entries carry their caption, not a price level.
    if (Cp936Length(entry.Level) != 1) continue;
    std::string discount, print;
    GetChangeDiscountAndPrintPrivilege(entry.SaleClassCode, discount, print);
    cdsSaleClassPrivilege.Append();
    Set(cdsSaleClassPrivilege, "SALECLASSCODE", entry.SaleClassCode);
    Set(cdsSaleClassPrivilege, "SALECLASSLEVEL", entry.Level);
    Set(cdsSaleClassPrivilege, "CHANGEDISCOUNT", discount);
    Set(cdsSaleClassPrivilege, "CHANGEPRINT", print);
    cdsSaleClassPrivilege.Post();
  }
}

// Changes only the local rows; SetSaleClassPrivilege sends them afterwards. An edit rebuilds the
// grants of the remembered object from nothing, and an add makes one object row per entry with the
// full set of grants. In the other modes nothing happens.
void TCDSaleClassPrivilege::SaveObjectSaleClassPrivilege() {
  const std::string valid = ObjectValid ? "Y" : "N";
  if (FMode == pmModify) {
    // The row may be gone by now; the exception is caught in actSaveExecute, which shows it and
    // leaves the dialog open.
    if (!LocateObject(FSelGroup, FSelObject, FSelType)) throw std::runtime_error("要编辑的对象已不存在");
    // The loop goes back to the first grant each time and stops when none is left, so it doesn't
    // depend on where a delete leaves the cursor.
    while (!cdsSaleClassPrivilege.IsEmpty()) {
      cdsSaleClassPrivilege.First();
      cdsSaleClassPrivilege.Delete();
    }
    cdsObject.Edit();
    Set(cdsObject, "TempDesc", "");
    Set(cdsObject, "DESCRIPTION", "");
    cdsObject.Post();
    // With nothing ticked the object row stays, without grants and with the blank descriptions
    // just posted.
    if (SaleClassList.Count() == 0) return;
    AppendGrants();
    // The text is read from the grants, so it can be built only after AppendGrants has posted
    // them.
    const std::string text = GetDescription(false);
    cdsObject.Edit();
    Set(cdsObject, "ISVALID", valid);
    Set(cdsObject, "TempDesc", Cp936Truncate(text, 512));
    Set(cdsObject, "DESCRIPTION", Cp936Truncate(text, 30));
    cdsObject.Post();
    return;
  }
  if (FMode != pmAdd) return;
  bool described = false;
  std::string text;
  for (const auto& entry : ObjectList.All()) {
    // Member classes take the login owner as their group. ShowEditor derives the group in the same
    // way to find these rows again, so the two must stay alike.
    const std::string group = entry.ObjectType == "M" ? ctx.LoginOwnerCode() : entry.GroupCode;
    // Group and object code are parts of the key, so an entry lacking either makes no row.
    if (entry.ObjectCode.empty() || group.empty()) continue;
    cdsObject.Append();
    Set(cdsObject, "NODECODE", ctx.LoginNodeCode());
    Set(cdsObject, "GROUPCODE", group);
    Set(cdsObject, "OBJECTCODE", entry.ObjectCode);
    Set(cdsObject, "OBJECTTYPE", entry.ObjectType);
    Set(cdsObject, "PRODUCTCODE", FProductCode);
    Set(cdsObject, "ISVALID", valid);
    Set(cdsObject, "PRIVILEGETYPE", "S");
    cdsObject.Post();
    // The object was posted just before because the grants hang on it and take their key from it.
    AppendGrants();
    // In this mode the selection is empty, cleared by actAddExecute, so GetDescription reads the
    // row just added.
    if (!described) {
      // The first object's text serves every object of the dialog: they get the same grants.
      text = GetDescription(false);
      described = true;
    }
    cdsObject.Edit();
    Set(cdsObject, "TempDesc", Cp936Truncate(text, 512));
    Set(cdsObject, "DESCRIPTION", Cp936Truncate(text, 30));
    cdsObject.Post();
  }
}

// The delta covers objects with their nested grants, so one call sends the whole change. Merging
// afterwards makes the saved rows the new base, which keeps them from being sent again.
bool TCDSaleClassPrivilege::SetSaleClassPrivilege() {
  if (cdsObject.ChangeCount() == 0) return false;
  bool saved = false;
  try {
    saved = _PrivilegeCoreIntf().SaveSaleClassPrivilege(FContext, FProductCode, cdsObject.Delta());
  } catch (...) {
    // The changes are undone before the exception goes on, so callers find no pending rows and
    // have only to show the error.
    cdsObject.CancelUpdates();
    throw;
  }
  // A refused change set is not kept as if it were saved.
  if (saved) cdsObject.MergeChangeLog();
  else cdsObject.CancelUpdates();
  return saved;
}

void TCDSaleClassPrivilege::ReloadRows() {
  CallShowingErrors([this] { GetSaleClassPrivilege(); });
}

// Builds the "name=value" lines from which the core makes a tree node, for example "ObjectType=L"
// followed by a TypeName line. The result is empty when no row matches, and callers take that as
// no node to add. The lookup moves the cursor of cdsObject. A member class missing from the list
// simply gets no ObjectName line.
std::string TCDSaleClassPrivilege::GetObjectPrivilegeData(const std::string& groupCode, const std::string& objectCode,
                                                          const std::string& objectType) {
  if (!LocateObject(groupCode, objectCode, objectType)) return {};
  std::string text;
  auto line = [&text](const std::string& name, const std::string& value) { text += name + "=" + value + "\n"; };
  line("GroupCode", groupCode);
  line("GroupName", cdsObject.FieldByName("GROUPNAME").AsString());
  line("ObjectCode", objectCode);
  line("ObjectType", objectType);
  if (objectType == "D") {
    line("TypeName", "所有用户");
    line("ObjectName", "所有用户");
  } else if (objectType == "M") {
    line("TypeName", "会员");
    if (cdsMemberClass.Active()) {
      const TZEKValue name = cdsMemberClass.Lookup("MEMBER_CLASS_ID", {TZEKValue::Text(objectCode)}, "MEMBER_CLASS_NAME");
      if (!name.IsNull()) line("ObjectName", name.AsString());
    }
  } else {
    line("TypeName", "用户等级");
    if (objectCode == "C") line("ObjectName", "中心管理员");
    else if (objectCode == "G") line("ObjectName", "用户组管理员");
    else if (objectCode == "N") line("ObjectName", "普通用户");
  }
  line("CName", ZEKFieldText(cdsObject, "CNAME"));
  line("EName", ZEKFieldText(cdsObject, "ENAME"));
  // Only N counts as invalid; an empty ISVALID is shown as valid.
  line("ISValidName", ZEKFieldText(cdsObject, "ISVALID") == "N" ? "无效" : "有效");
  line("Description", ZEKFieldText(cdsObject, "TempDesc"));
  return text;
}

void TCDSaleClassPrivilege::RefreshPrivilegeTree() {
  FPrivilegeTree.removeRows(0, FPrivilegeTree.rowCount());
  if (!cdsObject.Active()) return;
  // GetObjectPrivilegeData locates by the row's own codes on this same cursor, so the loop
  // advances only as long as group, object and type together name a single row.
  for (cdsObject.First(); !cdsObject.Eof(); cdsObject.Next()) {
    const std::string text = GetObjectPrivilegeData(
        ZEKFieldText(cdsObject, "GROUPCODE"), ZEKFieldText(cdsObject, "OBJECTCODE"), ZEKFieldText(cdsObject, "OBJECTTYPE"));
    if (!text.empty()) _PrivilegeCoreIntf().AddPrivilegeNode(&FPrivilegeTree, text);
  }
  cdsObject.First();
}

// Runs the dialog for the mode set by the caller. Saving happens inside it, through
// actSaveExecute; here the outcome is settled and the tree brought in line.
void TCDSaleClassPrivilege::ShowEditor() {
  if (!FGroupsLoaded) {
    GetAllGroupBrief();
    GetMemberClassBrief();
    FGroupsLoaded = true;
  }
  // The destructor ends the editing state and forgets the selection on every way out, but only
  // after the tree update below has used the selected codes.
  struct TRelease {
    TCDSaleClassPrivilege* m;
    ~TRelease() {
      m->FEditing = false;
      m->ClearSelectedObject();
    }
  } release{this};
  FEditing = true;
  if (OnShowEditor && OnShowEditor()) {
    cdsObject.MergeChangeLog();
    IZEKPrivilegeCore& core = _PrivilegeCoreIntf();
    if (FMode == pmAdd) {
      for (const auto& entry : ObjectList.All()) {
        const std::string group = entry.ObjectType == "M" ? ctx.LoginOwnerCode() : entry.GroupCode;
        const std::string text = GetObjectPrivilegeData(group, entry.ObjectCode, entry.ObjectType);
        // Objects whose row was never made give an empty text and are passed over, and one already
        // in the tree gets no second node.
        if (!text.empty() && !core.FindPrivilegeNode(&FPrivilegeTree, group, entry.ObjectCode, entry.ObjectType))
          core.AddPrivilegeNode(&FPrivilegeTree, text);
      }
    } else if (QStandardItem* node = core.FindPrivilegeNode(&FPrivilegeTree, FSelGroup, FSelObject, FSelType)) {
      core.ModifyPrivilegeNode(&FPrivilegeTree, node, GetObjectPrivilegeData(FSelGroup, FSelObject, FSelType));
    }
  } else {
    // Without a dialog, or when it was not accepted, whatever is still pending in the rows is
    // undone.
    cdsObject.CancelUpdates();
  }
}

void TCDSaleClassPrivilege::actAddExecute(TZEKAction&) {
  FMode = pmAdd;
  // A selection left over would make GetDescription describe that object instead of the new one.
  ClearSelectedObject();
  ShowEditor();
}

void TCDSaleClassPrivilege::actModifyExecute(TZEKAction&) {
  if (LocateSelectedObject()) {
    FMode = pmModify;
    ShowEditor();
  } else {
    ShowPromptMessage("请选择要编辑的对象！", "Message");
    ClearSelectedObject();
  }
}

void TCDSaleClassPrivilege::actDelExecute(TZEKAction&) {
  // The codes must outlive the delete, since the tree node is found by them once the row is gone;
  // the destructor clears them on each return.
  struct TClear {
    TCDSaleClassPrivilege* m;
    ~TClear() { m->ClearSelectedObject(); }
  } clear{this};
  if (!LocateSelectedObject()) {
    ShowPromptMessage("请选择要删除的对象！", "Message");
    return;
  }
  if (ShowConfirmMessage("您确定要删除这个对象吗", "请确认", kIdNo) != kIdYes) return;
  FMode = pmDelete;
  // This fires BeforeDelete, which removes the grants first. The row goes only locally until the
  // save below; if that fails, the rows are read again and the tree node stays.
  cdsObject.Delete();
  bool deleted = false;
  try {
    deleted = SetSaleClassPrivilege();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "Error");
    ReloadRows();
    return;
  }
  if (deleted) {
    ShowPromptMessage("删除成功！", "提示");
    IZEKPrivilegeCore& core = _PrivilegeCoreIntf();
    if (QStandardItem* node = core.FindPrivilegeNode(&FPrivilegeTree, FSelGroup, FSelObject, FSelType))
      core.DeletePrivilegeNode(&FPrivilegeTree, node);
  } else {
    ShowPromptMessage("删除失败！", "提示");
    ReloadRows();
  }
}

// Reads the rows anew but leaves the tree alone; RefreshPrivilegeTree has to be called to show
// them.
void TCDSaleClassPrivilege::actRetrieveExecute(TZEKAction&) {
  FMode = pmRetrieve;
  GetSaleClassPrivilege();
}

void TCDSaleClassPrivilege::actSaveExecute(TZEKAction& sender) {
  if (!FEditing) return;
  // The button is off while the rows are built and sent, so a second click cannot start another
  // save; every path below turns it on again.
  sender.SetEnabled(false);
  try {
    SaveObjectSaleClassPrivilege();
  } catch (const std::exception& e) {
    // Half-built rows are dropped; the dialog stays open to try again.
    CancelOpenEdit(cdsSaleClassPrivilege);
    CancelOpenEdit(cdsObject);
    cdsObject.CancelUpdates();
    ShowErrorMessage(e.what(), "Error");
    sender.SetEnabled(true);
    return;
  }
  // With nothing pending no call is made and the editor ends as saved, for example when an add had
  // no objects chosen.
  bool saved = true;
  if (cdsObject.ChangeCount() > 0) {
    try {
      saved = SetSaleClassPrivilege();
      const char* caption = FMode == pmAdd ? kPrivilegeAddCaption : FMode == pmModify ? kPrivilegeEditCaption : "";
      if (saved) ShowPromptMessage(caption + std::string("成功！"), "提示信息");
      else ShowPromptMessage("已经添加了该对象", "提示信息");
    } catch (const std::exception& e) {
      saved = false;
      ShowErrorMessage(e.what(), "Error");
    }
    // After a refusal or an error the rows are read again, since the local copy may no longer
    // match what the core holds.
    if (!saved) ReloadRows();
  }
  sender.SetEnabled(true);
  if (OnEditorDone) OnEditorDone(saved);
}

// Only a half-entered object row is dropped here; posted but unsent changes are undone by
// ShowEditor when the dialog ends unaccepted.
void TCDSaleClassPrivilege::actCloseExecute(TZEKAction&) {
  CancelOpenEdit(cdsObject);
  if (FEditing && OnEditorDone) OnEditorDone(false);
}

}  // namespace zek

/*
 * Edits one privilege or adds new ones: the user ticks objects in one tree, and price levels and
 * options of sale classes in another. FormShow fills both trees from the module's data sets with
 * FFilling raised, then empties the entry lists and, in modify mode, reloads them from the stored
 * grants. After that each tick passes through itemChanged to a handler that adds or removes
 * entries in ObjectList or SaleClassList and sets flags in OptionList. Saving and closing are
 * actions of the module, which ends the dialog through OnEditorDone.
 */
#include "zek/saleclassprivilege/uUISaleClassPrivilegeProp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "zek/data/ZEKFieldText.h"
#include "zek/saleclassprivilege/uCDSaleClassPrivilege.h"
#include "zek/ui/actions.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUISaleClassPrivilegeProp* UISaleClassPrivilegeProp = nullptr;

namespace {


QTreeWidget* NewTree(QWidget* parent, const char* name) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  return tree;
}

// The explicit state is what makes the box appear, as the flag alone does not. The check handlers
// also rely on it, skipping nodes that hold no check state.
void MakeCheckable(QTreeWidgetItem* node) {
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
  node->setCheckState(0, Qt::Unchecked);
}

}  // namespace

TUISaleClassPrivilegeProp::TUISaleClassPrivilegeProp(TCDSaleClassPrivilege* module, QWidget* parent)
    : TZEKDialog(parent),
      ObjectList(module->ObjectList),
      SaleClassList(module->SaleClassList),
      OptionList(module->OptionList),
      FModule(module) {
  SetName("UISaleClassPrivilegeProp");
  auto* objects = new QGroupBox(QString::fromUtf8("对  象"), this);
  VST_Object = NewTree(objects, "VST_Object");
  (new QVBoxLayout(objects))->addWidget(VST_Object);
  auto* classes = new QGroupBox(QString::fromUtf8("销售政策"), this);
  VST_SaleClass = NewTree(classes, "VST_SaleClass");
  (new QVBoxLayout(classes))->addWidget(VST_SaleClass);
  chkValid = new QCheckBox(QString::fromUtf8("是否有效权限"), this);
  chkValid->setObjectName("chkValid");
  chkValid->setChecked(true);
  btnOK = new QPushButton(this);
  btnOK->setObjectName("btnOK");
  btnClose = new QPushButton(this);
  btnClose->setObjectName("btnClose");
  BindButton(btnOK, module->actSave);
  BindButton(btnClose, module->actClose);

  auto* trees = new QHBoxLayout;
  trees->addWidget(objects);
  trees->addWidget(classes);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkValid);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(trees);
  layout->addLayout(buttons);
  setFixedSize(640, 420);

  // The buttons only trigger module actions; the dialog closes when the module reports back
  // whether it saved.
  module->OnEditorDone = [this](bool saved) { done(saved ? QDialog::Accepted : QDialog::Rejected); };
  // Copied by hand because toggled fires only on a change, and the box was ticked before the
  // connection below existed.
  module->ObjectValid = chkValid->isChecked();
  connect(chkValid, &QCheckBox::toggled, this, [this](bool on) { FModule->ObjectValid = on; });
  // Connected before the trees are filled, so building nodes emits itemChanged too; FFilling keeps
  // the handlers out until FormShow is done.
  connect(VST_Object, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { VST_ObjectChecked(node); });
  connect(VST_SaleClass, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* node, int) { VST_SaleClassChecked(node); });
}

// The callback captured this dialog, so it must not stay in the module, which is still in use
// after the dialog is gone.
TUISaleClassPrivilegeProp::~TUISaleClassPrivilegeProp() { FModule->OnEditorDone = {}; }

void TUISaleClassPrivilegeProp::FormShow() {
  IZEKPrivilegeCore& core = _PrivilegeCoreIntf();
  FFilling = true;
  core.InitPrivilegeTree(VST_SaleClass, 0, sizeof(TSaleClassNodeData));
  FillData();
  core.InitPrivilegeTree(VST_Object, 0, sizeof(TObjectNodeData));
  ObjectFillData();
  FFilling = false;
  // Cleared on each showing so that entries from an earlier edit do not mix with the new ticks.
  ObjectList.Clear();
  SaleClassList.Clear();
  OptionList.Clear();
  if (FModule->Mode() == pmAdd) {
    SetCaption(kPrivilegeAddCaption);
    TZEKClientDataSet& rows = FModule->cdsObject;
    // Raised again so that item changes made while hiding objects that already have a privilege
    // are not taken for user ticks.
    FFilling = true;
    for (rows.First(); !rows.Eof(); rows.Next())
      core.HideAddedObjectNode(VST_Object, ZEKFieldText(rows, "GROUPCODE"), ZEKFieldText(rows, "OBJECTCODE"),
                               ZEKFieldText(rows, "OBJECTTYPE"));
    FFilling = false;
  } else if (FModule->Mode() == pmModify) {
    SetCaption(kPrivilegeEditCaption);
    // Reads the row on which cdsObject currently stands. An "N" unticks the box, and the toggled
    // signal carries that into ObjectValid; a "Y" changes nothing, as the box starts ticked.
    chkValid->setChecked(ZEKFieldText(FModule->cdsObject, "ISVALID") == "Y");
    // The ticks drawn by FillData were set while FFilling was raised and reached no list, so the
    // lists are loaded from the grants here.
    GetSaleClassListAndOptionData();
  }
}

// A null parent makes a top-level node. Boxes exist only in add mode; when modifying, the object
// is fixed and the tree merely shows it. With withChildren the expander is shown even before
// children exist, so the caller must take it away if none follow.
QTreeWidgetItem* TUISaleClassPrivilegeProp::AddObjectNode(QTreeWidgetItem* parent, const TObjectNodeData& record,
                                                          const std::string& text, bool withChildren) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(VST_Object);
  SetObjectNodeData(node, record);
  node->setText(0, ZEKQString(text));
  if (withChildren) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (FModule->Mode() == pmAdd) MakeCheckable(node);
  return node;
}

// Builds all selectable objects in add mode, but only the path to the selected one in modify mode.
// For a selected type "L", group "G1" and level "3", the tree holds the level root, G1 below it
// and level 3 below that. The depth of a node matters, because GetObjectInfoData derives the entry
// from it.
void TUISaleClassPrivilegeProp::ObjectFillData() {
  VST_Object->clear();
  TCDSaleClassPrivilege& m = *FModule;
  const bool editing = m.Mode() == pmModify;
  const std::string owner = m.ctx.LoginOwnerCode();
  TZEKClientDataSet& groups = m.cdsGroupBrief;
  TZEKClientDataSet& levels = m.cdsUserLevel;
  TZEKClientDataSet& members = m.cdsMemberClass;
  const auto groupName = [&](const std::string& code) {
    // A closed group data set or a null result gives an empty name instead of an error.
    const TZEKValue v = groups.Active() ? groups.Lookup("GROUPCODE", {TZEKValue::Text(code)}, "CNAME") : TZEKValue::Null();
    return v.IsNull() ? std::string() : v.AsString();
  };
  const bool memberClasses = m.CanMemberPrivilegeSet();
  for (const char* type : FObjectType) {
    const std::string t = type;
    if (editing && t != m.GetSelectedObjectType()) continue;
    // The member right is tested only when adding; an existing member privilege can still be shown
    // for modification.
    if (t == "M" && !editing && !memberClasses) continue;
    const bool hasMembers = members.Active() && !members.IsEmpty();
    if (t == "D" || (t == "M" && !hasMembers)) {
      AddObjectNode(nullptr, {t, {owner, groupName(owner), {}}}, t == "D" ? "所有用户" : "会员", false);
    } else if (t == "L") {
      QTreeWidgetItem* root = AddObjectNode(nullptr, {"L", {}}, "用户等级", true);
      if (editing) root->setExpanded(true);
      if (!groups.Active()) continue;
      for (groups.First(); !groups.Eof(); groups.Next()) {
        const std::string code = ZEKFieldText(groups, "GROUPCODE");
        if (editing && code != m.GetSelectedGroupCode()) continue;
        const std::string groupCName = ZEKFieldText(groups, "CNAME");
        QTreeWidgetItem* group = AddObjectNode(root, {"G", {code, groupCName, {}}}, groupCName, true);
        // The scan restarts for each group because the level rows are not tied to a group: two
        // groups and three levels give six leaves.
        for (levels.First(); !levels.Eof(); levels.Next()) {
          const std::string level = ZEKFieldText(levels, "LevelCode");
          if (editing && level != m.GetSelectedObjectCode()) continue;
          AddObjectNode(group, {"L", {code, ZEKFieldText(groups, "CNAME"), {level, ZEKFieldText(levels, "LevelName")}}},
                        ZEKFieldText(levels, "LevelName"), false);
        }
        if (group->childCount() == 0) group->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        if (editing) group->setExpanded(true);
      }
      if (root->childCount() == 0) root->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    } else {
      QTreeWidgetItem* root = AddObjectNode(nullptr, {"M", {}}, "会员", true);
      if (editing) root->setExpanded(true);
      for (members.First(); !members.Eof(); members.Next()) {
        const std::string id = ZEKFieldText(members, "MEMBER_CLASS_ID");
        if (editing && id != m.GetSelectedObjectCode()) continue;
        const std::string className = ZEKFieldText(members, "MEMBER_CLASS_NAME");
        // The class id is stored in the group code, and GetObjectInfoData moves it to the object
        // code: id "7" becomes type "M", group "M", object "7".
        AddObjectNode(root, {"M", {id, className, {}}}, className, false);
      }
    }
  }
}

void TUISaleClassPrivilegeProp::FillData() {
  VST_SaleClass->clear();
  TZEKClientDataSet& classes = FModule->cdsSaleClassBrief;
  if (!classes.Active()) return;
  for (classes.First(); !classes.Eof(); classes.Next()) {
    auto* root = new QTreeWidgetItem(VST_SaleClass);
    const std::string code = ZEKFieldText(classes, "SALECLASSCODE");
    SetSaleClassNodeData(root, {code, ZEKFieldText(classes, "CNAME"), {}});
    root->setText(0, ZEKQString(ZEKFieldText(classes, "CNAME")));
    // The root carries no price level, so it never yields an entry itself; its children do.
    doFillData(root, code);
    root->setExpanded(true);
  }
}

// Adds one child per price level of this sale class, then the print and discount options, which
// every class gets. A class with levels "1" and "2" therefore has four children.
void TUISaleClassPrivilegeProp::doFillData(QTreeWidgetItem* root, const std::string& saleClassCode) {
  TCDSaleClassPrivilege& m = *FModule;
  const bool editing = m.Mode() == pmModify;
  const std::string className = SaleClassNodeData(root).SaleClassName;
  TZEKClientDataSet& grants = m.cdsSaleClassPrivilege;
  // Scans the grants for a row of this sale class that also satisfies match, which reads the row
  // under the cursor. Outside modify mode it returns false at once, so nothing starts ticked.
  auto granted = [&](const std::function<bool()>& match) {
    if (!editing || !grants.Active()) return false;
    for (grants.First(); !grants.Eof(); grants.Next())
      if (ZEKFieldText(grants, "SALECLASSCODE") == saleClassCode && match()) return true;
    return false;
  };
  auto child = [&](const TPriceLevelNodeData& record, bool checked) {
    auto* node = new QTreeWidgetItem(root);
    SetSaleClassNodeData(node, {saleClassCode, className, record});
    node->setText(0, ZEKQString(record.Text));
    MakeCheckable(node);
    if (checked) node->setCheckState(0, Qt::Checked);
  };
  TZEKClientDataSet& levels = m.cdsSaleClassLevelBrief;
  if (levels.Active())
    for (levels.First(); !levels.Eof(); levels.Next()) {
      if (ZEKFieldText(levels, "SALECLASSCODE") != saleClassCode) continue;
      const std::string level = ZEKFieldText(levels, "PRICELEVEL");
      child({level, "N", "N"}, granted([&] { return ZEKFieldText(grants, "SALECLASSLEVEL") == level; }));
    }
  child({kZEKOptionPrint, "N", "Y"}, granted([&] { return ZEKFieldText(grants, "CHANGEPRINT") == "Y"; }));
  child({kZEKOptionDiscount, "Y", "N"}, granted([&] { return ZEKFieldText(grants, "CHANGEDISCOUNT") == "Y"; }));
}

// Loads the stored grants of the selected product, group and object. Each row adds a level, but
// the options are taken from the first row of a class only: rows for class A with levels "1" and
// "2" give two SaleClassList entries and one OptionList entry.
void TUISaleClassPrivilegeProp::GetSaleClassListAndOptionData() {
  TCDSaleClassPrivilege& m = *FModule;
  TZEKClientDataSet& grants = m.cdsSaleClassPrivilege;
  if (!grants.Active()) return;
  for (grants.First(); !grants.Eof(); grants.Next()) {
    if (ZEKFieldText(grants, "PRODUCTCODE") != m.ProductCode() ||
        ZEKFieldText(grants, "GroupCode") != m.GetSelectedGroupCode() ||
        ZEKFieldText(grants, "OBJECTCODE") != m.GetSelectedObjectCode())
      continue;
    const std::string code = ZEKFieldText(grants, "SALECLASSCODE");
    SaleClassList.Add({code, ZEKFieldText(grants, "SALECLASSLEVEL")});
    if (!OptionList.FindClass(code)) OptionList.Add({code, ZEKFieldText(grants, "CHANGEDISCOUNT"),
        ZEKFieldText(grants, "CHANGEPRINT")});
  }
}

// Turns a node into an entry according to its depth. A level leaf at depth 2 under group "G1" with
// code "3" gives type "L", group "G1", object "3". Group nodes at depth 1 are refused, and so are
// roots without a group code, by the final test. The entry may be partly filled when false is
// returned.
bool TUISaleClassPrivilegeProp::GetObjectInfoData(const QTreeWidgetItem* node, TObjectInfoData& entry) {
  const TObjectNodeData d = ObjectNodeData(node);
  const int level = ZEKNodeLevel(node);
  if (level == 0) entry = {d.ObjectType, d.Group.Code, kZEKAllUsersObject, "Y"};
  else if (level == 1 && d.ObjectType == "M") entry = {"M", "M", d.Group.Code, "Y"};
  else if (level == 2) entry = {d.ObjectType, d.Group.Code, d.Group.User.Code, "Y"};
  else return false;
  return !entry.ObjectType.empty() && !entry.GroupCode.empty() && !entry.ObjectCode.empty();
}

// Besides filling the entry, this writes the flag into OptionList when the node is an option. Such
// a node also returns true, so its text goes into SaleClassList like a price level. Unticking
// print sets ChangePrint to "N" and lets the caller remove that entry.
bool TUISaleClassPrivilegeProp::GetSaleClassInfoData(const QTreeWidgetItem* node, const std::string& flag,
                                                      TSaleClassInfoData& entry) {
  const TSaleClassNodeData d = SaleClassNodeData(node);
  if (d.SaleClassCode.empty() || d.PriceLevel.Text.empty()) return false;
  entry = {d.SaleClassCode, d.PriceLevel.Text};
  if (d.PriceLevel.Text == kZEKOptionDiscount) OptionList.Ensure(d.SaleClassCode).ChangeDiscount = flag;
  else if (d.PriceLevel.Text == kZEKOptionPrint) OptionList.Ensure(d.SaleClassCode).ChangePrint = flag;
  return true;
}

void TUISaleClassPrivilegeProp::VST_ObjectChecked(QTreeWidgetItem* node) {
  if (FFilling || !node->data(0, Qt::CheckStateRole).isValid()) return;
  // ZEKApplyCheck can change other check states, and each change would emit itemChanged and
  // re-enter this handler.
  FFilling = true;
  // A partly checked node counts as checked. The state is read before ZEKApplyCheck runs.
  const bool checked = node->checkState(0) != Qt::Unchecked;
  for (QTreeWidgetItem* leaf : ZEKApplyCheck(node)) {
    TObjectInfoData entry;
    if (!GetObjectInfoData(leaf, entry)) continue;
    if (checked) ObjectList.Add(entry);
    else ObjectList.Remove(entry);
  }
  FFilling = false;
}

void TUISaleClassPrivilegeProp::VST_SaleClassChecked(QTreeWidgetItem* node) {
  if (FFilling || !node->data(0, Qt::CheckStateRole).isValid()) return;
  FFilling = true;
  const bool checked = node->checkState(0) != Qt::Unchecked;
  for (QTreeWidgetItem* leaf : ZEKApplyCheck(node)) {
    TSaleClassInfoData entry;
    // The flag follows the tick, so the option is updated here even when the entry itself is then
    // removed.
    if (!GetSaleClassInfoData(leaf, checked ? "Y" : "N", entry)) continue;
    if (checked) SaleClassList.Add(entry);
    else SaleClassList.Remove(entry);
  }
  FFilling = false;
}

// Walks down by visible text, one level per part: "A/B" finds top-level A, then its child B. The
// first sibling with an equal text wins, and a missing part gives null.
QTreeWidgetItem* TUISaleClassPrivilegeProp::FindNode(QTreeWidget* tree, const std::string& path) const {
  const QStringList parts = ZEKQString(path).split('/');
  QTreeWidgetItem* node = nullptr;
  for (const QString& part : parts) {
    QTreeWidgetItem* next = nullptr;
    const int count = node ? node->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count && !next; ++i) {
      QTreeWidgetItem* c = node ? node->child(i) : tree->topLevelItem(i);
      if (c->text(0) == part) next = c;
    }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

// Null is ignored, so a failed FindNode can be passed straight in. A real change emits itemChanged
// and updates the lists just as a click would.
void TUISaleClassPrivilegeProp::SetChecked(QTreeWidgetItem* node, bool checked) {
  if (node) node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace zek

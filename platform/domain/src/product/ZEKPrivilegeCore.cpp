/*
 * Backs the privilege windows: it passes loads and saves on to TCAPrivilegeCore and keeps the
 * trees those windows show. Each tree node carries its record as a list of strings under one item
 * role, and typed setters and getters convert between that list and the node structures, so the
 * order of the strings is a contract between the two. A privilege row also shows part of its
 * record as cell texts, which are written along with it. Hidden nodes of a check tree stand for
 * objects already added, and the tick functions pass over them.
 */
#include "zek/domain/product/ZEKPrivilegeCore.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <map>

#include "zek/foundation/qxText.h"
#include "zek/services/ZEKCAPrivilegeCore.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

// The object and sale-class records share this role, so a node holds one or the other and must be
// read with the getter that matches its setter.
constexpr int kRecordRole = Qt::UserRole + 1;

QStringList Record(const std::vector<std::string>& values) {
  QStringList list;
  for (const auto& v : values) list << ZEKQString(v);
  return list;
}

// The result has exactly `count` entries: missing strings stay empty and surplus ones are dropped,
// so callers can index it without checking. An invalid variant gives all empty strings.
std::vector<std::string> Values(const QVariant& record, size_t count) {
  std::vector<std::string> values(count);
  const QStringList list = record.toStringList();
  for (size_t i = 0; i < count && i < static_cast<size_t>(list.size()); ++i)
    values[i] = list[static_cast<int>(i)].toStdString();
  return values;
}

void Store(QTreeWidgetItem* node, const std::vector<std::string>& values) {
  node->setData(0, kRecordRole, Record(values));
}

std::vector<std::string> Load(const QTreeWidgetItem* node, size_t count) {
  return Values(node ? node->data(0, kRecordRole) : QVariant(), count);
}

QStandardItem* NewCell() {
  auto* cell = new QStandardItem;
  cell->setEditable(false);
  return cell;
}

// The item whose child row the node starts (the model's root for a top row).
QStandardItem* ParentOf(QStandardItem* node) {
  return node->parent() ? node->parent() : node->model()->invisibleRootItem();
}

// The item in that column of the node's row, made when the row has none there.
QStandardItem* RowCell(QStandardItem* node, int column) {
  // Column 0 is the node itself, so its text can be set even before the node belongs to a model;
  // the other columns are reached through the model and give null until then.
  if (column == 0) return node;
  if (node->model() == nullptr) return nullptr;
  QStandardItem* parent = ParentOf(node);
  QStandardItem* cell = parent->child(node->row(), column);
  if (!cell) {
    cell = NewCell();
    parent->setChild(node->row(), column, cell);
  }
  return cell;
}

// Every node of the tree, depth first.
void Walk(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), out);
}
std::vector<QTreeWidgetItem*> AllNodes(QTreeWidget* tree) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) Walk(tree->topLevelItem(i), out);
  return out;
}

// A node shows a check box once it has a check state.
bool Checkable(const QTreeWidgetItem* node) { return node->data(0, Qt::CheckStateRole).isValid(); }

// The children still visible; ticking down and recounting a parent both use this, so hidden nodes
// neither receive a tick nor influence one.
std::vector<QTreeWidgetItem*> ShownChildren(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < node->childCount(); ++i)
    if (!node->child(i)->isHidden()) out.push_back(node->child(i));
  return out;
}

// Sets the state on the node and its visible descendants and collects the ends of the branches. A
// node whose children are all hidden counts as a leaf, and a leaf is collected even when it has no
// check box.
void SetDown(QTreeWidgetItem* node, Qt::CheckState state, std::vector<QTreeWidgetItem*>& leaves) {
  const auto children = ShownChildren(node);
  if (Checkable(node)) node->setCheckState(0, state);
  if (children.empty()) {
    leaves.push_back(node);
    return;
  }
  for (QTreeWidgetItem* child : children) SetDown(child, state, leaves);
}

class TPrivilegeCore : public IZEKPrivilegeCore {
public:
  void LoadGroupBrief(const std::string& context, bool validOnly, std::string& packet) override {
    packet = TCAPrivilegeCore().LoadGroupBrief(context, validOnly);
  }
  void LoadMemberClass(const std::string& context, const std::string& ownerCode, std::string& packet) override {
    packet = TCAPrivilegeCore().LoadMemberClass(context, ownerCode);
  }
  void LoadSaleClassBrief(const std::string& context, const std::string& productCode, std::string& packet) override {
    packet = TCAPrivilegeCore().LoadSaleClassBrief(context, productCode);
  }
  void LoadSaleClassPrivilege(const std::string& context, const std::string& productCode,
                              std::string& packet) override {
    packet = TCAPrivilegeCore().LoadSaleClassPrivilege(context, productCode);
  }
  void LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode,
                               std::string& packet) override {
    packet = TCAPrivilegeCore().LoadSaleClassLevelBrief(context, productCode);
  }
  bool MemberPrivilegeEnabled(const std::string& context) override {
    return TCAPrivilegeCore().MemberPrivilegeEnabled(context);
  }
  bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                              const std::string& changeSet) override {
    return TCAPrivilegeCore().SaveSaleClassPrivilege(context, productCode, changeSet);
  }

  // Searches the top rows only, and all three values must match; null when no row does.
  QStandardItem* FindPrivilegeNode(QStandardItemModel* tree, const std::string& groupCode,
                                   const std::string& objectCode, const std::string& objectType) override {
    if (!tree) return nullptr;
    for (int i = 0; i < tree->rowCount(); ++i) {
      QStandardItem* node = tree->item(i);
      const auto d = PrivilegeNodeData(node);
      if (d.GroupCode == groupCode && d.ObjectCode == objectCode && d.ObjectType == objectType) return node;
    }
    return nullptr;
  }

  // Hides each node that stands for an object already added. The type decides the depth and the
  // key: "D" is a top node matched by group code, "M" a node one level down whose group code
  // equals objectCode, "L" a node two levels down matched by group and user code. For "D"
  // objectCode is not looked at. Another type hides nothing.
  void HideAddedObjectNode(QTreeWidget* objectTree, const std::string& groupCode, const std::string& objectCode,
                           const std::string& objectType) override {
    if (!objectTree) return;
    for (QTreeWidgetItem* node : AllNodes(objectTree)) {
      const TObjectNodeData d = ObjectNodeData(node);
      if (d.ObjectType != objectType) continue;
      const int level = ZEKNodeLevel(node);
      bool match = false;
      if (objectType == "D") match = level == 0 && d.Group.Code == groupCode;
      else if (objectType == "L") match = level == 2 && d.Group.Code == groupCode && d.Group.User.Code == objectCode;
      else if (objectType == "M") match = level == 1 && d.Group.Code == objectCode;
      if (!match) continue;
      // Cleared first so that the hidden node does not keep a tick.
      if (Checkable(node)) node->setCheckState(0, Qt::Unchecked);
      node->setHidden(true);
    }
  }

  QStandardItem* AddPrivilegeNode(QStandardItemModel* tree, const std::string& nodeText) override {
    QList<QStandardItem*> row;
    for (int i = 0; i < kZEKPrivilegeColumns; ++i) row << NewCell();
    // The row must be in the model before its data is set, or only the first column would get its
    // text.
    tree->appendRow(row);
    SetPrivilegeNodeData(row.front(), ZEKPrivilegeNodeOfText(nodeText));
    return row.front();
  }

  // The record is built afresh from the text, so a name the text leaves out becomes empty rather
  // than keeping its old value.
  void ModifyPrivilegeNode(QStandardItemModel*, QStandardItem* node, const std::string& nodeText) override {
    if (node) SetPrivilegeNodeData(node, ZEKPrivilegeNodeOfText(nodeText));
  }

  // A node of another model is left alone. Removing the row deletes its items, so the caller's
  // node pointer is dead afterwards.
  void DeletePrivilegeNode(QStandardItemModel* tree, QStandardItem* node) override {
    if (tree && node && node->model() == tree) ParentOf(node)->removeRow(node->row());
  }

  // Sorts the top rows by the text of the clicked column. A second click on the same column turns
  // the order round and a change of column returns to ascending: column 2, 2, 1 gives ascending,
  // descending, ascending. Other buttons and columns out of range do nothing.
  void SortTreeByHeader(QStandardItemModel* tree, QHeaderView* header, int column, Qt::MouseButton button) override {
    if (!tree || button != Qt::LeftButton || column < 0 || column >= tree->columnCount()) return;
    auto& descending = descending_[tree];
    descending = (lastColumn_[tree] == column) ? !descending : false;
    lastColumn_[tree] = column;
    // A row may lack a cell in this column; it then sorts as empty text.
    const auto text = [column](const QList<QStandardItem*>& row) {
      const QStandardItem* cell = row.value(column);
      return cell ? cell->text() : QString();
    };
    // Rows are taken out whole and put back, so the items keep their records and children and
    // pointers to them stay valid. Between the two steps the model does not own them.
    std::vector<QList<QStandardItem*>> rows;
    while (tree->rowCount() > 0) rows.push_back(tree->takeRow(0));
    // Stable, so rows with equal text keep the order of the previous sort; case is ignored.
    std::stable_sort(rows.begin(), rows.end(), [&](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) {
      const int c = text(a).compare(text(b), Qt::CaseInsensitive);
      return descending ? c > 0 : c < 0;
    });
    for (const QList<QStandardItem*>& row : rows) tree->appendRow(row);
    if (header) {
      header->setSortIndicatorShown(true);
      header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
  }

  void InitCheckTree(QTreeWidget* tree) override {
    if (!tree) return;
    tree->clear();
    tree->setHeaderHidden(true);
  }

  void InitPrivilegeTree(QTreeWidget* tree, int, int) override {
    if (tree) tree->clear();
  }

private:
  // The column sorted last and its direction, kept per model so that trees sort independently.
  std::map<const QStandardItemModel*, int> lastColumn_;
  std::map<const QStandardItemModel*, bool> descending_;
};

}  // namespace

void SetPrivilegeNodeData(QStandardItem* node, const TObjectPrivilegeInfoNodeData& d) {
  // PrivilegeNodeData reads these ten strings back by position, so a change of order or number has
  // to be made in both.
  node->setData(Record({d.GroupCode, d.GroupName, d.ObjectCode, d.ObjectName, d.ObjectType, d.TypeName, d.CName,
                        d.EName, d.ISValidName, d.Description}),
                kRecordRole);
  // The visible columns in display order, which differs from the record's: the type name stands
  // before the object name, and the object code is not shown.
  const std::string shown[kZEKPrivilegeColumns] = {d.GroupCode,  d.GroupName,   d.TypeName,
                                                   d.ObjectName, d.ISValidName, d.Description};
  for (int i = 0; i < kZEKPrivilegeColumns; ++i)
    if (QStandardItem* cell = RowCell(node, i)) cell->setText(ZEKQString(shown[i]));
}

// A null node or one without a record gives a structure of empty strings.
TObjectPrivilegeInfoNodeData PrivilegeNodeData(const QStandardItem* node) {
  const auto v = Values(node ? node->data(kRecordRole) : QVariant(), 10);
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
}

void SetObjectNodeData(QTreeWidgetItem* node, const TObjectNodeData& d) {
  Store(node, {d.ObjectType, d.Group.Code, d.Group.Name, d.Group.User.Code, d.Group.User.Name});
}

TObjectNodeData ObjectNodeData(const QTreeWidgetItem* node) {
  const auto v = Load(node, 5);
  return {v[0], {v[1], v[2], {v[3], v[4]}}};
}

void SetSaleClassNodeData(QTreeWidgetItem* node, const TSaleClassNodeData& d) {
  Store(node, {d.SaleClassCode, d.SaleClassName, d.PriceLevel.Text, d.PriceLevel.ChangeDiscount,
               d.PriceLevel.ChangePrint});
}

TSaleClassNodeData SaleClassNodeData(const QTreeWidgetItem* node) {
  const auto v = Load(node, 5);
  return {v[0], v[1], {v[2], v[3], v[4]}};
}

// Reads "Name=value" lines into a record. Names match without regard to ASCII case, unknown names
// and lines without "=" are ignored, and the last of a repeated name wins.
TObjectPrivilegeInfoNodeData ZEKPrivilegeNodeOfText(const std::string& nodeText) {
  TObjectPrivilegeInfoNodeData d;
  const std::pair<const char*, std::string TObjectPrivilegeInfoNodeData::*> names[] = {
      {"GroupCode", &TObjectPrivilegeInfoNodeData::GroupCode},
      {"GroupName", &TObjectPrivilegeInfoNodeData::GroupName},
      {"ObjectCode", &TObjectPrivilegeInfoNodeData::ObjectCode},
      {"ObjectName", &TObjectPrivilegeInfoNodeData::ObjectName},
      {"ObjectType", &TObjectPrivilegeInfoNodeData::ObjectType},
      {"TypeName", &TObjectPrivilegeInfoNodeData::TypeName},
      {"CName", &TObjectPrivilegeInfoNodeData::CName},
      {"EName", &TObjectPrivilegeInfoNodeData::EName},
      {"ISValidName", &TObjectPrivilegeInfoNodeData::ISValidName},
      {"Description", &TObjectPrivilegeInfoNodeData::Description},
  };
  size_t start = 0;
  while (start < nodeText.size()) {
    // Either character ends a line, so "\r\n" yields an empty line in between, which is skipped
    // for want of an "=".
    size_t end = nodeText.find_first_of("\r\n", start);
    if (end == std::string::npos) end = nodeText.size();
    const std::string line = nodeText.substr(start, end - start);
    start = end + 1;
    // Only the first "=" divides, so "Description=a=b" gives the value "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    for (const auto& [name, member] : names)
      if (SameTextAscii(line.substr(0, eq), name)) d.*member = line.substr(eq + 1);
  }
  return d;
}

// A top node, and also null, has level 0.
int ZEKNodeLevel(const QTreeWidgetItem* node) {
  int level = 0;
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

// Spreads the node's own state down to its visible descendants, then recomputes the ancestors;
// returns the leaves reached. The tree emits itemChanged as states change, so a handler of that
// signal that calls this must guard against re-entry.
std::vector<QTreeWidgetItem*> ZEKApplyCheck(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> leaves;
  if (!node) return leaves;
  // A partly ticked node counts as ticked, so only the two full states are passed down.
  const Qt::CheckState state = node->checkState(0) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
  SetDown(node, state, leaves);
  // Runs from the nearest ancestor upwards because each count relies on the states set just below.
  // An ancestor without a check box is skipped, but the climb goes on.
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) {
    if (!Checkable(p)) continue;
    int ticked = 0, cleared = 0;
    for (QTreeWidgetItem* child : ShownChildren(p)) {
      const Qt::CheckState s = child->checkState(0);
      if (s == Qt::Checked) ++ticked;
      else if (s == Qt::Unchecked) ++cleared;
    }
    const int shown = static_cast<int>(ShownChildren(p).size());
    // With three visible children, two ticked and one clear make the parent partial. A partial
    // child adds to neither count, so it makes the parent partial too.
    p->setCheckState(0, ticked == shown ? Qt::Checked : cleared == shown ? Qt::Unchecked : Qt::PartiallyChecked);
  }
  return leaves;
}

TSaleClassOption* TSaleClassOptionListData::FindClass(const std::string& saleClassCode) {
  for (auto& o : FItems)
    if (o.SaleClassCode == saleClassCode) return &o;
  return nullptr;
}

// Returns the entry of that code, appending one with its other two texts empty when there is none,
// so repeated calls add no duplicates.
TSaleClassOption& TSaleClassOptionListData::Ensure(const std::string& saleClassCode) {
  if (TSaleClassOption* o = FindClass(saleClassCode)) return *o;
  FItems.push_back({saleClassCode, "", ""});
  return FItems.back();
}

// One instance, made on the first call and shared by all callers, so the remembered sort orders
// outlast a single call.
IZEKPrivilegeCore& _PrivilegeCoreIntf() {
  static TPrivilegeCore core;
  return core;
}

}  // namespace zek

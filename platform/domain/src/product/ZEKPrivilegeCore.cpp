#include "zek/domain/product/ZEKPrivilegeCore.h"

#include <QHeaderView>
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

constexpr int kRecordRole = Qt::UserRole + 1;


void Store(QTreeWidgetItem* node, const std::vector<std::string>& values) {
  QStringList list;
  for (const auto& v : values) list << ZEKQString(v);
  node->setData(0, kRecordRole, list);
}

std::vector<std::string> Load(const QTreeWidgetItem* node, size_t count) {
  std::vector<std::string> values(count);
  if (!node) return values;
  const QStringList list = node->data(0, kRecordRole).toStringList();
  for (size_t i = 0; i < count && i < static_cast<size_t>(list.size()); ++i)
    values[i] = list[static_cast<int>(i)].toStdString();
  return values;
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

std::vector<QTreeWidgetItem*> ShownChildren(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < node->childCount(); ++i)
    if (!node->child(i)->isHidden()) out.push_back(node->child(i));
  return out;
}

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

  QTreeWidgetItem* FindPrivilegeNode(QTreeWidget* tree, const std::string& groupCode, const std::string& objectCode,
                                     const std::string& objectType) override {
    if (!tree) return nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* node = tree->topLevelItem(i);
      const auto d = PrivilegeNodeData(node);
      if (d.GroupCode == groupCode && d.ObjectCode == objectCode && d.ObjectType == objectType) return node;
    }
    return nullptr;
  }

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
      if (Checkable(node)) node->setCheckState(0, Qt::Unchecked);
      node->setHidden(true);
    }
  }

  QTreeWidgetItem* AddPrivilegeNode(QTreeWidget* tree, const std::string& nodeText) override {
    auto* node = new QTreeWidgetItem(tree);
    SetPrivilegeNodeData(node, ZEKPrivilegeNodeOfText(nodeText));
    return node;
  }

  void ModifyPrivilegeNode(QTreeWidget*, QTreeWidgetItem* node, const std::string& nodeText) override {
    if (node) SetPrivilegeNodeData(node, ZEKPrivilegeNodeOfText(nodeText));
  }

  void DeletePrivilegeNode(QTreeWidget*, QTreeWidgetItem* node) override { delete node; }

  void SortTreeByHeader(QTreeWidget* tree, QHeaderView* header, int column, Qt::MouseButton button) override {
    if (!tree || button != Qt::LeftButton || column < 0) return;
    auto& descending = descending_[tree];
    descending = (lastColumn_[tree] == column) ? !descending : false;
    lastColumn_[tree] = column;
    std::vector<QTreeWidgetItem*> roots;
    while (tree->topLevelItemCount() > 0) roots.push_back(tree->takeTopLevelItem(0));
    std::stable_sort(roots.begin(), roots.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      const int c = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
      return descending ? c > 0 : c < 0;
    });
    for (QTreeWidgetItem* node : roots) tree->addTopLevelItem(node);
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
  std::map<QTreeWidget*, int> lastColumn_;
  std::map<QTreeWidget*, bool> descending_;
};

}  // namespace

void SetPrivilegeNodeData(QTreeWidgetItem* node, const TObjectPrivilegeInfoNodeData& d) {
  Store(node, {d.GroupCode, d.GroupName, d.ObjectCode, d.ObjectName, d.ObjectType, d.TypeName, d.CName, d.EName,
               d.ISValidName, d.Description});
  const std::string shown[] = {d.GroupCode, d.GroupName, d.TypeName, d.ObjectName, d.ISValidName, d.Description};
  for (int i = 0; i < 6; ++i) node->setText(i, ZEKQString(shown[i]));
}

TObjectPrivilegeInfoNodeData PrivilegeNodeData(const QTreeWidgetItem* node) {
  const auto v = Load(node, 10);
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
    size_t end = nodeText.find_first_of("\r\n", start);
    if (end == std::string::npos) end = nodeText.size();
    const std::string line = nodeText.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    for (const auto& [name, member] : names)
      if (SameTextAscii(line.substr(0, eq), name)) d.*member = line.substr(eq + 1);
  }
  return d;
}

int ZEKNodeLevel(const QTreeWidgetItem* node) {
  int level = 0;
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

std::vector<QTreeWidgetItem*> ZEKApplyCheck(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> leaves;
  if (!node) return leaves;
  const Qt::CheckState state = node->checkState(0) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
  SetDown(node, state, leaves);
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) {
    if (!Checkable(p)) continue;
    int ticked = 0, cleared = 0;
    for (QTreeWidgetItem* child : ShownChildren(p)) {
      const Qt::CheckState s = child->checkState(0);
      if (s == Qt::Checked) ++ticked;
      else if (s == Qt::Unchecked) ++cleared;
    }
    const int shown = static_cast<int>(ShownChildren(p).size());
    p->setCheckState(0, ticked == shown ? Qt::Checked : cleared == shown ? Qt::Unchecked : Qt::PartiallyChecked);
  }
  return leaves;
}

TSaleClassOption* TSaleClassOptionListData::FindClass(const std::string& saleClassCode) {
  for (auto& o : FItems)
    if (o.SaleClassCode == saleClassCode) return &o;
  return nullptr;
}

TSaleClassOption& TSaleClassOptionListData::Ensure(const std::string& saleClassCode) {
  if (TSaleClassOption* o = FindClass(saleClassCode)) return *o;
  FItems.push_back({saleClassCode, "", ""});
  return FItems.back();
}

IZEKPrivilegeCore& _PrivilegeCoreIntf() {
  static TPrivilegeCore core;
  return core;
}

}  // namespace zek

#pragma once
// The privilege core: the product's sale-class privileges loaded and saved through the
// server's privilege service, the entry lists the privilege dialog fills, and the helpers
// that keep the privilege tree (an item model a view shows: a row per object) and the object
// and sale-class check trees (QTreeWidgets). One core serves the process
// (_PrivilegeCoreIntf()); every call makes its own client-access object.
#include <Qt>

#include <string>
#include <vector>

class QHeaderView;
class QStandardItem;
class QStandardItemModel;
class QTreeWidget;
class QTreeWidgetItem;

namespace zek {

// ---------------------------------------------------------------- node records

// A node of the privilege tree: ten texts. The tree shows group code, group name, type
// name, object name, validity name and description in its six columns; the row's first
// item keeps the whole record.
struct TObjectPrivilegeInfoNodeData {
  std::string GroupCode, GroupName, ObjectCode, ObjectName, ObjectType, TypeName, CName, EName, ISValidName,
      Description;
};

// A node of the object tree: an object type ("D", "L", "G" for a group under 用户等级, "M")
// with a group (a member class's id and name for "M") and a user level.
struct TUserNodeData {
  std::string Code, Name;
};
struct TGroupNodeData {
  std::string Code, Name;
  TUserNodeData User;
};
struct TObjectNodeData {
  std::string ObjectType;
  TGroupNodeData Group;
};

// A node of the sale-class tree: the class, and for its children the level letter or an
// option caption with the two option flags ("Y"/"N").
struct TPriceLevelNodeData {
  std::string Text;
  std::string ChangeDiscount = "N";
  std::string ChangePrint = "N";
};
struct TSaleClassNodeData {
  std::string SaleClassCode, SaleClassName;
  TPriceLevelNodeData PriceLevel;
};

inline constexpr const char* kZEKOptionDiscount = "允许修改制定的折扣";
inline constexpr const char* kZEKOptionPrint = "允许修改打印选项";

inline constexpr int kZEKPrivilegeColumns = 6;

// The node is the first item of a row of the tree's model.
void SetPrivilegeNodeData(QStandardItem* node, const TObjectPrivilegeInfoNodeData& data);
TObjectPrivilegeInfoNodeData PrivilegeNodeData(const QStandardItem* node);
void SetObjectNodeData(QTreeWidgetItem* node, const TObjectNodeData& data);
TObjectNodeData ObjectNodeData(const QTreeWidgetItem* node);
void SetSaleClassNodeData(QTreeWidgetItem* node, const TSaleClassNodeData& data);
TSaleClassNodeData SaleClassNodeData(const QTreeWidgetItem* node);

// The record of a node text: "Name=value" lines (GroupCode, GroupName, ObjectCode,
// ObjectType, TypeName, ObjectName, CName, EName, ISValidName, Description).
TObjectPrivilegeInfoNodeData ZEKPrivilegeNodeOfText(const std::string& nodeText);

// Depth of a node (0 for a root).
int ZEKNodeLevel(const QTreeWidgetItem* node);

// A check box ticked or cleared by the user: its shown descendants take its state, and its
// ancestors show whether all, some or none of their children are ticked. Returns the
// leaves (nodes without shown children) whose state it set, the node itself when it is one.
std::vector<QTreeWidgetItem*> ZEKApplyCheck(QTreeWidgetItem* node);

// ---------------------------------------------------------------- entry lists

struct TObjectInfoData {
  std::string ObjectType, GroupCode, ObjectCode, IsValid = "Y";
  bool operator==(const TObjectInfoData&) const = default;
};
struct TSaleClassInfoData {
  std::string SaleClassCode, Level;
  bool operator==(const TSaleClassInfoData&) const = default;
};
struct TSaleClassOption {
  std::string SaleClassCode, ChangeDiscount, ChangePrint;
  bool operator==(const TSaleClassOption&) const = default;
};

// A list of entries in the order they were added; an entry equal to one listed is not
// added twice, and removing takes the equal entry out.
template <class T>
class TZEKEntryList {
public:
  bool Add(const T& entry) {
    if (Find(entry) >= 0) return false;
    FItems.push_back(entry);
    return true;
  }
  bool Remove(const T& entry) {
    const int i = Find(entry);
    if (i < 0) return false;
    FItems.erase(FItems.begin() + i);
    return true;
  }
  int Find(const T& entry) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == entry) return static_cast<int>(i);
    return -1;
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  const T& Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
  const std::vector<T>& All() const { return FItems; }
  void Clear() { FItems.clear(); }

protected:
  std::vector<T> FItems;
};

class TObjectInfoListData : public TZEKEntryList<TObjectInfoData> {};
class TSaleClassListData : public TZEKEntryList<TSaleClassInfoData> {};
// At most one option entry per sale class.
class TSaleClassOptionListData : public TZEKEntryList<TSaleClassOption> {
public:
  // The entry of the class, or nullptr.
  TSaleClassOption* FindClass(const std::string& saleClassCode);
  // The entry of the class, made with both flags empty when it has none.
  TSaleClassOption& Ensure(const std::string& saleClassCode);
};

// ---------------------------------------------------------------- the core

class IZEKPrivilegeCore {
public:
  virtual ~IZEKPrivilegeCore() = default;
  virtual void LoadGroupBrief(const std::string& context, bool validOnly, std::string& packet) = 0;
  virtual void LoadMemberClass(const std::string& context, const std::string& ownerCode, std::string& packet) = 0;
  virtual void LoadSaleClassBrief(const std::string& context, const std::string& productCode, std::string& packet) = 0;
  virtual void LoadSaleClassPrivilege(const std::string& context, const std::string& productCode,
                                      std::string& packet) = 0;
  virtual void LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode,
                                       std::string& packet) = 0;
  virtual bool MemberPrivilegeEnabled(const std::string& context) = 0;
  // True when saved; false when an added object already holds privileges (nothing saved).
  virtual bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                                      const std::string& changeSet) = 0;

  // The privilege tree's row of that object (group, object and type all equal): its first
  // item, or nullptr.
  virtual QStandardItem* FindPrivilegeNode(QStandardItemModel* tree, const std::string& groupCode,
                                           const std::string& objectCode, const std::string& objectType) = 0;
  // The object tree's node of an object that holds privileges is hidden and unticked: a
  // user level by group and level, a member class by its class, everybody by its type.
  virtual void HideAddedObjectNode(QTreeWidget* objectTree, const std::string& groupCode,
                                   const std::string& objectCode, const std::string& objectType) = 0;
  // Appends a row of the record of a node text; its items cannot be edited in a view.
  virtual QStandardItem* AddPrivilegeNode(QStandardItemModel* tree, const std::string& nodeText) = 0;
  virtual void ModifyPrivilegeNode(QStandardItemModel* tree, QStandardItem* node, const std::string& nodeText) = 0;
  virtual void DeletePrivilegeNode(QStandardItemModel* tree, QStandardItem* node) = 0;
  // Sorts the rows by the column's texts, without letter case; a second click on the same
  // column turns the order round. Only the left button sorts; the header shows the order.
  virtual void SortTreeByHeader(QStandardItemModel* tree, QHeaderView* header, int column,
                                Qt::MouseButton button) = 0;
  // Empties a tree whose nodes carry tri-state check boxes.
  virtual void InitCheckTree(QTreeWidget* tree) = 0;
  // Empties a check tree for nodes of a record (the window sets its own columns).
  virtual void InitPrivilegeTree(QTreeWidget* tree, int rootCount, int recordSize) = 0;
};

IZEKPrivilegeCore& _PrivilegeCoreIntf();

}  // namespace zek

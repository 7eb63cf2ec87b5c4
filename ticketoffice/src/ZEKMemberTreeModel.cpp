/*
 * Presents a flat list of found members through Qt's tree-model interface, so that a QTreeView can
 * show it as a table. SetMembers swaps the whole list inside a model reset; the view then asks for
 * counts, indexes and texts, and the reset handler that ZEKShowMemberTree connects puts the cursor
 * on the first row. The display role gives a cell's text and the user role the whole record, which
 * is how ZEKPickedMember gets a member back from a clicked index.
 */
#include "zek/ticketoffice/ZEKMemberTreeModel.h"

#include <QHeaderView>
#include <QTreeView>

#include <iterator>

#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

struct TColumn {
  const char* caption;
  int width;
};
constexpr TColumn kMemberColumns[] = {{"姓名", 100}, {"证件类型", 100}, {"证件号码", 200},
                                      {"电话", 130}, {"手机", 130},     {"地址", 250},
                                      {"是否会员", 100}, {"会员类型", 100}, {"会员卡类型", 100}};
// A caption added or dropped without changing kColumnCount stops the build here. The cases in Text
// are matched by position and are not covered by this check.
static_assert(static_cast<int>(std::size(kMemberColumns)) == TZEKMemberTreeModel::kColumnCount);

bool IsColumn(int column) { return column >= 0 && column < TZEKMemberTreeModel::kColumnCount; }

}  // namespace

TZEKMemberTreeModel::TZEKMemberTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TZEKMemberTreeModel::Clear() { SetMembers({}); }

void TZEKMemberTreeModel::SetMembers(std::vector<TMemberInfoNodeData> members) {
  // The list may change only between these two calls: views drop their old indexes on the reset,
  // and the first row is selected after it.
  beginResetModel();
  FMembers = std::move(members);
  endResetModel();
}

const TMemberInfoNodeData* TZEKMemberTreeModel::Member(int row) const {
  // Member is the range check for index and data as well, so a row of -1 or Count() gives null
  // there and no access to the vector.
  if (row < 0 || row >= Count()) return nullptr;
  return &FMembers[static_cast<std::size_t>(row)];
}

std::string TZEKMemberTreeModel::Text(const TMemberInfoNodeData& d, int column) {
  switch (column) {
    case 0: return d.Name;
    case 1: return d.IdentTypeName;
    case 2: return d.IdentCode;
    case 3: return d.Phone;
    case 4: return d.Mobile;
    case 5: return d.Address;
    case 6: return d.IsValid ? "有效" : "无效";
    case 7: return d.MemberTypeName;
    case 8: return d.CardTypeName;
    default: return {};
  }
}

int TZEKMemberTreeModel::ColumnWidth(int column) {
  return IsColumn(column) ? kMemberColumns[static_cast<std::size_t>(column)].width : 0;
}

QModelIndex TZEKMemberTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || Member(row) == nullptr || !IsColumn(column)) return {};
  return createIndex(row, column);
}

QModelIndex TZEKMemberTreeModel::parent(const QModelIndex&) const { return {}; }

int TZEKMemberTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TZEKMemberTreeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TZEKMemberTreeModel::data(const QModelIndex& index, int role) const {
  const TMemberInfoNodeData* member = index.isValid() ? Member(index.row()) : nullptr;
  if (member == nullptr) return {};
  if (role == Qt::DisplayRole) return ZEKQString(Text(*member, index.column()));
  if (role == Qt::UserRole) return QVariant::fromValue(*member);
  return {};
}

QVariant TZEKMemberTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !IsColumn(section)) return {};
  return ZEKQString(kMemberColumns[static_cast<std::size_t>(section)].caption);
}

void ZEKShowMemberTree(QTreeView& view, TZEKMemberTreeModel& model) {
  view.setModel(&model);
  view.setHeaderHidden(false);
  view.setRootIsDecorated(false);
  for (int i = 0; i < TZEKMemberTreeModel::kColumnCount; ++i) view.setColumnWidth(i, TZEKMemberTreeModel::ColumnWidth(i));
  QTreeView* shown = &view;
  // With the view as context object the connection ends when the view is destroyed. An empty
  // result selects nothing. Each call of this function adds another connection, so one call per
  // view and model is enough.
  QObject::connect(&model, &QAbstractItemModel::modelReset, &view, [shown, &model] {
    if (model.Count() > 0) shown->setCurrentIndex(model.index(0, 0));
  });
}

bool ZEKPickedMember(const QModelIndex& node, TMemberInfoNodeData& member, int& id) {
  if (!node.isValid()) return false;
  const QVariant nodeData = node.data(Qt::UserRole);
  if (!nodeData.canConvert<TMemberInfoNodeData>()) return false;
  member = nodeData.value<TMemberInfoNodeData>();
  bool number = false;
  const int value = ZEKQString(member.MemberID).trimmed().toInt(&number);
  // The member is still picked when its id is not a number: " 42 " gives 42, "A7" gives -1, and
  // both return true. When false is returned, member and id are left as they were.
  id = number ? value : -1;
  return true;
}

}  // namespace zek

#pragma once
// The member tree of the order and booking windows as a model: one row per member of the
// last search, in the answer's order, with the nine columns the clerk reads; the member's
// node data under Qt::UserRole. The window's data module owns it, the logic object fills it,
// and the window's QTreeView observes it.
#include <QAbstractItemModel>

#include <string>
#include <vector>

#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

class QTreeView;

namespace zek {

class TZEKMemberTreeModel : public QAbstractItemModel {
public:
  static constexpr int kColumnCount = 9;

  explicit TZEKMemberTreeModel(QObject* parent = nullptr);

  void Clear();
  void SetMembers(std::vector<TMemberInfoNodeData> members);
  int Count() const { return static_cast<int>(FMembers.size()); }
  // The member of that row; none outside the rows.
  const TMemberInfoNodeData* Member(int row) const;

  // The cell text of a member's column; nothing for a column beyond the last.
  static std::string Text(const TMemberInfoNodeData& member, int column);
  static int ColumnWidth(int column);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<TMemberInfoNodeData> FMembers;
};

// Sets the view over the members as the tree looks (header shown, the columns' widths, no
// branches) and has it pick the first member whenever a search lists some.
void ZEKShowMemberTree(QTreeView& view, TZEKMemberTreeModel& model);

// The member of a node of the tree and its id as a number (-1 when it is none); false for
// no node.
bool ZEKPickedMember(const QModelIndex& node, TMemberInfoNodeData& member, int& id);

}  // namespace zek

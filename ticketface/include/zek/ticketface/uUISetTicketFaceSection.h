#pragma once
// TUISetTicketFaceSection ("所属分区"): the section groups and the ungrouped sections whose
// seats print on a section-ticket face. Its 确定 and 关闭 are the data module's actOK and
// actCancel; the data module fills the tree and rewrites the face's section rows.
#include "zek/ui/form.h"

class QTreeWidget;

namespace zek {

class TCDTicketFaceShow;
class TZEKButton;

// What a node of the section tree carries.
inline constexpr int kSectionNodeType = Qt::UserRole + 1;   // "1" group, "2" section, "" other
inline constexpr int kSectionNodeCode = Qt::UserRole + 2;   // group or section code; "1"/"2" for the roots
inline constexpr int kSectionNodeState = Qt::UserRole + 3;  // the check state last seen

class TUISetTicketFaceSection : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUISetTicketFaceSection(TCDTicketFaceShow& dataModule, QWidget* parent = nullptr);
  ~TUISetTicketFaceSection() override;

  QTreeWidget* VST_Sections;
  TZEKButton* btnOK;
  TZEKButton* btnClose;
};

}  // namespace zek

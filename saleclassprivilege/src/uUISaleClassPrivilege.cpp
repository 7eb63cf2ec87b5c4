/*
 * Shows the privileges of one product in a tree and lets the user add, change and delete them
 * through a data module that the window creates and owns. The module holds the tree model, the
 * selection and the actions; the window binds its view and buttons to them and opens the editing
 * dialog when the module asks through OnShowEditor. SaleClassPrivilegeExecute prepares the window
 * in a fixed order (context, product code, right to modify) and then runs it modally. Row tooltips
 * are looked up on demand in the module's object data set.
 */
#include "zek/saleclassprivilege/uUISaleClassPrivilege.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKPrivilegeCore.h"
#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/saleclassprivilege/uCDSaleClassPrivilege.h"
#include "zek/saleclassprivilege/uUISaleClassPrivilegeProp.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/actions.h"
#include "zek/ui/hourglass.h"

namespace zek {

TUISaleClassPrivilege* UISaleClassPrivilege = nullptr;

TUISaleClassPrivilege::TUISaleClassPrivilege(QWidget* parent) : TZEKDialog(parent) {
  SetName("UISaleClassPrivilege");
  SetCaption(kSaleClassPrivilegeCaption);
  FModule = new TCDSaleClassPrivilege(nullptr);
  BindDataModule(this, FModule);
  // The editor lives only for this expression: ShowModal blocks, and the module gets true only
  // when the dialog closed as accepted.
  FModule->OnShowEditor = [this] {
    return TUISaleClassPrivilegeProp(FModule, this).ShowModal() == QDialog::Accepted;
  };

  btnAdd = ZEKNewActionButton(this, "btnAdd", FModule->actAdd);
  btnModify = ZEKNewActionButton(this, "btnModify", FModule->actModify);
  btnDel = ZEKNewActionButton(this, "btnDel", FModule->actDel);
  btnRetrieve = ZEKNewActionButton(this, "btnRetrieve", FModule->actRetrieve);
  btnHelp = ZEKNewActionButton(this, "btnHelp", FModule->actHelp);
  // No module action stands behind this button, so its text and click handler are set by hand.
  btnExit = ZEKNewActionButton(this, "btnExit", nullptr);
  btnExit->setText(QString::fromUtf8(" 退出 "));
  connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });

  VST_Privilege = new QTreeView(this);
  VST_Privilege->setObjectName("VST_Privilege");
  VST_Privilege->setModel(FModule->PrivilegeTree());
  // Must follow setModel, which installs a new selection model of its own and would replace the
  // module's.
  VST_Privilege->setSelectionModel(FModule->PrivilegeSelection());
  const int widths[kZEKPrivilegeColumns] = {80, 300, 100, 150, 80, 250};
  for (int i = 0; i < kZEKPrivilegeColumns; ++i) VST_Privilege->setColumnWidth(i, widths[i]);
  VST_Privilege->setRootIsDecorated(false);
  VST_Privilege->setSelectionBehavior(QAbstractItemView::SelectRows);
  VST_Privilege->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Dragging a header changes only its visual position. The logical column numbers used for
  // widths, sorting and the description column stay the same.
  VST_Privilege->header()->setSectionsMovable(true);
  VST_Privilege->header()->setSectionsClickable(true);
  VST_Privilege->viewport()->installEventFilter(this);
  connect(VST_Privilege->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    _PrivilegeCoreIntf().SortTreeByHeader(FModule->PrivilegeTree(), VST_Privilege->header(), column, Qt::LeftButton);
  });

  // The description is the longest text: its column widens to it whenever rows change.
  QAbstractItemModel* tree = FModule->PrivilegeTree();
  const auto fit = [this] { FitDescriptionColumn(); };
  connect(tree, &QAbstractItemModel::rowsInserted, this, fit);
  connect(tree, &QAbstractItemModel::dataChanged, this, fit);
  connect(tree, &QAbstractItemModel::modelReset, this, fit);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(ZEKButtonRow({btnAdd, btnModify, btnDel, btnRetrieve, btnHelp, btnExit}));
  layout->addWidget(VST_Privilege);
  resize(980, 480);
}

TUISaleClassPrivilege::~TUISaleClassPrivilege() {
  // The view lets go of the module's tree before it goes.
  VST_Privilege->setModel(nullptr);
  // The module was created without a parent, so it has to be deleted by hand.
  delete FModule;
}

void TUISaleClassPrivilege::SetProductCode(const std::string& code) {
  FProductCode = code;
  FModule->SetProductCode(code);
  // Retrieval runs at once, so the module must already hold the new code.
  FModule->actRetrieve->Execute();
}

void TUISaleClassPrivilege::SetCanModify(bool flag) {
  FCanModify = flag;
  FModule->SetCanModify(flag);
}

void TUISaleClassPrivilege::FormShow() {
  TZEKHourglass hourglass;
  VST_PrivilegeRefresh();
  FModule->ActionList1->UpdateActions();
}

void TUISaleClassPrivilege::VST_PrivilegeRefresh() { FModule->RefreshPrivilegeTree(); }

// Widens the last column to fit but never narrows it. From a width of 250, contents needing 400
// give 400; contents needing 180 would shrink it, so 250 is put back.
void TUISaleClassPrivilege::FitDescriptionColumn() {
  constexpr int kDescription = kZEKPrivilegeColumns - 1;
  const int before = VST_Privilege->columnWidth(kDescription);
  VST_Privilege->resizeColumnToContents(kDescription);
  if (VST_Privilege->columnWidth(kDescription) < before) VST_Privilege->setColumnWidth(kDescription, before);
}

// Finds the data row by the three codes stored on the node, not by position, since the tree can be
// sorted on its own. Locate moves the cursor of cdsObject as a side effect. A null node, a closed
// data set or a missing row gives an empty hint.
std::string TUISaleClassPrivilege::VST_PrivilegeGetHint(const QStandardItem* node) {
  if (!node) return {};
  const TObjectPrivilegeInfoNodeData d = PrivilegeNodeData(node);
  TZEKClientDataSet& rows = FModule->cdsObject;
  if (!rows.Active() ||
      !rows.Locate("GROUPCODE;OBJECTCODE;OBJECTTYPE",
                   {TZEKValue::Text(d.GroupCode), TZEKValue::Text(d.ObjectCode), TZEKValue::Text(d.ObjectType)}))
    return {};
  // The row just found is described, whatever an operation left remembered.
  FModule->ClearSelectedObject();
  return FModule->GetDescription(true);
}

bool TUISaleClassPrivilege::eventFilter(QObject* watched, QEvent* event) {
  if (watched == VST_Privilege->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex at = VST_Privilege->indexAt(help->pos());
    // The node data is read from the item in column 0, so each cell of a row gives the same hint.
    // Empty space passes null.
    QString hint = QString::fromStdString(
        VST_PrivilegeGetHint(at.isValid() ? FModule->PrivilegeTree()->itemFromIndex(at.siblingAtColumn(0)) : nullptr));
    hint.replace('\r', '\n');
    if (hint.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), hint, VST_Privilege->viewport());
    return true;
  }
  return TZEKDialog::eventFilter(watched, event);
}

void SaleClassPrivilegeExecute(TZEKContext& context, IProductDSWrapper& wrapper) {
  std::unique_ptr<TUISaleClassPrivilege> owned;
  if (!UISaleClassPrivilege) owned = std::make_unique<TUISaleClassPrivilege>();
  TUISaleClassPrivilege* window = UISaleClassPrivilege;
  window->SnapIn()->SetContext(context.AsString());
  window->SetProductCode(wrapper.GetCurrentProductCode());
  const int status = wrapper.GetProductStatus();
  // Both conditions must hold: a product in status 2 that another user created still opens with
  // modification switched off.
  window->SetCanModify((status == 2 || status == 7) && wrapper.GetCreateUser() == context.LoginUserCode());
  window->setWindowState(Qt::WindowNoState);
  window->ShowModal();
}

// Status 1 answers false without touching the data set. Otherwise the set must exist, be open and
// hold a row, tested in that order so that a null pointer is not used.
bool SaleClassPrivilegeEnabled(TZEKContext&, IProductDSWrapper& wrapper) {
  if (wrapper.GetProductStatus() == 1) return false;
  TZEKClientDataSet* products = wrapper.GetProductDataSet();
  return products && products->Active() && !products->IsEmpty();
}

}  // namespace zek

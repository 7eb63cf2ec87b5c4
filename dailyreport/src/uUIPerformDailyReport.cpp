/*
 * Lays out the option tree beside the product search and report frames and passes the user's
 * choice to the data module, which does the querying and printing. A tick adds or removes one code
 * in the module's lists, while a product or sort change copies the frame's whole current choice.
 * The tree gets its children at the first show and not in the constructor, because the sale
 * classes are loaded only once the module has its context.
 */
#include "zek/dailyreport/uUIPerformDailyReport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "zek/ui/ZEKReportComponent.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIPerformDailyReport* UIPerformDailyReport = nullptr;

namespace {

// Each child carries its type and code under these roles, so the change handler and OptionItem
// need not rely on captions.
constexpr int kTypeRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;
// Red, green and blue 192 each (12632256).
const QColor kRootColor(192, 192, 192);

}  // namespace

TUIPerformDailyReport::TUIPerformDailyReport(QWidget* parent) : TZEKForm(parent) {
  SetName("UIPerformDailyReport");
  SetCaption(kPerformDailyReportCaption);
  FDataModule = new TCDPerformDailyReport(this);

  VST_StatisticOption = new QTreeWidget(this);
  VST_StatisticOption->setObjectName("VST_StatisticOption");
  VST_StatisticOption->setHeaderHidden(true);
  VST_StatisticOption->setColumnCount(1);
  for (const char* caption : CellText_Level0) {
    auto* root = new QTreeWidgetItem(VST_StatisticOption, {ZEKQString(caption)});
    // Enabled alone: a root can be opened and closed but neither selected nor ticked.
    root->setFlags(Qt::ItemIsEnabled);
    root->setBackground(0, kRootColor);
  }

  SearchProductBox = new TSearchProductBox(this);
  SearchProductBox->SetShowCheckBoxes(true);
  SearchProductBox->SetShowSelectButtons(true);
  SearchProductBox->SetChoosePlace(true);
  // Passed by address, since the context is set only after the window has been built.
  SearchProductBox->SetZEKContext(&FDataModule->ctx);
  CreateReportBox = new TCreateReportBox(this);
  CreateReportBox->SetZEKContext(&FDataModule->ctx);
  connect(SearchProductBox, &TSearchProductBox::SelectionChanged, this,
          [this] { FDataModule->ChosenProducts = SearchProductBox->SelectedProductCodes(); });
  // Taken once directly, because the signal below reports later changes only.
  FDataModule->SortOption = CreateReportBox->SortOption();
  connect(CreateReportBox->cbSort, &QComboBox::currentIndexChanged, this,
          [this] { FDataModule->SortOption = CreateReportBox->SortOption(); });

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(SearchProductBox, 1);
  rightLayout->addWidget(CreateReportBox);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(VST_StatisticOption);
  layout->addWidget(right, 1);
  VST_StatisticOption->setMinimumWidth(200);
  resize(900, 600);

  BindDataModule(this, FDataModule);
  connect(VST_StatisticOption, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    // Roots hold no type or code, so a change to one must not reach the lists.
    if (item->parent() == nullptr) return;
    const auto type = static_cast<TStatisticType>(item->data(0, kTypeRole).toInt());
    const std::string code = ZEKStdString(item->data(0, kCodeRole).toString());
    if (item->checkState(0) == Qt::Checked) FDataModule->AddItem(type, code);
    else FDataModule->DeleteItem(type, code);
  });
}

TUIPerformDailyReport::~TUIPerformDailyReport() {
  // Runs while the frame and the data module, both children of this form, still exist; Qt deletes
  // them after this body.
  CreateReportBox->FreeCreateReportComponentUI();
}

void TUIPerformDailyReport::PrepareTree() {
  // Without the block, setCheckState below would reach the itemChanged handler and add codes
  // already chosen a second time.
  const QSignalBlocker block(VST_StatisticOption);
  const TStatisticType types[] = {TStatisticType::ReserveType, TStatisticType::SaleClassType};
  // Index r ties a type to its root, so this order must match CellText_Level0 and the index chosen
  // in OptionItem.
  for (int r = 0; r < 2; ++r) {
    QTreeWidgetItem* root = VST_StatisticOption->topLevelItem(r);
    qDeleteAll(root->takeChildren());
    for (int i = 0; i < FDataModule->ItemCount(types[r]); ++i) {
      const std::string code = FDataModule->GetCode(types[r], i);
      auto* child = new QTreeWidgetItem(root, {ZEKQString(FDataModule->GetName(types[r], i))});
      child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      child->setData(0, kTypeRole, static_cast<int>(types[r]));
      child->setData(0, kCodeRole, ZEKQString(code));
      child->setCheckState(0, FDataModule->ContailInSelected(types[r], code) ? Qt::Checked : Qt::Unchecked);
    }
    root->setExpanded(true);
  }
}

void TUIPerformDailyReport::FormShow() {
  // A second show keeps the tree and its ticks.
  if (FTreePrepared) return;
  FTreePrepared = true;
  PrepareTree();
  if (!CreateReportBox->GetZEKContext().empty()) {
    // The module's Condition is set through this call; until then it is null and the module treats
    // both days as not set.
    CreateReportBox->InitCreateReportComponentUI(FDataModule->actGetReport, nullptr, FDataModule->Condition);
    SearchProductBox->ShowSearchData();
  }
}

QTreeWidgetItem* TUIPerformDailyReport::OptionItem(TStatisticType type, const std::string& code) const {
  QTreeWidgetItem* root = VST_StatisticOption->topLevelItem(type == TStatisticType::ReserveType ? 0 : 1);
  for (int i = 0; i < root->childCount(); ++i)
    if (ZEKStdString(root->child(i)->data(0, kCodeRole).toString()) == code) return root->child(i);
  return nullptr;
}

}  // namespace zek

/*
 * Two panels for reports: one picks products, the other sets a date range and a sort order and
 * offers the create button. The product box queries the products of the login node, fills the
 * place filter from them and lists those that match, with FTicked remembering ticks across
 * refills. The report box keeps its dates in a one-row data set, which WriteCondition rewrites
 * after each change and which is lent to the caller together with the button's action.
 */
#include "zek/ui/ZEKReportComponent.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "zek/foundation/ZEKContext.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/ui/actions.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {
namespace {

// Held on column 0 of an item, so rows are matched by product code and not by a shown name that
// may occur twice.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kPlaceRole = Qt::UserRole + 1;

struct TSortChoice {
  const char* Option;
  const char* Caption;
};
// The first entry is the initial choice, since a combo box selects the first item added to it.
constexpr TSortChoice kSorts[] = {
    {"HappenTime", "按演出时间"}, {"PlaceName", "按演出地点"}, {"ProductName", "按演出名称"}};

QDate Today() { return QDate::currentDate(); }

}  // namespace

// ---------------------------------------------------------------- product search frame

TSearchProductBox::TSearchProductBox(QWidget* parent) : QWidget(parent), cdsProduct("cdsProduct") {
  setObjectName("SearchProductBox");
  FPlaceLabel = new QLabel(ZEKQString("演出地点："), this);
  cbPlace = new QComboBox(this);
  cbPlace->setObjectName("cbPlace");
  // The empty data of this entry is what FillItems reads as no filter.
  cbPlace->addItem(ZEKQString("全部地点"), QString());
  lvProduct = new QTreeWidget(this);
  lvProduct->setObjectName("lvProduct");
  lvProduct->setRootIsDecorated(false);
  lvProduct->setHeaderLabels({ZEKQString("演出名称"), ZEKQString("演出时间"), ZEKQString("演出地点")});
  lvProduct->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  btnSelectAll = new QPushButton(ZEKQString("全选"), this);
  btnSelectAll->setObjectName("btnSelectAll");
  btnClearAll = new QPushButton(ZEKQString("全清"), this);
  btnClearAll->setObjectName("btnClearAll");

  auto* top = new QHBoxLayout;
  top->addWidget(FPlaceLabel);
  top->addWidget(cbPlace, 1);
  top->addWidget(btnSelectAll);
  top->addWidget(btnClearAll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(lvProduct, 1);

  connect(btnSelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(btnClearAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(cbPlace, &QComboBox::currentIndexChanged, this, [this] { FillList(); });
  // Each tick, by the user or by CheckProduct, arrives here, which keeps FTicked in step with the
  // boxes. FillItems blocks this signal so that rebuilding the list does not count as ticking.
  connect(lvProduct, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    const std::string code = ZEKStdString(item->data(0, kCodeRole).toString());
    if (item->checkState(0) == Qt::Checked) {
      FTicked.insert(code);
    } else {
      FTicked.erase(code);
    }
    emit SelectionChanged();
  });
  connect(lvProduct, &QTreeWidget::itemSelectionChanged, this, [this] {
    // With check boxes on, the highlighted row is not the choice, so only ticks are announced.
    if (!FCheckBoxes) emit SelectionChanged();
  });
}

TSearchProductBox::~TSearchProductBox() = default;

void TSearchProductBox::SetShowCheckBoxes(bool on) {
  FCheckBoxes = on;
  // A check box is given to an item when it is created, so changing the mode means building the
  // list again.
  FillList();
}

void TSearchProductBox::SetShowSelectButtons(bool on) {
  btnSelectAll->setVisible(on);
  btnClearAll->setVisible(on);
}

void TSearchProductBox::SetChoosePlace(bool on) {
  FPlaceLabel->setVisible(on);
  cbPlace->setVisible(on);
  // A hidden filter must not go on narrowing the list, so it returns to all places.
  if (!on) cbPlace->setCurrentIndex(0);
}

void TSearchProductBox::ShowSearchData() {
  if (FContext == nullptr) return;
  TCADBPipe pipe;
  // The left join keeps products whose place has no match, with an empty PLACENAME; the alias is
  // needed because CNAME is already the product's name.
  cdsProduct.SetData(pipe.GetData(
      FContext->AsString(),
      "SELECT p.PRODUCTCODE, p.CNAME, p.HAPPENTIME, p.PLACECODE, l.CNAME AS PLACENAME FROM ZEK_PRODUCT p "
      "LEFT JOIN ZEK_PLACE l ON l.NODECODE = p.NODECODE AND l.PLACECODE = p.PLACECODE WHERE p.NODECODE = " +
          QuotedStr(FContext->LoginNodeCode()) + " ORDER BY p.HAPPENTIME, p.PRODUCTCODE"));
  // Read before the list is cleared, so that the user's filter survives a refresh.
  const QString chosen = cbPlace->currentData().toString();
  // Stays in force to the end of the method: clearing, adding and selecting would each refill the
  // product list, which is filled once by the last line instead.
  QSignalBlocker block(cbPlace);
  cbPlace->clear();
  cbPlace->addItem(ZEKQString("全部地点"), QString());
  for (cdsProduct.First(); !cdsProduct.Eof(); cdsProduct.Next()) {
    const QString code = ZEKQString(cdsProduct.FieldByName("PLACECODE").AsString());
    // Many products share a place, so a code is added only the first time it is met.
    if (cbPlace->findData(code) < 0) cbPlace->addItem(ZEKQString(cdsProduct.FieldByName("PLACENAME").AsString()), code);
  }
  // A place that no longer occurs gives -1 from findData, and max turns that into 0, the entry for
  // all places.
  cbPlace->setCurrentIndex(std::max(0, cbPlace->findData(chosen)));
  FillList();
}

void TSearchProductBox::FillList() {
  FillItems();
  emit SelectionChanged();
}

void TSearchProductBox::FillItems() {
  // A product hidden by the filter keeps its tick for when it is shown again.
  const QSignalBlocker block(lvProduct);
  lvProduct->clear();
  if (!cdsProduct.Active()) return;
  const QString place = cbPlace->currentData().toString();
  for (cdsProduct.First(); !cdsProduct.Eof(); cdsProduct.Next()) {
    const std::string code = cdsProduct.FieldByName("PRODUCTCODE").AsString();
    const QString placeCode = ZEKQString(cdsProduct.FieldByName("PLACECODE").AsString());
    if (!place.isEmpty() && placeCode != place) continue;
    auto* item = new QTreeWidgetItem(lvProduct);
    item->setText(0, ZEKQString(cdsProduct.FieldByName("CNAME").AsString()));
    item->setText(1, ZEKQString(cdsProduct.FieldByName("HAPPENTIME").AsString()));
    item->setText(2, ZEKQString(cdsProduct.FieldByName("PLACENAME").AsString()));
    item->setData(0, kCodeRole, ZEKQString(code));
    item->setData(0, kPlaceRole, placeCode);
    // An item whose check state is never set shows no box, which is how the plain selection mode
    // looks.
    if (FCheckBoxes) item->setCheckState(0, FTicked.count(code) ? Qt::Checked : Qt::Unchecked);
  }
  // The name column takes the room left; the time and the place are shown whole.
  for (int column : {1, 2}) lvProduct->resizeColumnToContents(column);
}

// Reads the rows listed now. A product ticked under place A is left out while the filter shows
// place B, although FTicked still holds it.
std::vector<std::string> TSearchProductBox::SelectedProductCodes() const {
  std::vector<std::string> codes;
  for (int i = 0; i < lvProduct->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lvProduct->topLevelItem(i);
    const bool chosen = FCheckBoxes ? item->checkState(0) == Qt::Checked : item->isSelected();
    if (chosen) codes.push_back(ZEKStdString(item->data(0, kCodeRole).toString()));
  }
  return codes;
}

// Returns false when the product is not in the list, which includes one hidden by the place
// filter. Setting the box raises itemChanged, which updates FTicked.
bool TSearchProductBox::CheckProduct(const std::string& productCode, bool checked) {
  for (int i = 0; i < lvProduct->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvProduct->topLevelItem(i);
    if (ZEKStdString(item->data(0, kCodeRole).toString()) != productCode) continue;
    if (FCheckBoxes) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    else item->setSelected(checked);
    return true;
  }
  return false;
}

void TSearchProductBox::CheckAll(bool checked) {
  for (int i = 0; i < lvProduct->topLevelItemCount(); ++i)
    CheckProduct(ZEKStdString(lvProduct->topLevelItem(i)->data(0, kCodeRole).toString()), checked);
}

void TSearchProductBox::SetPlaceFilter(const std::string& placeCode) {
  // An unknown or empty code falls back to entry 0, so all places are shown.
  cbPlace->setCurrentIndex(std::max(0, cbPlace->findData(ZEKQString(placeCode))));
}

// ---------------------------------------------------------------- report creation frame

TCreateReportBox::TCreateReportBox(QWidget* parent) : QWidget(parent), cdsCondition("cdsCondition") {
  setObjectName("CreateReportBox");
  cdsCondition.AddField(TZEKFieldDef("FromTime", TZEKFieldType::DateTime));
  cdsCondition.AddField(TZEKFieldDef("ToTime", TZEKFieldType::DateTime));
  cdsCondition.CreateDataSet();
  // The single row must exist before any control is connected, because WriteCondition edits it and
  // does not add one.
  cdsCondition.Append();
  cdsCondition.Post();

  chkFromTime = new QCheckBox(ZEKQString("起始日期"), this);
  chkFromTime->setObjectName("chkFromTime");
  dtFromTime = new QDateEdit(Today(), this);
  dtFromTime->setObjectName("dtFromTime");
  chkToTime = new QCheckBox(ZEKQString("结束日期"), this);
  chkToTime->setObjectName("chkToTime");
  dtToTime = new QDateEdit(Today(), this);
  dtToTime->setObjectName("dtToTime");
  for (QDateEdit* d : {dtFromTime, dtToTime}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setEnabled(false);
  }
  cbSort = new QComboBox(this);
  cbSort->setObjectName("cbSort");
  for (const TSortChoice& s : kSorts) cbSort->addItem(ZEKQString(s.Caption), QString::fromLatin1(s.Option));
  btnCreate = new QPushButton(ZEKQString("生成报表"), this);
  btnCreate->setObjectName("btnCreate");
  // Stays off until InitCreateReportComponentUI binds an action to it.
  btnCreate->setEnabled(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(chkFromTime, 0, 0);
  layout->addWidget(dtFromTime, 0, 1);
  layout->addWidget(chkToTime, 1, 0);
  layout->addWidget(dtToTime, 1, 1);
  layout->addWidget(new QLabel(ZEKQString("排序方式"), this), 2, 0);
  layout->addWidget(cbSort, 2, 1);
  layout->addWidget(btnCreate, 3, 1, Qt::AlignRight);

  for (QCheckBox* c : {chkFromTime, chkToTime})
    connect(c, &QCheckBox::toggled, this, [this] {
      dtFromTime->setEnabled(chkFromTime->isChecked());
      dtToTime->setEnabled(chkToTime->isChecked());
      WriteCondition();
    });
  for (QDateEdit* d : {dtFromTime, dtToTime}) connect(d, &QDateEdit::dateChanged, this, [this] { WriteCondition(); });
}

TCreateReportBox::~TCreateReportBox() = default;

std::string TCreateReportBox::GetZEKContext() const {
  // Without a logged-in user the context counts as missing and an empty string is returned.
  return FContext && !FContext->LoginUserCode().empty() ? FContext->AsString() : std::string();
}

void TCreateReportBox::InitCreateReportComponentUI(TZEKAction* action, void* /*none*/, TZEKClientDataSet*& condition) {
  FAction = action;
  if (action) BindButton(btnCreate, action);
  // The caller gets a pointer to the box's own member: it follows later changes of the dates, must
  // not be deleted and ends with the box.
  condition = &cdsCondition;
}

void TCreateReportBox::FreeCreateReportComponentUI() {
  if (FAction) {
    // The links run both ways, clicks to the action and the action's changes to the button, so
    // both are cut before FAction is forgotten.
    QObject::disconnect(btnCreate, nullptr, FAction, nullptr);
    QObject::disconnect(FAction, nullptr, btnCreate, nullptr);
  }
  FAction = nullptr;
  btnCreate->setEnabled(false);
}

std::string TCreateReportBox::SortOption() const { return ZEKStdString(cbSort->currentData().toString()); }

void TCreateReportBox::SetSortOption(const std::string& option) {
  const int index = cbSort->findData(ZEKQString(option));
  // An option that is not in the list leaves the current order unchanged.
  if (index >= 0) cbSort->setCurrentIndex(index);
}

void TCreateReportBox::SetFromTime(const std::optional<QDate>& day) {
  if (day) dtFromTime->setDate(*day);
  chkFromTime->setChecked(day.has_value());
  // Setting a date or box to the value it already has raises no signal, so the condition is
  // written here in any case.
  WriteCondition();
}

void TCreateReportBox::SetToTime(const std::optional<QDate>& day) {
  if (day) dtToTime->setDate(*day);
  chkToTime->setChecked(day.has_value());
  WriteCondition();
}

void TCreateReportBox::WriteCondition() {
  // Only year, month and day are passed on, so the condition carries whole days and no time chosen
  // by the user.
  const auto days = [](const QDate& d) { return ZEKEncodeDateTime(d.year(), d.month(), d.day()); };
  cdsCondition.First();
  cdsCondition.Edit();
  // An unticked box clears its field, so an open end differs from a date. With only the start
  // ticked at 2024-05-01, FromTime holds that day and ToTime is empty, whatever date its disabled
  // editor shows.
  if (chkFromTime->isChecked()) cdsCondition.FieldByName("FromTime").SetAsDateTime(days(dtFromTime->date()));
  else cdsCondition.FieldByName("FromTime").Clear();
  if (chkToTime->isChecked()) cdsCondition.FieldByName("ToTime").SetAsDateTime(days(dtToTime->date()));
  else cdsCondition.FieldByName("ToTime").Clear();
  cdsCondition.Post();
}

}  // namespace zek

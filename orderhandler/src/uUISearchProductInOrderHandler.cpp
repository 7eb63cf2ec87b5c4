/*
 * Searches products by period, place and class, lets the user tick rows, and hands the ticked
 * codes and names to the caller. FormShow sets the default criteria and runs the first search;
 * each search rebuilds the rows from the provider's data set, so earlier ticks are lost. The combo
 * boxes hold names only, and the codes are found in FClasses and FPlaces by the same index, so a
 * box and its list must be filled together in one order. The selection is read from the live rows
 * and has to be fetched before another search.
 */
#include "zek/orderhandler/uUISearchProductInOrderHandler.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "zek/orderhandler/ZEKOrderHeaderSort.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/support/clock.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIOrderHandlerSearchProduct* UIOrderHandlerSearchProduct = nullptr;

namespace {

// A product row: names compare as texts ignoring case, times as numbers.
class TProductRowItem : public QTreeWidgetItem {
public:
  explicit TProductRowItem(TProductItem product) : Product(std::move(product)) {
    // The texts come from the member Product, because the parameter has been moved from. Setting a
    // check state is also what makes the box appear in column 0.
    setCheckState(0, Qt::Unchecked);
    setText(1, ZEKQString(Product.ProductName));
    setText(2, ZEKQString(ZEKFormatDateTimeShort(ZEKDoubleToDateTime(Product.HappenTime))));
  }
  // The cast relies on the tree holding nothing but TProductRowItem rows. Times compare by their
  // stored number, since the formatted text need not sort by time; every other column falls back
  // to the name.
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto& that = static_cast<const TProductRowItem&>(other);
    if (treeWidget() && treeWidget()->sortColumn() == 2) return Product.HappenTime < that.Product.HappenTime;
    return text(1).compare(that.text(1), Qt::CaseInsensitive) < 0;
  }
  TProductItem Product;
};

}  // namespace

TUIOrderHandlerSearchProduct::TUIOrderHandlerSearchProduct(QWidget* parent) : TZEKDialog(parent) {
  SetName("UIOrderHandlerSearchProduct");
  SetCaption(kSearchProductCaption);
  dtBegin = ZEKNewDBDate(this, "dtBegin", nullptr, "");
  dtEnd = ZEKNewDBDate(this, "dtEnd", nullptr, "");
  cboClass = new QComboBox(this);
  cboClass->setObjectName("cboClass");
  cboPlace = new QComboBox(this);
  cboPlace->setObjectName("cboPlace");
  vstProduct = new QTreeWidget(this);
  vstProduct->setObjectName("vstProduct");
  vstProduct->setRootIsDecorated(false);
  vstProduct->setHeaderLabels({ZEKQString("选择"), ZEKQString("演出名称"), ZEKQString("上演时间")});
  // "演出名称" and "上演时间" sort; a click on "选择" removes the sort.
  FSort = new TZEKOrderHeaderSort(vstProduct, [](int column) { return column == 1 || column == 2; });
  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(ZEKQString(text), this);
    b->setObjectName(name);
    return b;
  };
  btnSearch = button("btnSearch", "查询");
  btnAll = button("btnAll", "全选");
  btnNone = button("btnNone", "全不选");
  btnOK = button("btnOK", "确定(&O)");
  btnCancel = button("btnCancel", "取消(&C)");
  connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
  connect(btnAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(btnNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  // A click on a check box counts as an item change, so OK follows the ticks.
  connect(vstProduct, &QTreeWidget::itemChanged, this, [this] { UpdateOK(); });

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(ZEKQString("上演时间："), this));
  top->addWidget(dtBegin);
  top->addWidget(new QLabel(ZEKQString("～"), this));
  top->addWidget(dtEnd);
  top->addWidget(new QLabel(ZEKQString("演出类别："), this));
  top->addWidget(cboClass);
  top->addWidget(new QLabel(ZEKQString("上演剧院："), this));
  top->addWidget(cboPlace);
  top->addWidget(btnSearch);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnAll);
  bottom->addWidget(btnNone);
  bottom->addStretch();
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(vstProduct, 1);
  layout->addLayout(bottom);
  resize(640, 420);
}

TUIOrderHandlerSearchProduct::~TUIOrderHandlerSearchProduct() = default;

void TUIOrderHandlerSearchProduct::FormShow() {
  // The default period runs from 15 days back to 60 days ahead: on 10 May that is 25 April to 9
  // July.
  const QDate today = ZEKToday();
  dtBegin->setDate(today.addDays(-15));
  dtEnd->setDate(today.addDays(60));
  FClasses = odrHDataProvider().GetProductClass();
  FPlaces = odrHDataProvider().GetPlace();
  cboClass->clear();
  for (const auto& c : FClasses) cboClass->addItem(ZEKQString(c.Name));
  cboPlace->clear();
  for (const auto& p : FPlaces) cboPlace->addItem(ZEKQString(p.Name));
  cboClass->setCurrentIndex(0);
  cboPlace->setCurrentIndex(0);
  Search();
}

void TUIOrderHandlerSearchProduct::Search() {
  TZEKHourglass wait;
  // An empty combo box has index -1; that, or an index past the list, gives an empty code instead
  // of an out-of-range read.
  auto code = [](const auto& items, int index) {
    return index < 0 || static_cast<std::size_t>(index) >= items.size() ? std::string()
                                                                        : items[static_cast<std::size_t>(index)].Code;
  };
  TodrHDataProvider& provider = odrHDataProvider();
  // The place code goes first and the class code second; both are strings, so swapping them would
  // still compile.
  provider.SearchProduct(code(FPlaces, cboPlace->currentIndex()), code(FClasses, cboClass->currentIndex()),
                         ZEKFormatDate(dtBegin->date()) + " 00:00:00", ZEKFormatDate(dtEnd->date()) + " 00:00:00");
  const QSignalBlocker block(vstProduct);
  vstProduct->clear();
  // An earlier sort is dropped before the rows are added, so that they stand in the order of the
  // data set.
  FSort->Remove();
  TZEKClientDataSet& ds = provider.ProductDataSet();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    TProductItem item;
    item.ProductCode = ds.FieldByName("PRODUCTCODE").AsString();
    item.ProductName = ds.FieldByName("CNAME").AsString();
    item.HappenTime = ds.FieldByName("HAPPENTIME").AsDateTime();
    // The tree takes ownership of the row, and a later clear() deletes it.
    vstProduct->addTopLevelItem(new TProductRowItem(std::move(item)));
  }
  // The tree's signals are still blocked here, so OK is refreshed directly. New rows are unticked,
  // which disables it until the user ticks one.
  UpdateOK();
}

// Setting a box from code raises itemChanged just as a click does, so UpdateOK also runs within
// the loop; the last call settles the button on the final state.
void TUIOrderHandlerSearchProduct::CheckAll(bool on) {
  for (int i = 0; i < vstProduct->topLevelItemCount(); ++i)
    vstProduct->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  UpdateOK();
}

// Stops at the first ticked row, since one is enough to enable OK. An empty tree disables it.
void TUIOrderHandlerSearchProduct::UpdateOK() {
  bool any = false;
  for (int i = 0; !any && i < vstProduct->topLevelItemCount(); ++i)
    any = vstProduct->topLevelItem(i)->checkState(0) == Qt::Checked;
  btnOK->setEnabled(any);
}

// Collects the ticked rows from top to bottom, so the result follows the current sort. Each name
// is closed by a semicolon, the last one too: ticking 雷雨 and 茶馆 gives "雷雨;茶馆;" and two codes in
// the same order.
TSelectedProducts TUIOrderHandlerSearchProduct::GetSelectedProducts() const {
  TSelectedProducts chosen;
  for (int i = 0; i < vstProduct->topLevelItemCount(); ++i) {
    const auto* row = static_cast<const TProductRowItem*>(vstProduct->topLevelItem(i));
    if (row->checkState(0) != Qt::Checked) continue;
    chosen.Codes.push_back(row->Product.ProductCode);
    chosen.Names += row->Product.ProductName + ";";
  }
  return chosen;
}

}  // namespace zek

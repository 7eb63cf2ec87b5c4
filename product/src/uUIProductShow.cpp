/*
 * Lays out the main product window: a control panel on the left, and a toolbar, search fields and
 * the product grid on the right. The actions and datasets come from TCDProductShow; the buttons
 * made here only trigger its actions, and the search fields write into its dsSearch. The
 * constructor builds everything except the grid. FormShow adds that on the first show, after the
 * data module has been initialized.
 */
#include "zek/product/uUIProductShow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "zek/product/ZEKDBGridEx.h"
#include "zek/product/uCDProductShow.h"

namespace zek {

TUIProductShow* UIProductShow = nullptr;

namespace {

// Makes a button for an action and names it "btn" plus the action's name. ButtonOf relies on that
// name to find the button again, so the two must change together.
QToolButton* ActionButton(QWidget* parent, TZEKAction* action) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromStdString("btn" + action->Name()));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  BindButton(button, action);
  return button;
}

}  // namespace

TUIProductShow::TUIProductShow(QWidget* parent) : TZEKForm(parent) {
  SetName("UIProductShow");
  SetCaption("演出管理");
  FDataModule = new TCDProductShow(this);
  BindDataModule(this, FDataModule);
  TCDProductShow& dm = *FDataModule;

  pnlCtlCenter = new QGroupBox(QStringLiteral("控制中心"), this);
  pnlCtlCenter->setFixedWidth(138);
  auto* tools = new QGridLayout(pnlCtlCenter);
  int i = 0;
  for (TZEKAction* a : dm.actListSnapIn->Actions()) {
    // Fills two columns from left to right: with five actions, the fifth (i = 4) lands in row 2,
    // column 0.
    tools->addWidget(ActionButton(pnlCtlCenter, a), i / 2, i % 2);
    ++i;
  }
  // Rounds up to the first free row: five buttons give 3, four give 2. The actions of the second
  // list start there, each across both columns.
  int row = (i + 1) / 2;
  for (TZEKAction* a : dm.actListProductOpteration->Actions()) tools->addWidget(ActionButton(pnlCtlCenter, a), row++, 0, 1, 2);
  // The empty row after the last button takes the spare height and keeps the buttons together at
  // the top.
  tools->setRowStretch(row, 1);

  pnlRight = new QWidget(this);
  ToolBar1 = new QToolBar(pnlRight);
  auto toolButton = [&](TZEKAction* a) {
    QToolButton* b = ActionButton(ToolBar1, a);
    ToolBar1->addWidget(b);
    return b;
  };
  QToolButton* add = toolButton(dm.actAdd);
  auto* addMenu = new QMenu(add);
  addMenu->addAction(dm.actAdd);
  addMenu->addAction(dm.actCopy);
  add->setMenu(addMenu);
  // Clicking the button itself adds a product; the arrow beside it opens the menu, which also
  // offers the copy.
  add->setPopupMode(QToolButton::MenuButtonPopup);
  toolButton(dm.actModifiy);
  toolButton(dm.actDel);
  QToolButton* look = toolButton(dm.actLookup);
  auto* lookMenu = new QMenu(look);
  lookMenu->addAction(dm.actLookup);
  lookMenu->addAction(dm.actProductIntro);
  look->setMenu(lookMenu);
  look->setPopupMode(QToolButton::MenuButtonPopup);
  toolButton(dm.actRetrieve);
  tbnCtlCenter = new QToolButton(ToolBar1);
  tbnCtlCenter->setText(QStringLiteral("控制中心"));
  tbnCtlCenter->setCheckable(true);
  // Starts checked to match the panel, which is visible at first. The connection uses clicked,
  // which setChecked does not emit.
  tbnCtlCenter->setChecked(true);
  connect(tbnCtlCenter, &QToolButton::clicked, this, [this] { tbnCtlCenterClick(); });
  ToolBar1->addWidget(tbnCtlCenter);
  toolButton(dm.actExportExcel);
  toolButton(dm.actHelp);
  tbnClose = new QToolButton(ToolBar1);
  tbnClose->setText(QStringLiteral("关闭"));
  connect(tbnClose, &QToolButton::clicked, this, [this] { tbnCloseClick(); });
  ToolBar1->addWidget(tbnClose);

  auto* search = new QGroupBox(pnlRight);
  auto* grid = new QGridLayout(search);
  auto label = [&](const char* text, int r, int c) { grid->addWidget(new QLabel(QString::fromUtf8(text), search), r, c); };
  // Builds a search combo box: it lists the lookup rows by the shown column and writes the chosen
  // key into a field of the search row, not of a product.
  auto list = [&](const char* field, TZEKDataSource* source, const char* key, const char* shown) {
    auto* c = new TZEKDBLookupComboBox(search);
    c->SetListSource(source);
    c->SetKeyField(key);
    c->SetListField(shown);
    c->SetDataSource(dm.dsSearch);
    c->SetDataField(field);
    return c;
  };
  edtProductName = new TZEKDBEdit(search);
  edtProductName->SetDataSource(dm.dsSearch);
  edtProductName->SetDataField("ProductName");
  edtProductName->setMaxLength(10);
  cbbProductClass = list("ProductClassCode", dm.dsProductClass, "PRODUCTCLASSCODE", "CNAME");
  cbbPlace = list("PlaceCODE", dm.dsPlace, "PLACECODE", "CNAME");
  cbbStatus = list("StatusCode", dm.dsStatus, "StatusCode", "Status");
  auto date = [&](const char* field) {
    auto* d = new TZEKDBDateTimeEdit(search);
    d->SetKind(TZEKDBDateTimeEdit::TKind::Date);
    d->SetDataSource(dm.dsSearch);
    d->SetDataField(field);
    return d;
  };
  dtpBegin = date("BHappenTime");
  dtpEnd = date("EHappenTime");
  btnRetrieve = new QPushButton(search);
  // Bound to the same action as the toolbar's retrieve button, so both start the same search.
  BindButton(btnRetrieve, dm.actRetrieve);
  btnRetrieve->setDefault(true);
  btnReset = new QPushButton(search);
  BindButton(btnReset, dm.actReset);
  label("名    称", 0, 0);
  grid->addWidget(edtProductName, 0, 1);
  label("分    类", 0, 2);
  grid->addWidget(cbbProductClass, 0, 3);
  label("上演剧院", 0, 4);
  grid->addWidget(cbbPlace, 0, 5);
  label("起止时间", 1, 0);
  auto* dates = new QHBoxLayout;
  dates->addWidget(dtpBegin);
  dates->addWidget(new QLabel(QStringLiteral("～"), search));
  dates->addWidget(dtpEnd);
  // The pair of dates spans columns 1 to 3, which leaves column 4 for the status label.
  grid->addLayout(dates, 1, 1, 1, 3);
  label("状    态", 1, 4);
  grid->addWidget(cbbStatus, 1, 5);
  grid->addWidget(btnRetrieve, 0, 6);
  grid->addWidget(btnReset, 1, 6);

  auto* right = new QVBoxLayout(pnlRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(ToolBar1);
  right->addWidget(search);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(pnlCtlCenter);
  layout->addWidget(pnlRight, 1);
  setWindowState(Qt::WindowMaximized);
}

TUIProductShow::~TUIProductShow() = default;

QAbstractButton* TUIProductShow::ButtonOf(const std::string& actionName) const {
  // findChild also searches nested widgets, so buttons in the panel and the toolbar are both
  // found; an unknown name gives null.
  return findChild<QAbstractButton*>(QString::fromStdString("btn" + actionName));
}

void TUIProductShow::FormShow() {
  // Initialization and grid creation must happen once; without this test a second show would add
  // another grid.
  if (FShown) return;
  FShown = true;
  FDataModule->Initialize();
  FGrid = new TZEKDBGridEx(pnlRight);
  // Appended to the layout of pnlRight, which places the grid below the toolbar and the search
  // box.
  pnlRight->layout()->addWidget(FGrid);
  FGrid->SetDataSource(FDataModule->dsProduct);
  TZEKClientDataSet& products = FDataModule->cdsProduct;
  // Sorting is skipped if the product dataset is not open after Initialize.
  if (products.Active()) {
    SortDesc("HAPPENTIME", products);
    // Tells the grid which column the rows were just sorted by, so its sort column agrees with the
    // data.
    FGrid->SetSortColumn(FGrid->FindItemField("HAPPENTIME"));
    // Moves to the top row, which after the descending sort is the latest performance.
    products.First();
  }
}

// The button has already toggled when clicked arrives, so its checked state is the visibility
// wanted.
void TUIProductShow::tbnCtlCenterClick() { pnlCtlCenter->setVisible(tbnCtlCenter->isChecked()); }

void TUIProductShow::tbnCloseClick() { close(); }

}  // namespace zek

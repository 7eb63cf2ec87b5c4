/*
 * Shows the ticket faces of one product in a read-only grid whose toolbar runs the data module's
 * actions, and holds the two functions by which the tool is offered and started.
 * TicketFaceShowExecute creates the window, hands over the context, product, time and edit right,
 * and shows it modally. FormShow loads the section lists and then the faces, so those values must
 * be set before it runs. The window and its module are reached through globals, and the window
 * deletes the module with itself.
 */
#include "zek/ticketface/uUITicketFaceShow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/foundation/cp936text.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/ticketface/uCDTicketFaceShow.h"
#include "zek/ui/ZEKControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUITicketFaceShow* UITicketFaceShow = nullptr;

namespace {

QToolButton* ToolButton(QWidget* parent, QHBoxLayout* bar, const char* name, TZEKAction* action) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // btnClose passes null here, as it has no action in the module; the constructor gives it its
  // text and click handler.
  if (action != nullptr) BindButton(button, action);
  bar->addWidget(button);
  return button;
}

}  // namespace

TUITicketFaceShow::TUITicketFaceShow(QWidget* parent) : TZEKDialog(parent), FGlobal(UITicketFaceShow, this) {
  SetName("UITicketFaceShow");
  SetCaption("票面选择");
  // The module is picked up through CDTicketFaceShow, not through the result of new. An existing
  // one is reused and reparented, so this window owns it either way.
  if (CDTicketFaceShow == nullptr) new TCDTicketFaceShow(this);
  FDataModule = CDTicketFaceShow;
  FDataModule->setParent(this);
  BindDataModule(this, FDataModule);

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  btnInsert = ToolButton(this, bar, "btnInsert", FDataModule->actInsert);
  btnModify = ToolButton(this, bar, "btnModify", FDataModule->actModify);
  btnDelete = ToolButton(this, bar, "btnDelete", FDataModule->actDelete);
  btnRetrieve = ToolButton(this, bar, "btnRetrieve", FDataModule->actRetrieve);
  btnClose = ToolButton(this, bar, "btnClose", nullptr);
  btnClose->setText(QStringLiteral("关闭"));
  connect(btnClose, &QToolButton::clicked, this, &QDialog::reject);
  btnHelp = ToolButton(this, bar, "btnHelp", FDataModule->actHelp);
  btnCopyFace = ToolButton(this, bar, "btnCopyFace", FDataModule->actCopyFace);
  bar->addStretch();
  layout->addLayout(bar);

  grdFace = new TZEKDBGrid(this);
  grdFace->setObjectName("grdFace");
  grdFace->SetDataSource(FDataModule->dsFace);
  grdFace->SetReadOnly(true);
  grdFace->SetRowSelect(true);
  grdFace->SetCheckMarkFields({"SUBATLEFT"});
  grdFace->OnCellClick = [this](int) { FaceRowClicked(); };
  layout->addWidget(grdFace, 1);

  lblHint = new TZEKLabel(this);
  lblHint->setObjectName("lblHint");
  lblHint->setWordWrap(true);
  layout->addWidget(lblHint);
  resize(640, 360);
}

// The grid lets go of dsFace before the module that supplies it is deleted.
TUITicketFaceShow::~TUITicketFaceShow() {
  // The module goes first: it frees the section dialog while this window still stands.
  grdFace->SetDataSource(nullptr);
  delete FDataModule;
}

void TUITicketFaceShow::SetContext(const std::string& context) { SnapIn()->SetContext(context); }
void TUITicketFaceShow::SetProductCode(const std::string& code) { FDataModule->SetProductCode(code); }
void TUITicketFaceShow::SetHappenTime(double days) { FDataModule->SetHappenTime(days); }
void TUITicketFaceShow::SetCanModify(bool canModify) { FDataModule->SetCanModify(canModify); }

void TUITicketFaceShow::FormShow() {
  // Both section lists are loaded once and kept while the module lives. The faces are retrieved
  // each time the window is shown.
  if (!FDataModule->cdsSectionGroups.Active()) FDataModule->GetSectionGroups();
  if (!FDataModule->cdsSections.Active()) FDataModule->GetSections();
  FDataModule->actRetrieve->Execute();
  // The style's name leads the row, as the faces are told apart by it.
  const int style = grdFace->FindColumn("STYLENAME");
  // FindColumn gives a logical index, while moveSection wants visual positions. With STYLENAME at
  // logical index 2 in an unmoved header, position 2 moves to 0. Index 0 already leads, and a
  // negative result means there is no column to move.
  if (style > 0) grdFace->horizontalHeader()->moveSection(grdFace->horizontalHeader()->visualIndex(style), 0);
}

void TUITicketFaceShow::FaceRowClicked() {
  FHint = FDataModule->FaceHint();
  lblHint->SetCaption(FHint);
  grdFace->setToolTip(ZEKQString(FHint));
}

// ---------------------------------------------------------------- the control-center tool

void TicketFaceShowExecute(TZEKContext& context, IProductDSWrapper& wrapper) {
  // The constructor registers the window in UITicketFaceShow through FGlobal. The unique_ptr then
  // takes that pointer and frees the window when the function ends, also when an exception leaves
  // it.
  if (UITicketFaceShow == nullptr) new TUITicketFaceShow(nullptr);
  const std::unique_ptr<TUITicketFaceShow> window(UITicketFaceShow);
  window->SetContext(context.AsString());
  window->SetProductCode(wrapper.GetCurrentProductCode());
  window->SetHappenTime(wrapper.GetHappenTime());
  const int status = wrapper.GetProductStatus();
  // Changes need status 2 or 7 and a creator equal to the login user. Status 7 with another
  // creator still opens the window, but read-only.
  window->SetCanModify((status == 2 || status == 7) && ZEKTrim(wrapper.GetCreateUser()) == context.LoginUserCode());
  window->setWindowState(Qt::WindowNoState);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  window->ShowModal();
}

// Status 1 switches the tool off. So does a product list that is null, closed or empty.
bool TicketFaceShowEnabled(TZEKContext&, IProductDSWrapper& wrapper) {
  if (wrapper.GetProductStatus() == 1) return false;
  TZEKClientDataSet* products = wrapper.GetProductDataSet();
  return products != nullptr && products->Active() && !products->IsEmpty();
}

}  // namespace zek

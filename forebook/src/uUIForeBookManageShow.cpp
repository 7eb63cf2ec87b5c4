/*
 * Shows the bookings of one performance and lets the clerk refresh, draw or cancel them. Buttons
 * and keys merely run actions of the data module, which answers through three callbacks: a product
 * was chosen, there is output text, or no product was chosen. The callbacks are assigned in the
 * constructor because showing the window queues the product choice, which may fire them straight
 * away.
 */
#include "zek/forebook/uUIForeBookManageShow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "zek/forebook/uCDForeBookManageShow.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/actions.h"
#include "zek/ui/modal_runner.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIForeBookManageShow* UIForeBookManageShow = nullptr;

TUIForeBookManageShow::TUIForeBookManageShow(QWidget* parent) : TZEKForm(parent) {
  SetName(kForeBookWindow);
  SetCaption(kForeBookCaption);
  FModule = new TCDForeBookManageShow(this);
  BindDataModule(this, FModule);

  lblProductName = new QLabel(this);
  lblProductName->setObjectName("lblProductName");
  btnRefresh = ZEKNewActionButton(this, "btnRefresh", FModule->actSelectForeBookOrder);
  btnDistill = ZEKNewActionButton(this, "btnDistill", FModule->actForeDistillTicket);
  btnDistill->setDefault(true);
  btnCancel = ZEKNewActionButton(this, "btnCancel", FModule->actCancelForeBook);
  btnCancelAll = ZEKNewActionButton(this, "btnCancelAll", FModule->actCancelAllForeBook);
  btnSelectProduct = ZEKNewActionButton(this, "btnSelectProduct", FModule->actSelectProduct);
  chkAllOrder = new QCheckBox(ZEKQString("显示全部订单"), this);
  chkAllOrder->setObjectName("chkAllOrder");
  // The click only passes the flag on; the rows on screen stay as they are until the next refresh.
  // The clicked signal reacts to the user, not to setChecked() calls from code.
  connect(chkAllOrder, &QCheckBox::clicked, this, [this](bool checked) { FModule->SetAllOrders(checked); });

  grdForeBookOrder = new TZEKDBGrid(this);
  grdForeBookOrder->setObjectName("grdForeBookOrder");
  grdForeBookOrder->SetDataSource(FModule->dsForeBookOrder);
  grdForeBookOrder->SetReadOnly(true);
  grdForeBookOrder->SetCheckMarkFields({"ISGIFT"});
  grdForeBookOrder->SetRowSelect(true);

  lblOutput = new QLabel(this);
  lblOutput->setObjectName("lblOutput");
  // The text can name the folder the tickets were sent to, so the clerk is able to select and copy
  // it.
  lblOutput->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Label and FProductCode change together here, so cancelling a later choice leaves the earlier
  // product in both.
  FModule->OnProductChosen = [this] {
    lblProductName->setText(ZEKQString(FModule->ProductName));
    FProductCode = FModule->ProductCode;
    // The choice was made over this window: it comes back in front.
    raise();
    activateWindow();
  };
  FModule->OnOutput = [this] { lblOutput->setText(ZEKQString(FModule->OutputText)); };
  // Closed once shown, outside the handler that asked.
  FModule->OnNoProduct = [this] { QTimer::singleShot(0, this, [this] { close(); }); };

  auto* product = new QHBoxLayout;
  product->addWidget(new QLabel(ZEKQString("演出名称"), this));
  product->addWidget(lblProductName, 1);
  auto* buttons = ZEKButtonRow({btnRefresh, btnDistill, btnCancel, btnCancelAll, btnSelectProduct});
  buttons->addWidget(chkAllOrder);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(product);
  layout->addLayout(buttons);
  layout->addWidget(grdForeBookOrder, 1);
  layout->addWidget(lblOutput);
  resize(1000, 600);
}

TUIForeBookManageShow::~TUIForeBookManageShow() = default;

void TUIForeBookManageShow::FormShow() {
  // Adds the maximized bit to the current state, so other state bits are kept.
  setWindowState(windowState() | Qt::WindowMaximized);
  // The choice of the performance opens over the window, once it is on the screen; the
  // window may not be the active one yet, so the dialog is told whose it is.
  QTimer::singleShot(0, this, [this] {
    // The scope has to be a named object that lives until Execute() returns, since the modal
    // dialog runs inside that call; an unnamed temporary would end before the dialog opened.
    const TZEKOpenerScope opener(this);
    FModule->actSelectProduct->Execute();
  });
}

// Escape refreshes the list and does not close the window; both the main Enter key and the keypad
// one draw the current order. A key arrives here only if the focused child left it unhandled, and
// the keys taken here are not passed to the base class.
void TUIForeBookManageShow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: FModule->actSelectForeBookOrder->Execute(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: FModule->actForeDistillTicket->Execute(); return;
    default: TZEKForm::keyPressEvent(event);
  }
}

}  // namespace zek

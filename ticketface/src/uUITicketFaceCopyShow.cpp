/*
 * Asks which face to copy from and reports the choice through the dialog result and the text of
 * cbFace. The caller fills cbFace; OK is enabled while its current text is not empty.
 */
#include "zek/ticketface/uUITicketFaceCopyShow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "zek/ui/ZEKControls.h"

namespace zek {

TUITicketFaceCopyShow* UITicketFaceCopyShow = nullptr;

TUITicketFaceCopyShow::TUITicketFaceCopyShow(QWidget* parent) : TZEKDialog(parent) {
  SetName("UITicketFaceCopyShow");
  SetCaption("复制票版");
  // The first open dialog takes the global. A second one leaves it alone, and the destructor
  // clears it just for the dialog that holds it.
  if (UITicketFaceCopyShow == nullptr) UITicketFaceCopyShow = this;
  cbFace = new QComboBox(this);
  cbFace->setObjectName("cbFace");
  cbFace->setEditable(false);
  btnOK = new TZEKButton("确定", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnClose = new TZEKButton("关闭", this);
  btnClose->setObjectName("btnClose");
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbFace, &QComboBox::currentTextChanged, this, [this] { UpdateOk(); });
  auto* choice = new QHBoxLayout;
  choice->addWidget(new QLabel(QStringLiteral("选择票版："), this));
  choice->addWidget(cbFace, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addLayout(buttons);
  // An empty combo box has emitted no currentTextChanged yet, so this call gives OK its disabled
  // starting state.
  UpdateOk();
}

TUITicketFaceCopyShow::~TUITicketFaceCopyShow() {
  if (UITicketFaceCopyShow == this) UITicketFaceCopyShow = nullptr;
}

void TUITicketFaceCopyShow::UpdateOk() { btnOK->setEnabled(!cbFace->currentText().isEmpty()); }

}  // namespace zek

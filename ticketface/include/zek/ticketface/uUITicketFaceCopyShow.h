#pragma once
// TUITicketFaceCopyShow ("复制票版"): picks the face whose elements the face copy takes.
#include "zek/ui/form.h"

class QComboBox;

namespace zek {

class TZEKButton;

class TUITicketFaceCopyShow : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUITicketFaceCopyShow(QWidget* parent = nullptr);
  ~TUITicketFaceCopyShow() override;

  QComboBox* cbFace;
  TZEKButton* btnOK;
  TZEKButton* btnClose;

private:
  void UpdateOk();
};

// Alive only while the face copy asks.
extern TUITicketFaceCopyShow* UITicketFaceCopyShow;

}  // namespace zek

#pragma once
// Main window of ZEKUniversal_Password: server address, port and node code, the universal
// password, and the button that stores its digest.
#include "zek/admintools/ZEKAdminForm.h"
#include "zek/admintools/uCDUniversal_Password.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zek {

class TUIUniversal_Password;
extern TUIUniversal_Password* UIUniversal_Password;

class TUIUniversal_Password : public TZEKAdminForm {
public:
  explicit TUIUniversal_Password(QWidget* parent = nullptr);
  ~TUIUniversal_Password() override;

  QGroupBox* GroupBox2;
  QLabel* Label4;
  QLineEdit* Edit1;
  QPushButton* BitBtn1;

  TCDUniversal_Password* DataModule() const { return FDataModule; }

private:
  TZEKGlobalInstance<TUIUniversal_Password> FGlobal{UIUniversal_Password, this};
  TCDUniversal_Password* FDataModule;
};


}  // namespace zek

#pragma once
// Main window of ZEKConvertPassword: server address, port and node code, and the button that
// converts the node's stored user passwords into digests.
#include "zek/admintools/ZEKAdminForm.h"
#include "zek/admintools/uCDConvertPassword.h"

class QPushButton;

namespace zek {

class TUIConvertPassword;
extern TUIConvertPassword* UIConvertPassword;

class TUIConvertPassword : public TZEKAdminForm {
public:
  explicit TUIConvertPassword(QWidget* parent = nullptr);
  ~TUIConvertPassword() override;

  QPushButton* BitBtn1;

  TCDConvertPassword* DataModule() const { return FDataModule; }

private:
  TZEKGlobalInstance<TUIConvertPassword> FGlobal{UIConvertPassword, this};
  TCDConvertPassword* FDataModule;
};


}  // namespace zek

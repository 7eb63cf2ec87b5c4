#pragma once
// Main window of ZEKConvertPassword: server address, port and node code, and the button that
// converts the node's stored user passwords into digests.
#include "zek/admintools/ZEKAdminForm.h"

class QPushButton;

namespace zek {

class TCDConvertPassword;

inline constexpr const char* kConvertPasswordCaption = "密码转换";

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

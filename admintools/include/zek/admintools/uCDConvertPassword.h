#pragma once
// Data module of ZEKConvertPassword: the action that replaces every stored user password of a
// node that is not yet a digest by the digest of node, user and old password.
#include <string>

#include "zek/admintools/ZEKAdminForm.h"
#include "zek/data/ZEKClientDataSet.h"

namespace zek {

class TCDConvertPassword;

inline constexpr const char* kConvertPasswordCaption = "密码转换";

extern TCDConvertPassword* CDConvertPassword;

class TCDConvertPassword : public TZEKAdminDataModule {
public:
  // Created by its window, which owns it.
  explicit TCDConvertPassword(TZEKForm* owner = nullptr);
  ~TCDConvertPassword() override;

  TZEKClientDataSet cdsUser;

  void actExecuteExecute(TZEKAction& sender) override;

private:
  // Digests every row whose password is not 32 bytes long; returns how many were changed.
  int ConvertRows();

  TZEKGlobalInstance<TCDConvertPassword> FGlobal;
};

}  // namespace zek

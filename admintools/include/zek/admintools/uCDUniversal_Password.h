#pragma once
// Data module of ZEKUniversal_Password: the action that writes the node's universal password
// digest into ZEK_UNIVERSAL_PASSWORD, creating the node's row when it has none.
#include <string>

#include "zek/admintools/ZEKAdminForm.h"
#include "zek/data/ZEKClientDataSet.h"

namespace zek {

class TCDUniversal_Password;
class TTPDBPipe;

inline constexpr const char* kUniversalPasswordCaption = "通用密码";
// Shown when the password holds nothing but blanks: no empty password is stored.
inline constexpr const char* kUniversalPasswordEmpty = "请输入通用密码!";

extern TCDUniversal_Password* CDUniversal_Password;

class TCDUniversal_Password : public TZEKAdminDataModule {
public:
  // Created by its window, which owns it.
  explicit TCDUniversal_Password(TZEKForm* owner = nullptr);
  ~TCDUniversal_Password() override;

  TZEKClientDataSet cdsUniversal_Password;

  // The universal password as typed; the press trims it.
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string password) { FPassword = std::move(password); }

  void actExecuteExecute(TZEKAction& sender) override;

private:
  // Puts the digest into the node's row and sends the change set, telling the user how it
  // went; false when nothing was sent or the server refused it.
  bool Save(TTPDBPipe& pipe, const std::string& context, const std::string& password);

  std::string FPassword;
  TZEKGlobalInstance<TCDUniversal_Password> FGlobal;
};

}  // namespace zek

#pragma once
// Main window of ZEKUniversal_Password: server address, port and node code, the universal
// password, and the button that stores its digest.
#include <string>

#include "zek/admintools/ZEKAdminForm.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zek {

class TCDUniversal_Password;

inline constexpr const char* kUniversalPasswordCaption = "通用密码";
// Shown when the password edit holds nothing but blanks: no empty password is stored.
inline constexpr const char* kUniversalPasswordEmpty = "请输入通用密码!";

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
  // The password edit's text as typed.
  std::string PasswordText() const;

private:
  TZEKGlobalInstance<TUIUniversal_Password> FGlobal{UIUniversal_Password, this};
  TCDUniversal_Password* FDataModule;
};


}  // namespace zek

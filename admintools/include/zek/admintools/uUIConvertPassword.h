#pragma once
// Main window of ZEKConvertPassword: server address, port and node code, and the button that
// converts the node's stored user passwords into digests.
#include "zek/ui/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zek {

class TCDConvertPassword;

inline constexpr const char* kConvertPasswordCaption = "密码转换";

class TUIConvertPassword : public TZEKForm {
public:
  explicit TUIConvertPassword(QWidget* parent = nullptr);
  ~TUIConvertPassword() override;

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* etIP;
  QLineEdit* etPort;
  QLineEdit* etNodeCode;
  QPushButton* BitBtn1;

  TCDConvertPassword* DataModule() const { return FDataModule; }

private:
  TCDConvertPassword* FDataModule;
};

extern TUIConvertPassword* UIConvertPassword;

}  // namespace zek

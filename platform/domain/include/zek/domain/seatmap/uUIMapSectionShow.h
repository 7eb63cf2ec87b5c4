#pragma once
// The seat editor the product window opens (座位编辑). The shell's editor is not part of
// this system: this stand-in shows which product and seat map it was opened for.
#include <string>

#include "zek/ui/form.h"

class QLabel;

namespace zek {

class TUIMapSectionShow : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIMapSectionShow(QWidget* parent = nullptr);
  ~TUIMapSectionShow() override;

  void SetProductCode(const std::string& code);
  void SetMapCode(const std::string& code);
  const std::string& ProductCode() const { return FProductCode; }
  const std::string& MapCode() const { return FMapCode; }

private:
  void ShowCodes();
  std::string FProductCode;
  std::string FMapCode;
  QLabel* FInfo;
};

extern TUIMapSectionShow* UIMapSectionShow;

}  // namespace zek

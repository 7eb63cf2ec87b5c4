#pragma once
// The window "预订管理": the bookings of one performance in a grid, with refresh, draw,
// cancel one, cancel all and the choice of the performance.
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zek {

class TCDForeBookManageShow;
class TUIForeBookManageShow;
class TZEKDBGrid;
extern TUIForeBookManageShow* UIForeBookManageShow;

inline constexpr const char* kForeBookWindow = "UIForeBookManageShow";
inline constexpr const char* kForeBookCaption = "预订管理";

class TUIForeBookManageShow : public TZEKForm {
  Q_OBJECT
public:
  explicit TUIForeBookManageShow(QWidget* parent = nullptr);
  ~TUIForeBookManageShow() override;

  QLabel* lblProductName;
  QPushButton* btnRefresh;
  QPushButton* btnDistill;
  QPushButton* btnCancel;
  QPushButton* btnCancelAll;
  QPushButton* btnSelectProduct;
  QCheckBox* chkAllOrder;
  TZEKDBGrid* grdForeBookOrder;
  QLabel* lblOutput;  // where the last draw's tickets went

  TCDForeBookManageShow* DataModule() const { return FModule; }
  const std::string& ProductCode() const { return FProductCode; }

protected:
  void FormShow() override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  TCDForeBookManageShow* FModule;
  std::string FProductCode;
  TZEKGlobalInstance<TUIForeBookManageShow> FGlobal{UIForeBookManageShow, this};
};

}  // namespace zek

#pragma once
// The window "预订管理-确认订单": the booking list's current order, its customer and its
// seats; "收款出票" settles it and prints its tickets.
#include <string>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zek {

class TCDForeDistillTicketShow;
class TUIForeDistillTicketShow;
class TZEKClientDataSet;
class TZEKDataSource;
class TZEKDBGrid;
class TZEKTicketFace;
extern TUIForeDistillTicketShow* UIForeDistillTicketShow;

inline constexpr const char* kDistillCaption = "预订管理-确认订单      ";

class TUIForeDistillTicketShow : public TZEKDialog {
  Q_OBJECT
public:
  // orders: the booking list's source; the window shows its current row.
  explicit TUIForeDistillTicketShow(TZEKDataSource* orders, QWidget* parent = nullptr);
  ~TUIForeDistillTicketShow() override;

  TCDForeDistillTicketShow* DataModule() const { return FDataModule; }

  // The hand-over, in this order.
  void SetProductCode(const std::string& code);
  void SetProductName(const std::string& name);
  void SetUserRegType(const std::string& type);
  void SetOrderCode(const std::string& code);
  void SetSaleClassCode(const std::string& code);
  void SetProductOwnerGroup(const std::string& group);
  void SetIsGift(bool gift);

  QLabel* lblProductName;
  QLabel* lblProgress;
  QProgressBar* pbProgress;
  TZEKDBGrid* grdSeatInfo;
  QPushButton* btnClose;
  QPushButton* btnAccountPrint;
  TZEKTicketFace* tf;

private:
  QLabel* Field(QWidget* parent, TZEKDataSource* source, const char* field);
  TCDForeDistillTicketShow* FDataModule;
  TZEKGlobalInstance<TUIForeDistillTicketShow> FGlobal{UIForeDistillTicketShow, this};
};

}  // namespace zek

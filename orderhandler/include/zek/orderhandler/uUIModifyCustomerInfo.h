#pragma once
// The dialog "修改顾客信息": an order's customer data, saved to the server and then into
// the order record.
#include "zek/orderhandler/uOrderHandlerTypes.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zek {

class TUIModifyCustomerInfo;
extern TUIModifyCustomerInfo* UIModifyCustomerInfo;

inline constexpr const char* kModifyCustomerCaption = "修改顾客信息";
inline constexpr const char* kModifyCustomerFailed = "保存失败，请联系管理员！";

class TUIModifyCustomerInfo : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIModifyCustomerInfo(TodrHOrderInfoRecord& order, QWidget* parent = nullptr);

  QLineEdit* edtName;
  QComboBox* cboIdentType;
  QLineEdit* edtIdentCode;
  QLineEdit* edtTel;
  QLineEdit* edtCellPhone;
  QComboBox* cboShippingWay;
  QLineEdit* edtAddress;
  QLineEdit* edtInvoiceHead;
  QLineEdit* edtComment;
  QPushButton* btnSave;
  QPushButton* btnCancel;

protected:
  void FormShow() override;

private:
  void UpdateSave();
  // The customer data as the record holds them, and as the dialog shows them now.
  TOrderCustomerData Read() const;
  TOrderCustomerData Typed() const;
  void Save();
  const TCertificateTypeInfoRecord_WBN& ChosenIdentType() const;
  // The chosen way, or the order's own when the list offers it not.
  TShippingWayTypeInfoRecord ChosenShippingWay() const;

  TodrHOrderInfoRecord& FOrder;
  TCertificateTypeInfoArr_WBN FIdentTypes;  // the empty entry (ID -1) first
  TZEKGlobalInstance<TUIModifyCustomerInfo> FGlobal{UIModifyCustomerInfo, this};
};

// True when the customer data were saved and copied into the record. After a refused save
// the record holds what the server has stored.
bool ShowModifyCustomerInfoDialog(TodrHOrderInfoRecord& order);

}  // namespace zek

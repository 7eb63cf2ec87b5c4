#pragma once
// The copy dialog "复制演出": turns one product into several new performances on the days
// after it, each sent to the copy service as one row.
#include <QLineEdit>

#include <memory>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/product/ZEKDBGridEx.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QPushButton;
class QVBoxLayout;

namespace zek {

class TCDProductShow;

class TUICopyProductShow : public TZEKDialog {
  Q_OBJECT
public:
  TUICopyProductShow(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper, QWidget* parent = nullptr);
  ~TUICopyProductShow() override;

  TZEKClientDataSet cdsSource{"cdsSource"};  // the private copy of the product rows
  TZEKClientDataSet cdsCopy{"cdsCopy"};
  TZEKClientDataSet cdsDelta{"cdsDelta"};
  TZEKDataSource* dsSource;
  TZEKDataSource* dsCopy;

  TZEKDBEdit* edtName;
  TZEKDBDateTimeEdit* dtpHappenTime;
  TZEKDBDateTimeEdit* dtpSaleBegin;
  QLineEdit* edtCount;
  QPushButton* btnCopy;
  QPushButton* btnOK;
  QPushButton* btnClose;
  TZEKAction* actCopy;
  TZEKAction* actOK;
  TZEKDBGridEx* Grid() const { return FGrid; }

  void actCopyExecute();
  void actOKExecute();

protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TCDProductShow& FModule;
  std::shared_ptr<IProductDSWrapper> FWrapper;
  TZEKActionList* FActions;
  QVBoxLayout* FLayout;
  TZEKDBGridEx* FGrid = nullptr;
  bool FCountEnabled = true;
  bool FListEnabled = false;
};

}  // namespace zek

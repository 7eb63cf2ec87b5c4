#pragma once
// The product property dialog "基本信息" in its four modes (new, edit, view, copy) and the
// object that opens it; the introduction and export dialogs are opened from here too.
#include <memory>
#include <string>

#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QPushButton;

namespace zek {

class TCDProductShow;

enum class TProductPropDialogType { ppNew, ppEdit, ppLookup, ppCopy };

class TProductPropDialog {
public:
  explicit TProductPropDialog(TCDProductShow& module) : FModule(module) {}

  TProductPropDialogType Mode() const { return FMode; }
  void SetWrapper(std::shared_ptr<IProductDSWrapper> wrapper) { FWrapper = std::move(wrapper); }

  void NewDialog();
  void EditDialog();
  void LookupDialog();
  void CopyDialog();
  // Fields the mode may not change become read-only; Reset makes every field writable.
  void SetFieldReadOnly();
  void ResetFieldReadOnly();

private:
  TZEKClientDataSet& Products();
  TCDProductShow& FModule;
  std::shared_ptr<IProductDSWrapper> FWrapper;
  TProductPropDialogType FMode = TProductPropDialogType::ppNew;
};

class TUIProductPropShow : public TZEKDialog {
  Q_OBJECT
public:
  TUIProductPropShow(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper, QWidget* parent = nullptr);

  TZEKDBEdit* edtCName;
  TZEKDBEdit* edtEName;
  TZEKDBLookupComboBox* cbbProductClass;
  TZEKDBLookupComboBox* cbbPlace;
  TZEKDBDateTimeEdit* dtpHappenTime;
  TZEKDBDateTimeEdit* dtpSaleBegin;
  TZEKDBDateTimeEdit* dtpSaleEnd;
  TZEKDBEdit* edtFootage;
  TZEKDBEdit* edtEntrepreneur;
  TZEKDBEdit* edtUndertaker;
  TZEKDBEdit* edtUrl;
  TZEKDBEdit* edtChineseUrl;
  TZEKDBEdit* edtEnglishUrl;
  TZEKDBEdit* edtOrderNo;
  TZEKDBLookupComboBox* cbbPointedEntrepreneur;
  TZEKDBLookupComboBox* cbbOwnerGroup;
  TZEKDBLookupComboBox* cbbProductProperty;
  TZEKDBLookupComboBox* cbbEntrepreneurProperty;
  TZEKDBLookupComboBox* cbbSaleClass;
  TZEKDBCheckBox* chkIsRegie;
  TZEKDBCheckBox* chkUserReg;
  TZEKDBRadioGroup* rgUserRegType;
  QPushButton* btnOK;
  QPushButton* btnClose;
  TZEKAction* act_Save;

  void act_SaveExecute();
  // A click in the place list: the place's group becomes the owning ticket centre when it is one.
  void PlaceChosen();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TCDProductShow& FModule;
  std::shared_ptr<IProductDSWrapper> FWrapper;
  TZEKActionList* FActions;
};

}  // namespace zek

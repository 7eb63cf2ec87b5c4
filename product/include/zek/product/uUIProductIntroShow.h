#pragma once
// The introduction dialog "演出介绍": the product's introduction text.
#include <memory>

#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QPushButton;

namespace zek {

class TCDProductShow;

class TUIProductIntroShow : public TZEKDialog {
  Q_OBJECT
public:
  TUIProductIntroShow(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper, QWidget* parent = nullptr);

  TZEKDBMemo* memIntro;
  QPushButton* btnOK;
  QPushButton* btnClose;
  TZEKAction* act_Save;
  void act_SaveExecute();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  TCDProductShow& FModule;
  std::shared_ptr<IProductDSWrapper> FWrapper;
  TZEKActionList* FActions;
};

// Opens the introduction, writable only for the creator of a product of status 1, 2 or 7.
void ShowProdcutIntroModal(std::shared_ptr<IProductDSWrapper> wrapper, TZEKContext& context, TCDProductShow& module);

}  // namespace zek

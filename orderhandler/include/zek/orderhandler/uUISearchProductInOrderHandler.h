#pragma once
// The product picker "订单处理-演出查询": performances on sale in a period, by class and
// place, checked to narrow the detailed order search.
#include <string>
#include <vector>

#include "zek/orderhandler/uOrderHandlerTypes.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace zek {

class TUIOrderHandlerSearchProduct;
class TZEKDBDateTimeEdit;
class TZEKOrderHeaderSort;
extern TUIOrderHandlerSearchProduct* UIOrderHandlerSearchProduct;

inline constexpr const char* kSearchProductCaption = "订单处理-演出查询";

// The checked products: their codes as chosen (the order query quotes them) and their names,
// each followed by ";".
struct TSelectedProducts {
  std::vector<std::string> Codes;
  std::string Names;
};

class TUIOrderHandlerSearchProduct : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIOrderHandlerSearchProduct(QWidget* parent = nullptr);
  ~TUIOrderHandlerSearchProduct() override;

  int ShowCustomModal() { return ShowModal(); }
  TSelectedProducts GetSelectedProducts() const;

  TZEKDBDateTimeEdit* dtBegin;
  TZEKDBDateTimeEdit* dtEnd;
  QComboBox* cboClass;
  QComboBox* cboPlace;
  QTreeWidget* vstProduct;
  QPushButton* btnSearch;
  QPushButton* btnAll;
  QPushButton* btnNone;
  QPushButton* btnOK;
  QPushButton* btnCancel;

protected:
  void FormShow() override;

private:
  void Search();
  void CheckAll(bool on);
  void UpdateOK();

  TZEKOrderHeaderSort* FSort;  // owned by the grid
  std::vector<TPlaceItem> FPlaces;
  std::vector<TProductClassItem> FClasses;
  TZEKGlobalInstance<TUIOrderHandlerSearchProduct> FGlobal{UIOrderHandlerSearchProduct, this};
};

}  // namespace zek

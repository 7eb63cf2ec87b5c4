#pragma once
// The column export "导出数据字段选择": the ticked fields of every listed product go into an
// .xlsx workbook, in the list's order, under the title "演出数据导出 - " and the product's name.
#include <memory>
#include <string>
#include <vector>

#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"
#include "zek/ui/ZEKXlsxExport.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace zek {

class TCDProductShow;

// The export's fields, in the order the list offers them.
extern const char* const kZEKProductExportFields[25];

class TUISelectExportColumn : public TZEKDialog {
  Q_OBJECT
public:
  TUISelectExportColumn(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper, QWidget* parent = nullptr);

  QListWidget* lstFields;
  QLineEdit* edtFileName;
  QPushButton* btnExport;
  TZEKAction* actExport;
  // The fields ticked now, in list order.
  std::vector<std::string> CheckedFields() const;
  void actExportExecute();

protected:
  void FormShow() override;

private:
  TCDProductShow& FModule;
  std::shared_ptr<IProductDSWrapper> FWrapper;
  TZEKActionList* FActions;
  std::string FTitle;
};

void ShowExportProductModal(std::shared_ptr<IProductDSWrapper> wrapper, TCDProductShow& module);

}  // namespace zek

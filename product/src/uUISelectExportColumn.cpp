/*
 * Lets the user choose which product columns go into an xlsx workbook and then writes it.
 * ShowExportProductModal builds one dialog per run; FormShow fills the list from the module's
 * ExportDataSet, keeping only the field names in a fixed table. The ticks are the only record of
 * the choice: CheckedFields reads them both to enable the button and to export. The export also
 * sets field visibility on the module's data set, which outlives the dialog.
 */
#include "zek/product/uUISelectExportColumn.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "zek/files/programfolder.h"
#include "zek/product/uCDProductShow.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

// Decides only which fields are offered; their order on screen comes from the data set. The size
// must match the entries: too few would leave null pointers that IsExportField would then compare.
const char* const kZEKProductExportFields[25] = {
    "PRODUCTCLASSNAME", "CNAME",         "ENAME",         "PLACENAME",     "PRODUCTOWNERGROUPNAME",
    "PLACEGROUPNAME",   "CalHappenTime", "CalSaleBeginTime", "CalSaleEndTime", "CREATEUSERNAME",
    "CREATEGROUPNAME",  "CHECKUSERNAME", "ISSUEUSERNAME", "SSTATUSNAME",   "ORDERNO",
    "ENTREPRENEUR",     "UNDERTAKER",    "FOOTAGE",       "URL",           "CHINESEURL",
    "ENGLISHURL",       "CalPointedEntrepreneur", "CalProductPro", "CalSaleClass", "CalEntrepreneurPro"};

namespace {

bool IsExportField(std::string_view name) {
  for (const char* f : kZEKProductExportFields)
    if (ZEKSameName(name, f)) return true;
  return false;
}

}  // namespace

TUISelectExportColumn::TUISelectExportColumn(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper,
                                             QWidget* parent)
    : TZEKDialog(parent), FModule(module), FWrapper(std::move(wrapper)), FActions(new TZEKActionList(this)) {
  SetName("UISelectExportColumn");
  SetCaption("导出数据字段选择");
  lstFields = new QListWidget(this);
  edtFileName = new QLineEdit(this);
  const QString stamp = ZEKNow().toString(QStringLiteral("yyyyMMddHHmmss"));
  // The proposed name carries the time to the second, for instance 20270201193000, so exports made
  // at different seconds get different names. The user may overwrite it.
  edtFileName->setText(QString::fromStdString(ProgramPath("演出数据导出" + stamp.toStdString() + ".xlsx")));
  btnExport = new QPushButton(this);
  actExport = FActions->Add("actExport", "导出");
  actExport->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(!CheckedFields().empty()); };
  actExport->OnExecute = [this](TZEKAction&) { actExportExecute(); };
  BindButton(btnExport, actExport);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("文件"), this));
  fileRow->addWidget(edtFileName, 1);
  fileRow->addWidget(btnExport);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lstFields, 1);
  layout->addLayout(fileRow);
}

void TUISelectExportColumn::FormShow() {
  FTitle = "演出数据导出 - " + FWrapper->GetProductTitle();
  // Starts from an empty list, so showing the dialog again neither doubles the entries nor keeps
  // old ticks.
  lstFields->clear();
  TZEKClientDataSet& ds = FModule.ExportDataSet;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const TZEKFieldDef& def = ds.FieldDef(i);
    if (!IsExportField(def.Name)) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(def.ShownLabel()), lstFields);
    // The label is only for reading; the field name travels with the item so that CheckedFields
    // can return it.
    item->setData(Qt::UserRole, QString::fromStdString(def.Name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

std::vector<std::string> TUISelectExportColumn::CheckedFields() const {
  std::vector<std::string> fields;
  for (int i = 0; i < lstFields->count(); ++i)
    if (lstFields->item(i)->checkState() == Qt::Checked)
      fields.push_back(lstFields->item(i)->data(Qt::UserRole).toString().toStdString());
  return fields;
}

void TUISelectExportColumn::actExportExecute() {
  TZEKHourglass hourglass;
  // Closes the dialog however the method is left, also when an exception passes through.
  struct TDone {
    TUISelectExportColumn* self;
    ~TDone() { self->accept(); }
  } done{this};
  const std::vector<std::string> fields = CheckedFields();
  TZEKClientDataSet& ds = FModule.ExportDataSet;
  // Sets each field both ways, so one hidden by an earlier export becomes visible again when
  // ticked now.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const std::string& name = ds.FieldDef(i).Name;
    ds.Fields(i).SetVisible(std::find(fields.begin(), fields.end(), name) != fields.end());
  }
  const std::string fileName = edtFileName->text().toStdString();
  ZEKExportXlsx(ds, fields, FTitle, fileName);
  // The message box waits for the user, so the hourglass ends before it opens.
  hourglass.Restore();
  ShowPromptMessage("演出数据已导出到文件 " + fileName, "操作提示");
}

void ShowExportProductModal(std::shared_ptr<IProductDSWrapper> wrapper, TCDProductShow& module) {
  TUISelectExportColumn dialog(module, std::move(wrapper));
  dialog.ShowModal();
}

}  // namespace zek

/*
 * Lets the user pick one section of a product from a modal list and returns its code.
 * SelectSectionOfProductShow drives the steps in order: LoadSections fills the list from the
 * database, the dialog runs, and ChosenSection gives the code. The background picture of an
 * accepted pick is kept in a process-wide string, which SectionBackPIC hands out afterwards.
 */
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/foundation/ZEKContext.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

// Created at the first call and empty until a pick has been accepted. It is shared by the whole
// process, so a later accepted pick replaces it.
std::string& LastBackPicture() {
  static std::string picture;
  return picture;
}

}  // namespace

TUISelectSectionShow::TUISelectSectionShow(QWidget* parent) : TZEKDialog(parent) {
  SetName("UISelectSectionShow");
  SetCaption("选择分区");
  resize(320, 360);
  lstSection = new QListWidget(this);
  lstSection->setObjectName("lstSection");
  btnOk = new QPushButton(ZEKQString("确定"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(ZEKQString("取消"), this);
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lstSection, 1);
  layout->addLayout(buttons);
  // With no current row the click does nothing and the dialog stays open.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    if (!ChosenSection().empty()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click goes through the OK button, so it meets the same check for a chosen row.
  connect(lstSection, &QListWidget::itemDoubleClicked, this, [this] { btnOk->click(); });
}

// Leaves cdsSection filled after the list is built, because SelectSectionOfProductShow looks up
// BACKPIC in it once the dialog has closed.
void TUISelectSectionShow::LoadSections(const std::string& context, const std::string& productCode) {
  TZEKContext login;
  login.SetAsString(context);
  TCADBPipe pipe;
  cdsSection.SetData(pipe.GetData(
      context, "SELECT SECTIONCODE, CNAME, BACKPIC FROM ZEK_SECTION_SHOW WHERE NODECODE = " +
                   QuotedStr(login.LoginNodeCode()) + " AND PRODUCTCODE = " + QuotedStr(productCode) +
                   " ORDER BY SECTIONCODE"));
  lstSection->clear();
  for (cdsSection.First(); !cdsSection.Eof(); cdsSection.Next()) {
    auto* item = new QListWidgetItem(ZEKQString(cdsSection.FieldByName("SECTIONCODE").AsString() + "  " +
                                                cdsSection.FieldByName("CNAME").AsString()),
                                     lstSection);
    // The visible text joins code and name, so the bare code is stored apart for ChooseSection and
    // ChosenSection to read.
    item->setData(Qt::UserRole, ZEKQString(cdsSection.FieldByName("SECTIONCODE").AsString()));
  }
  if (lstSection->count() > 0) lstSection->setCurrentRow(0);
}

// An unknown code returns false and leaves the current row as it was.
bool TUISelectSectionShow::ChooseSection(const std::string& sectionCode) {
  for (int i = 0; i < lstSection->count(); ++i)
    if (ZEKStdString(lstSection->item(i)->data(Qt::UserRole).toString()) == sectionCode) {
      lstSection->setCurrentRow(i);
      return true;
    }
  return false;
}

std::string TUISelectSectionShow::ChosenSection() const {
  const QListWidgetItem* item = lstSection->currentItem();
  return item == nullptr ? std::string() : ZEKStdString(item->data(Qt::UserRole).toString());
}

std::string SelectSectionOfProductShow(const std::string& context, const std::string& productCode) {
  TUISelectSectionShow dialog;
  dialog.LoadSections(context, productCode);
  // Cancelling returns an empty code before the remembered picture is touched.
  if (dialog.ShowModal() != QDialog::Accepted) return {};
  const std::string code = dialog.ChosenSection();
  if (!code.empty() && dialog.cdsSection.Locate("SECTIONCODE", TZEKValue::Text(code)))
    LastBackPicture() = dialog.cdsSection.FieldByName("BACKPIC").AsString();
  return code;
}

std::string SectionBackPIC() { return LastBackPicture(); }

}  // namespace zek

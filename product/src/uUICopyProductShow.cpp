/*
 * Runs a dialog that turns one chosen performance into an editable list of proposed copies and
 * then has them created one by one. The constructor loads cdsSource and moves it to the current
 * product; actCopyExecute reads that row and fills cdsCopy, which the grid edits. actOKExecute
 * checks the whole list and then sends each row through the one-row cdsDelta to TCACopyProduct.
 * Copy must run before OK, because OK does nothing while the list is empty.
 */
#include "zek/product/uUICopyProductShow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "zek/product/uCDProductShow.h"
#include "zek/services/ZEKCACopyProduct.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

using FT = TZEKFieldType;

// Dates are day counts with the time of day as the fraction: 45000.8125 splits into day 45000 and
// 0.8125, which is 19:30. Since floor rounds down, the time part stays in the range from 0 to
// below 1 even for a negative value.
double DatePart(double days) { return std::floor(days); }
double TimePart(double days) { return days - std::floor(days); }

}  // namespace

TUICopyProductShow::TUICopyProductShow(TCDProductShow& module, std::shared_ptr<IProductDSWrapper> wrapper,
                                       QWidget* parent)
    : TZEKDialog(parent), FModule(module), FWrapper(std::move(wrapper)), FActions(new TZEKActionList(this)) {
  SetName("UICopyProductShow");
  SetCaption("复制演出");

  TZEKClientDataSet* products = FWrapper ? FWrapper->GetProductDataSet() : nullptr;
  if (!products || !products->Active() || products->IsEmpty()) throw EZEKDataError("没有要复制的演出");
  cdsSource.SetData(products->Data());
  // Locate has to come before Edit, because the new sale start is written to whichever row is
  // current.
  cdsSource.Locate("PRODUCTCODE", TZEKValue::Text(FWrapper->GetCurrentProductCode()));
  cdsSource.Edit();
  // The sale start is proposed as today at 00:00 instead of the source's own value; dtpSaleBegin
  // lets the user change it.
  cdsSource.FieldByName("SALEBEGINTIME").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(ZEKToday(), QTime(0, 0))));
  cdsSource.Post();
  dsSource = new TZEKDataSource(&cdsSource, this);

  // Date and time are separate columns so the grid can give each its own editor; actOKExecute
  // joins them again.
  for (const auto& def : {TZEKFieldDef("RecNo", FT::Integer).Label("序号"),
                          TZEKFieldDef("NAME", FT::String, 255).Label("演出名称"),
                          TZEKFieldDef("HAPPENTIME", FT::DateTime).Label("演出时间"),
                          TZEKFieldDef("HAPPENDATE", FT::DateTime).Label("演出日期"),
                          TZEKFieldDef("SALEBEGINTIME", FT::DateTime).Label("开始售票")})
    cdsCopy.AddField(def);
  cdsCopy.CreateDataSet();
  // Holds the one row sent per copy, with date and time already joined in HAPPENTIME.
  for (const auto& def : {TZEKFieldDef("NAME", FT::String, 255), TZEKFieldDef("HAPPENTIME", FT::DateTime),
                          TZEKFieldDef("SALEBEGINTIME", FT::DateTime)})
    cdsDelta.AddField(def);
  cdsDelta.CreateDataSet();
  dsCopy = new TZEKDataSource(&cdsCopy, this);

  auto* upper = new QGroupBox(QStringLiteral(" 需要复制的演出信息"), this);
  auto* form = new QFormLayout(upper);
  edtName = new TZEKDBEdit(upper);
  edtName->SetDataSource(dsSource);
  edtName->SetDataField("CNAME");
  edtName->setEnabled(false);
  form->addRow(QStringLiteral("演出名称："), edtName);
  dtpHappenTime = new TZEKDBDateTimeEdit(upper);
  dtpHappenTime->SetDataSource(dsSource);
  dtpHappenTime->SetDataField("HAPPENTIME");
  dtpHappenTime->setEnabled(false);
  form->addRow(QStringLiteral("演出时间："), dtpHappenTime);
  dtpSaleBegin = new TZEKDBDateTimeEdit(upper);
  dtpSaleBegin->SetDataSource(dsSource);
  dtpSaleBegin->SetDataField("SALEBEGINTIME");
  form->addRow(QStringLiteral("开始售票："), dtpSaleBegin);
  edtCount = new QLineEdit(upper);
  // Two characters at most, so one run proposes no more than 99 copies.
  edtCount->setMaxLength(2);
  edtCount->installEventFilter(this);
  btnCopy = new QPushButton(upper);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(edtCount);
  countRow->addWidget(btnCopy);
  form->addRow(QStringLiteral("复制场数"), countRow);

  actCopy = FActions->Add("actCopy", "复制");
  actCopy->OnUpdate = [this](TZEKAction& a) {
    const QString text = edtCount->text();
    a.SetEnabled(!text.isEmpty() && text != QStringLiteral("0") && FCountEnabled);
  };
  actCopy->OnExecute = [this](TZEKAction&) { actCopyExecute(); };
  BindButton(btnCopy, actCopy);
  actOK = FActions->Add("actOK", "确定");
  // actCopyExecute sets FListEnabled, which is what makes OK available.
  actOK->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(FListEnabled); };
  actOK->OnExecute = [this](TZEKAction&) { actOKExecute(); };

  auto* buttons = new QDialogButtonBox(this);
  btnClose = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  btnOK = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  BindButton(btnOK, actOK);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  FLayout = new QVBoxLayout(this);
  FLayout->addWidget(upper);
  FLayout->addWidget(new QLabel(QStringLiteral(" 复制的演出信息"), this));
  FLayout->addWidget(buttons);
}

TUICopyProductShow::~TUICopyProductShow() = default;

void TUICopyProductShow::FormShow() {
  // The grid is built on the first show only; a later show keeps the existing one.
  if (FGrid) return;
  FGrid = new TZEKDBGridEx(this);
  FGrid->SetDataSource(dsCopy);
  FGrid->SetEditing(true);
  FGrid->SetDateEditKind("HAPPENTIME", TZEKDBDateTimeEdit::TKind::Time);
  FGrid->SetDateEditKind("HAPPENDATE", TZEKDBDateTimeEdit::TKind::Date);
  FGrid->SetDisplayFormat("SALEBEGINTIME", "yyyy-mm-dd hh:nn:ss");
  // The layout already holds the group box at 0, the label at 1 and the buttons at 2, so inserting
  // at 2 puts the grid above the buttons. The stretch of 1 gives it the spare height.
  FLayout->insertWidget(2, FGrid, 1);
}

// Returning true swallows the key before the count box sees it. Enter is swallowed too, after
// running the copy action, so it cannot go on to press a default button of the dialog.
bool TUICopyProductShow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtCount && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      actCopy->Execute();
      return true;
    }
    // Tab must pass through, or the keyboard could not leave the count box.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    const QString text = key->text();
    // Digits only; backspace and every other key are dropped.
    return !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'));
  }
  return TZEKDialog::eventFilter(watched, event);
}

// Replaces the whole list, so edits made in the grid since the last run are lost.
void TUICopyProductShow::actCopyExecute() {
  FListEnabled = true;
  // Posts a sale start still being edited, so the values read below are the ones on screen.
  if (cdsSource.State() != TZEKDataSetState::Browse) cdsSource.Post();
  const int n = edtCount->text().toInt();
  cdsCopy.EmptyDataSet();
  // RecNo is writable only while the rows are numbered here; it is locked again after the loop.
  cdsCopy.FieldByName("RecNo").SetReadOnly(false);
  const TZEKField happen = cdsSource.FieldByName("HAPPENTIME");
  const double source = happen.IsNull() ? 0 : happen.AsDateTime();
  const TZEKValue saleBegin = cdsSource.FieldByName("SALEBEGINTIME").Value();
  const std::string name = cdsSource.FieldByName("CNAME").AsString();
  for (int i = 1; i <= n; ++i) {
    cdsCopy.Append();
    cdsCopy.FieldByName("RecNo").SetAsInteger(i);
    cdsCopy.FieldByName("HAPPENTIME").SetAsDateTime(TimePart(source));
    // Copies fall on the days after the source at the same time of day. With a source of
    // 45000.8125 and a count of 3, the dates are 45001, 45002 and 45003, each with time 0.8125.
    cdsCopy.FieldByName("HAPPENDATE").SetAsDateTime(DatePart(source) + i);
    cdsCopy.FieldByName("NAME").SetAsString(name);
    cdsCopy.FieldByName("SALEBEGINTIME").SetValue(saleBegin);
    cdsCopy.Post();
  }
  cdsCopy.First();
  cdsCopy.FieldByName("RecNo").SetReadOnly(true);
  if (FGrid) FGrid->setFocus();
}

void TUICopyProductShow::actOKExecute() {
  // A cell edit still open in the grid belongs to an unposted row; posting it first brings it into
  // the checks.
  if (cdsCopy.State() != TZEKDataSetState::Browse) cdsCopy.Post();
  if (cdsCopy.IsEmpty()) return;
  // Every proposal is checked before the first copy is made.
  for (cdsCopy.First(); !cdsCopy.Eof(); cdsCopy.Next()) {
    const TZEKField date = cdsCopy.FieldByName("HAPPENDATE");
    const TZEKField time = cdsCopy.FieldByName("HAPPENTIME");
    const TZEKField begin = cdsCopy.FieldByName("SALEBEGINTIME");
    if (date.IsNull() || time.IsNull() || begin.IsNull() || cdsCopy.FieldByName("NAME").AsString().empty()) {
      ShowErrorMessage("演出名称、演出日期、演出时间和开始售票时间不能为空！", "Error");
      return;
    }
    // The date comes from one column and the time from the other, so a stray fraction in
    // HAPPENDATE or a day part in HAPPENTIME has no effect.
    const double moment = DatePart(date.AsDateTime()) + TimePart(time.AsDateTime());
    // The sale must start strictly before the performance; equal moments are refused. A joined
    // moment of exactly 0 skips this comparison. On refusal the dialog stays open with the cursor
    // on the offending row.
    if (moment != 0 && !(begin.AsDateTime() < moment)) {
      ShowErrorMessage("售票开始时间不能超过演出时间！", "Error");
      return;
    }
  }
  const std::string source = cdsSource.FieldByName("PRODUCTCODE").AsString();
  // Its destructor does the closing work on each way out of the copy loop: first the dialog is
  // accepted, then the product list is retrieved.
  struct TAfter {
    TUICopyProductShow* self;
    ~TAfter() {
      self->accept();
      self->FModule.actRetrieveExecute();
    }
  };
  int copied = 0;
  // Also after a failure or an exception: close and read the list again.
  TAfter after{this};
  // Declared after the guard and so destroyed before it: the hourglass ends before the dialog
  // closes and the list is read.
  TZEKHourglass busy;
  for (cdsCopy.First(); !cdsCopy.Eof(); cdsCopy.Next()) {
    // Emptied for each pass, so every call carries exactly one proposal.
    cdsDelta.EmptyDataSet();
    cdsDelta.Append();
    cdsDelta.FieldByName("NAME").SetAsString(cdsCopy.FieldByName("NAME").AsString());
    cdsDelta.FieldByName("HAPPENTIME")
        .SetAsDateTime(DatePart(cdsCopy.FieldByName("HAPPENDATE").AsDateTime()) +
                       TimePart(cdsCopy.FieldByName("HAPPENTIME").AsDateTime()));
    cdsDelta.FieldByName("SALEBEGINTIME").SetValue(cdsCopy.FieldByName("SALEBEGINTIME").Value());
    cdsDelta.Post();
    // The first failure ends the run and later rows are not tried. If the third of five fails, the
    // message reports 2 copied.
    if (!TCACopyProduct().CopyProduct(FModule.GetContext(), source, cdsDelta.Data())) {
      // The normal cursor has to be back before the message box waits for the user.
      busy.Restore();
      char text[160];
      std::snprintf(text, sizeof text, "已复制 %d 个演出，发生错误中断复制。", copied);
      ShowErrorMessage(text, "Error");
      return;
    }
    ++copied;
  }
}

}  // namespace zek

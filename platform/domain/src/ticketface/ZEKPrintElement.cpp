/*
 * Prints a delivery note from a data packet and keeps the two page margins it uses. The margins
 * live in the program's configuration file: the settings dialog loads them when shown and saves
 * them on OK, and PrintShippingList reads them again for each job, so a change holds from the next
 * print.
 */
#include "zek/domain/ticketface/ZEKPrintElement.h"

#include <QFont>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QVBoxLayout>

#include <stdexcept>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/support/printer.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

std::string ConfigFile() { return ProgramPath("CONFIGURE.CONF"); }

// A value outside 0 to kShippingListMaxMargin is replaced by the default, not moved to the nearest
// limit. A stored -3 therefore gives the default and not 0.
int Margin(const TZEKIniFile& ini, const char* key, int defaultValue) {
  const int value = ini.ReadInteger(kShippingListLayoutSection, key, defaultValue);
  return value >= 0 && value <= kShippingListMaxMargin ? value : defaultValue;
}

}  // namespace

TShippingListLayout LoadShippingListLayout() {
  const TZEKIniFile ini(ConfigFile());
  TShippingListLayout layout;
  // The fresh layout's own initial value serves as the default for a missing or out-of-range
  // entry.
  layout.LeftMargin = Margin(ini, "LeftMargin", layout.LeftMargin);
  layout.TopMargin = Margin(ini, "TopMargin", layout.TopMargin);
  return layout;
}

void SaveShippingListLayout(const TShippingListLayout& layout) {
  TZEKIniFile ini(ConfigFile());
  ini.WriteInteger(kShippingListLayoutSection, "LeftMargin", layout.LeftMargin);
  ini.WriteInteger(kShippingListLayoutSection, "TopMargin", layout.TopMargin);
}

std::string PrintShippingList(const std::string& packet, const std::string& printerName) {
  TZEKClientDataSet note;
  note.SetData(packet);
  note.First();
  // Checked before the print job is created, so an empty note starts no job.
  if (note.IsEmpty()) throw std::runtime_error("配送单没有数据");
  const TShippingListLayout layout = LoadShippingListLayout();
  TZEKPrintJob job(printerName, 210, 148, TZEKPageUnit::Millimetre, "配送单");
  QPainter& p = job.Painter();
  // Positions are worked out in millimetres and turned into dots here; at 300 dots per inch one
  // millimetre is about 11.8 dots.
  const double mm = job.DotsPerInch() / 25.4;
  const double left = layout.LeftMargin;
  auto at = [mm](double x, double y) { return QPointF(x * mm, y * mm); };
  QFont title("WenQuanYi Micro Hei");
  title.setPointSizeF(16);
  p.setFont(title);
  p.drawText(at(left + 70, layout.TopMargin), QString::fromUtf8("配 送 单"));
  QFont body("WenQuanYi Micro Hei");
  body.setPointSizeF(9.5);
  p.setFont(body);
  // The body starts 13 mm below the title's baseline; with a top margin of 10 the first line is at
  // 23 mm, the next at 30.
  double y = layout.TopMargin + 13;
  // The fields that carry a caption, each on its own line; the items in the text's own lines.
  for (int i = 0; i < note.FieldCount(); ++i) {
    TZEKField f = note.Fields(i);
    // A label equal to the field name counts as no caption. Null fields are skipped without using
    // up a line.
    if (f.FieldName() == "ItemsInfo" || f.DisplayLabel() == f.FieldName() || f.IsNull()) continue;
    p.drawText(at(left, y), QString::fromUtf8(f.DisplayLabel() + "：" + f.AsString()));
    y += 7;
  }
  // The item lines carry on from the y the captioned fields reached, with the same 7 mm step.
  const QStringList items = QString::fromUtf8(note.FieldByName("ItemsInfo").AsString()).split("\r\n");
  for (const QString& line : items) {
    p.drawText(at(left, y), line);
    y += 7;
  }
  return job.Finish();
}

TShippingListPrintSet::TShippingListPrintSet(QWidget* parent) : TZEKDialog(parent) {
  SetName("ShippingListPrintSet");
  SetCaption("配送单设置");
  auto margin = [this](const char* name) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    // The same range that Margin accepts, so a saved value is not rejected when it is read back.
    box->setRange(0, kShippingListMaxMargin);
    box->setSuffix(" mm");
    return box;
  };
  spnLeftMargin = margin("spnLeftMargin");
  spnTopMargin = margin("spnTopMargin");
  btnOK = ZEKNewButton(this, "btnOK", "确定");
  btnOK->setDefault(true);
  btnCancel = ZEKNewButton(this, "btnCancel", "取消");
  // OK runs Save instead of accept, so a failed write can keep the dialog open.
  connect(btnOK, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* form = new QFormLayout;
  form->addRow(ZEKQString("左边距："), spnLeftMargin);
  form->addRow(ZEKQString("上边距："), spnTopMargin);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ZEKDialogButtonRow({btnOK, btnCancel}));
}

// Reads the file at each showing, so edits abandoned with Cancel do not come back.
void TShippingListPrintSet::FormShow() {
  const TShippingListLayout layout = LoadShippingListLayout();
  spnLeftMargin->setValue(layout.LeftMargin);
  spnTopMargin->setValue(layout.TopMargin);
}

void TShippingListPrintSet::Save() {
  try {
    SaveShippingListLayout({spnLeftMargin->value(), spnTopMargin->value()});
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "错误");  // the dialog stays, nothing lost
    return;
  }
  accept();
}

void ShippingListReportPrintSet(const std::string&, const std::string&) {
  TShippingListPrintSet dialog;
  dialog.ShowModal();
}

}  // namespace zek

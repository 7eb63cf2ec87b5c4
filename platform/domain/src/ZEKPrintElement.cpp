/*
 * Prints the first record of a delivery-note packet as one landscape page: the title, then a line
 * for each captioned field that has a value, then the item lines, all placed by a running height
 * in millimetres.
 */
#include "zek/domain/ZEKPrintElement.h"

#include <QFont>
#include <QString>

#include <stdexcept>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/support/printer.h"

namespace zek {

std::string PrintShippingList(const std::string& packet, const std::string& printerName) {
  TZEKClientDataSet note;
  note.SetData(packet);
  note.First();
  // An empty packet is refused here, before a print job is opened.
  if (note.IsEmpty()) throw std::runtime_error("配送单没有数据");
  TZEKPrintJob job(printerName, 210, 148, TZEKPageUnit::Millimetre, "配送单");
  QPainter& p = job.Painter();
  // Dots per millimetre: at 254 dots per inch this is 10, so at(15, 28) lands on dot (150, 280).
  const double mm = job.DotsPerInch() / 25.4;
  auto at = [mm](double x, double y) { return QPointF(x * mm, y * mm); };
  QFont title("WenQuanYi Micro Hei");
  title.setPointSizeF(16);
  p.setFont(title);
  p.drawText(at(85, 15), QString::fromUtf8("配 送 单"));
  QFont body("WenQuanYi Micro Hei");
  body.setPointSizeF(9.5);
  p.setFont(body);
  double y = 28;
  // The fields that carry a caption, each on its own line; the items in the text's own lines.
  for (int i = 0; i < note.FieldCount(); ++i) {
    TZEKField f = note.Fields(i);
    if (f.FieldName() == "ItemsInfo" || f.DisplayLabel() == f.FieldName() || f.IsNull()) continue;
    p.drawText(at(15, y), QString::fromUtf8(f.DisplayLabel() + "：" + f.AsString()));
    y += 7;
  }
  // Split by hand because drawText at a point does not break lines.
  const QStringList items = QString::fromUtf8(note.FieldByName("ItemsInfo").AsString()).split("\r\n");
  for (const QString& line : items) {
    p.drawText(at(15, y), line);
    y += 7;
  }
  return job.Finish();
}

}  // namespace zek

/*
 * Lays a report definition out over a data set and paints the result. The constructor does all the
 * reading: it copies the cells as text, adds the totals row, fits the columns and splits the rows
 * into pages, so painting needs only the stored members. Screen image, PDF and printer all go
 * through PaintPage and differ just in the painter and its dots per millimetre, which keeps the
 * page breaks the same everywhere. Heights are kept in millimetres and turned into layout units
 * while painting.
 */
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/files/programfolder.h"
#include "zek/foundation/qxText.h"
#include "zek/report/ZEKShowReport.h"
#include "zek/support/printer.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {
namespace {

// Layout works in tenths of a millimetre, so fonts get whole pixel sizes fine enough to
// measure with.
constexpr double kUnitsPerMm = 10.0;
constexpr double kMmPerPoint = 25.4 / 72.0;

QFont ReportFont(double points, bool bold) {
  QFont font;
  // Either CJK font package will do; the system's fallback covers the rest.
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setStyleHint(QFont::SansSerif);
  // A pixel size counts in layout units, whereas a point size would also depend on the device's
  // resolution and be scaled twice. For example 9 points are 3.175 mm, or 31.75 units, rounded to
  // 32; the lower limit of 1 keeps the size valid for Qt.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * kMmPerPoint * kUnitsPerMm))));
  font.setBold(bold);
  return font;
}

// One and a half times the font size: 10 points give about 5.29 mm.
double LineHeightMm(double points) { return points * kMmPerPoint * 1.5; }

Qt::Alignment ToQt(TZEKReportAlign align) {
  switch (align) {
    case TZEKReportAlign::Center: return Qt::AlignHCenter;
    case TZEKReportAlign::Right: return Qt::AlignRight;
    case TZEKReportAlign::Left: break;
  }
  return Qt::AlignLeft;
}

// Rounding can leave a sign on zero: -0.001 with two decimals prints as "-0.00" and is returned as
// "0.00", while "-0.01" keeps its sign because it holds another digit.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);  // no "-0.00"
  return text;
}

}  // namespace

TZEKReportDocument::TZEKReportDocument(const TZEKReportDefinition& definition,
                                       const std::map<std::string, std::string>& parameters,
                                       TZEKClientDataSet& data, const QDateTime& printTime)
    : FDef(definition), FPageSize(definition.PageSizeMm()) {
  for (const auto& [name, value] : parameters) FParams[UpperCaseAscii(name)] = value;
  // Set after the caller's parameters, so it replaces one passed under the same name.
  FParams["PRINTTIME"] = ZEKStdString(printTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

  std::vector<int> fields;
  for (const TZEKReportColumn& c : FDef.Columns) {
    const int index = data.FieldIndex(c.Field);
    if (index < 0) throw EZEKReportError("报表数据 " + FDef.Alias + " 中没有字段 " + c.Field);
    fields.push_back(index);
    FTitles.push_back(c.Title.empty() ? data.FieldDef(index).ShownLabel() : c.Title);
    FHasTotals = FHasTotals || c.Sum;
  }

  std::vector<double> sums(FDef.Columns.size(), 0.0);
  const auto cell = [&](size_t col, const TZEKValue& v) -> std::string {
    if (v.IsNull()) return {};
    if (FDef.Columns[col].Decimals >= 0) return Fixed(v.AsFloat(), FDef.Columns[col].Decimals);
    return v.AsString();
  };
  // A data set that is not open counts as having no rows; the report then still gets a page.
  const int count = data.Active() ? data.RecordCount() : 0;
  for (int r = 0; r < count; ++r) {
    std::vector<std::string> row;
    for (size_t c = 0; c < fields.size(); ++c) {
      const TZEKValue v = data.RowValue(r, fields[c]);
      // Sums use the unrounded values, so a total can differ in its last digit from the sum of the
      // printed cells.
      if (FDef.Columns[c].Sum && !v.IsNull()) sums[c] += v.AsFloat();
      row.push_back(cell(c, v));
    }
    FRows.push_back(std::move(row));
  }
  if (FHasTotals) {
    // The caption takes the first cell, so a first column with a sum shows the caption.
    std::vector<std::string> total;
    for (size_t c = 0; c < sums.size(); ++c) {
      const TZEKReportColumn& column = FDef.Columns[c];
      if (c == 0) total.push_back(FDef.TotalCaption);
      else total.push_back(column.Sum ? Fixed(sums[c], column.Decimals >= 0 ? column.Decimals : 0) : std::string());
    }
    FRows.push_back(std::move(total));
  }

  // Columns share the width between the margins in their given proportions.
  const double inner = FPageSize.width() - 2 * FDef.Margin;
  double given = 0;
  for (const TZEKReportColumn& c : FDef.Columns) given += c.Width;
  // On portrait A4 with 12 mm margins, 186 mm are shared: widths 60 and 25 become about 131.3 and
  // 54.7.
  for (const TZEKReportColumn& c : FDef.Columns) FWidths.push_back(c.Width * inner / given);

  FRowHeight = LineHeightMm(FDef.TableSize) + 1.0;
  FTableTop = FDef.Margin + TextsHeight(FDef.Header) + 2.0;
  // The 2 mm here and in FTableTop are gaps to the footer and header. On portrait A4 with 12 mm
  // margins, size 9 and no header or footer, the table runs from 14 to 283 mm; 269 / 5.7625 gives
  // 46 rows, so 45 remain beside the titles.
  const double bottom = FPageSize.height() - FDef.Margin - TextsHeight(FDef.Footer) - 2.0;
  // The column titles take one row on every page.
  const int perPage = std::max(1, static_cast<int>((bottom - FTableTop) / FRowHeight) - 1);
  const int rows = static_cast<int>(FRows.size());
  // The empty check makes one page even without rows, so the header, titles and footer still
  // print. With 45 rows a page, 100 rows give pages of 45, 45 and 10.
  for (int first = 0; first < rows || FPages.empty(); first += perPage)
    FPages.push_back(TPage{first, std::min(perPage, rows - first)});
}

double TZEKReportDocument::TextsHeight(const std::vector<TZEKReportText>& texts) const {
  double h = 0;
  for (const TZEKReportText& t : texts) h += LineHeightMm(t.Size);
  return h;
}

std::string TZEKReportDocument::Fill(const std::string& text, int page) const {
  std::string out;
  size_t at = 0;
  // Goes through the text once and never rescans what it inserted, so a parameter value that
  // contains "{PAGE}" prints as it is. PAGE and PAGES are tested before the parameters and win
  // over one of the same name. A declared parameter that was given no value prints as nothing.
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', at)) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    out.append(text, at, open - at);
    const std::string name = UpperCaseAscii(text.substr(open + 1, close - open - 1));
    if (name == "PAGE") out += std::to_string(page + 1);
    else if (name == "PAGES") out += std::to_string(PageCount());
    else if (auto found = FParams.find(name); found != FParams.end()) out += found->second;
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

void TZEKReportDocument::PaintTexts(QPainter& p, const std::vector<TZEKReportText>& texts, double top,
                                    int page) const {
  const double left = FDef.Margin * kUnitsPerMm;
  const double width = (FPageSize.width() - 2 * FDef.Margin) * kUnitsPerMm;
  for (const TZEKReportText& t : texts) {
    const double h = LineHeightMm(t.Size) * kUnitsPerMm;
    p.setFont(ReportFont(t.Size, t.Bold));
    p.drawText(QRectF(left, top, width, h), ToQt(t.Align) | Qt::AlignVCenter, ZEKQString(Fill(t.Text, page)));
    top += h;
  }
}

void TZEKReportDocument::PaintPage(QPainter& p, int page, double dotsPerMm) const {
  if (page < 0 || page >= PageCount()) return;
  p.save();
  // From here on coordinates are tenths of a millimetre on any device; only this factor depends on
  // the resolution.
  p.scale(dotsPerMm / kUnitsPerMm, dotsPerMm / kUnitsPerMm);
  p.setPen(QPen(Qt::black, 2));  // 0.2 mm
  PaintTexts(p, FDef.Header, FDef.Margin * kUnitsPerMm, page);
  // Measured up from the bottom margin, so the footer stands at the same height on a half-filled
  // last page.
  const double footerTop = (FPageSize.height() - FDef.Margin - TextsHeight(FDef.Footer)) * kUnitsPerMm;
  PaintTexts(p, FDef.Footer, footerTop, page);

  const QFont body = ReportFont(FDef.TableSize, false);
  const QFont bold = ReportFont(FDef.TableSize, true);
  const QFontMetricsF metrics(body);
  const double rowH = FRowHeight * kUnitsPerMm;
  const double pad = 1.0 * kUnitsPerMm;
  // Draws one row of boxes with its text inside. Text too long for its cell ends in an ellipsis
  // instead of running into the next column. Titles are centred whatever the column's alignment.
  const auto drawRow = [&](const std::vector<std::string>& cells, double y, bool titles) {
    double x = FDef.Margin * kUnitsPerMm;
    for (size_t c = 0; c < cells.size(); ++c) {
      const double w = FWidths[c] * kUnitsPerMm;
      const QRectF box(x, y, w, rowH);
      p.drawRect(box);
      const QString text = metrics.elidedText(ZEKQString(cells[c]), Qt::ElideRight, w - 2 * pad);
      const Qt::Alignment align = titles ? Qt::AlignHCenter : ToQt(FDef.Columns[c].Align);
      p.drawText(box.adjusted(pad, 0, -pad, 0), align | Qt::AlignVCenter, text);
      x += w;
    }
  };
  double y = FTableTop * kUnitsPerMm;
  p.setFont(bold);
  drawRow(FTitles, y, true);
  y += rowH;
  const TPage& range = FPages[static_cast<size_t>(page)];
  for (int r = range.FirstRow; r < range.FirstRow + range.RowCount; ++r) {
    const bool totals = FHasTotals && r == static_cast<int>(FRows.size()) - 1;
    p.setFont(totals ? bold : body);
    drawRow(FRows[static_cast<size_t>(r)], y, false);
    y += rowH;
  }
  p.restore();
}

QImage TZEKReportDocument::RenderPage(int page, double dotsPerInch) const {
  const double dotsPerMm = dotsPerInch / 25.4;
  // At 96 dots per inch portrait A4 becomes 794 by 1123 pixels.
  QImage image(static_cast<int>(std::lround(FPageSize.width() * dotsPerMm)),
               static_cast<int>(std::lround(FPageSize.height() * dotsPerMm)), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  PaintPage(p, page, dotsPerMm);
  return image;
}

void TZEKReportDocument::ExportPdf(const std::string& path) const {
  const std::string part = path + ".part";
  {
    // The block ends the writer's life before the rename, so the PDF is complete and its file
    // closed when it takes the final name.
    QPdfWriter writer(ZEKQString(part));
    writer.setResolution(300);
    writer.setTitle(ZEKQString(FDef.Title));
    // FPageSize already has the orientation applied, so Portrait is given even for landscape
    // reports; otherwise the page would be turned twice. The margins are zero because PaintPage
    // adds its own.
    writer.setPageLayout(QPageLayout(QPageSize(FPageSize, QPageSize::Millimeter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&writer)) throw EZEKReportError("无法写入PDF文件 " + path);
    for (int page = 0; page < PageCount(); ++page) {
      if (page > 0) writer.newPage();
      PaintPage(p, page, writer.resolution() / 25.4);
    }
    p.end();
  }
  std::error_code ec;
  // The target is replaced only now, so an error raised earlier leaves an existing file at that
  // path as it was.
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    throw EZEKReportError("无法写入PDF文件 " + path);
  }
}

std::string TZEKReportDocument::Print(const std::string& printerName, const std::string& jobTitle) const {
  TZEKPrintJob job(printerName, FPageSize.width(), FPageSize.height(), TZEKPageUnit::Millimetre, jobTitle);
  for (int page = 0; page < PageCount(); ++page) {
    // The job starts on its first page, so a new one is begun only between pages; doing it for
    // page 0 as well would put out a blank sheet.
    if (page > 0) job.NewPage();
    PaintPage(job.Painter(), page, job.DotsPerInch() / 25.4);
  }
  return job.Finish();
}

}  // namespace zek

#pragma once
// The shell's report component: a report definition file (".rep", format below) run over
// client data sets that an alias list names, with parameters set by name; the result is a
// laid-out document that the preview window shows page by page, prints on the shell's
// printers or writes as a PDF file.
//
// Report file format. A UTF-8 XML document:
//
//   <report title="…" page="A4" orientation="landscape|portrait" margin="12">
//     <parameter name="USERPRINTNAME"/>            one per parameter; names are compared
//                                                  without ASCII case
//     <header>                                     drawn at the top of every page
//       <text size="16" bold="true" align="center">演出项目日报表</text>
//       <text>销售日期：{BeginSaleTime} 至 {EndSaleTime}</text>
//     </header>
//     <table alias="CDSREPORT" size="9" total-caption="合计">
//       <column field="PRODUCTNAME" width="60"/>   title: the field's label unless given
//       <column field="MONEY" width="25" align="right" decimals="2" total="sum"/>
//     </table>
//     <footer>                                     drawn at the bottom of every page
//       <text align="right">第 {PAGE} 页 / 共 {PAGES} 页</text>
//     </footer>
//   </report>
//
// Sizes are millimetres (page margin, column widths; the columns are stretched or shrunk
// to the width between the margins), font sizes points, align left|center|right. Texts
// may name a declared parameter or one of PAGE, PAGES and PRINTTIME in braces; a brace
// naming anything else makes the file unreadable. The table lists the alias's rows in the
// data set's current order; a column with total="sum" is summed into a last row titled by
// total-caption. Page sizes: A3, A4, A5, B5, Letter, Legal.
#include <QDateTime>
#include <QPainter>
#include <QSizeF>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

class TZEKClientDataSet;

// A definition that cannot be read or run: a missing or malformed file, an unknown
// parameter, an alias or field that is not there. The text says which.
class EZEKReportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class TZEKReportAlign { Left, Center, Right };

struct TZEKReportText {
  std::string Text;  // may hold {NAME} placeholders
  double Size = 10;  // points
  bool Bold = false;
  TZEKReportAlign Align = TZEKReportAlign::Left;
};

struct TZEKReportColumn {
  std::string Field;
  std::string Title;  // empty: the field's label
  double Width = 20;  // millimetres before fitting
  TZEKReportAlign Align = TZEKReportAlign::Left;
  int Decimals = -1;  // -1: the value's own text
  bool Sum = false;
};

struct TZEKReportDefinition {
  std::string Title;
  std::string PageName = "A4";
  bool Landscape = false;
  double Margin = 12;
  std::vector<std::string> Parameters;
  std::vector<TZEKReportText> Header;
  std::string Alias;
  double TableSize = 9;
  std::string TotalCaption = "合计";
  std::vector<TZEKReportColumn> Columns;
  std::vector<TZEKReportText> Footer;

  // Throws EZEKReportError naming what is wrong.
  static TZEKReportDefinition Parse(std::string_view xml);
  static TZEKReportDefinition Load(const std::string& path);

  // The declared parameter of that name (ignoring ASCII case), empty when there is none.
  std::string FindParameter(std::string_view name) const;
  // Page size in millimetres, orientation applied.
  QSizeF PageSizeMm() const;
};

// Alias names and the data sets they stand for.
class TRpAliasList {
public:
  void Add(std::string alias, TZEKClientDataSet* dataSet);
  // By name, ignoring ASCII case; nullptr when not listed.
  TZEKClientDataSet* Find(std::string_view alias) const;

private:
  std::vector<std::pair<std::string, TZEKClientDataSet*>> FList;
};

// One run of a definition: the texts of every page, fixed when it is made, so the data
// set may change afterwards. Paints any page on any painter.
class TZEKReportDocument {
public:
  TZEKReportDocument(const TZEKReportDefinition& definition, const std::map<std::string, std::string>& parameters,
                     TZEKClientDataSet& data, const QDateTime& printTime);

  int PageCount() const { return static_cast<int>(FPages.size()); }
  QSizeF PageSizeMm() const { return FPageSize; }
  // Rows of the table as printed (the totals row last when there is one).
  const std::vector<std::vector<std::string>>& Rows() const { return FRows; }

  // Paints the page (0-based) on a painter whose device has `dotsPerMm` dots per millimetre
  // from its top left corner; the painter's state is restored afterwards.
  void PaintPage(QPainter& painter, int page, double dotsPerMm) const;
  // The page drawn on a white image at that resolution.
  QImage RenderPage(int page, double dotsPerInch) const;

  // Writes every page into a PDF file (whole, through a temporary file).
  void ExportPdf(const std::string& path) const;
  // One print job on a printer of the shell's list; the spooled file of the PDF printer,
  // empty for a system printer.
  std::string Print(const std::string& printerName, const std::string& jobTitle) const;

private:
  struct TPage {
    int FirstRow = 0;
    int RowCount = 0;
  };
  std::string Fill(const std::string& text, int page) const;
  void PaintTexts(QPainter& p, const std::vector<TZEKReportText>& texts, double top, int page) const;
  double TextsHeight(const std::vector<TZEKReportText>& texts) const;

  TZEKReportDefinition FDef;
  std::map<std::string, std::string> FParams;  // keys upper case
  QSizeF FPageSize;
  std::vector<std::string> FTitles;
  std::vector<double> FWidths;  // fitted, millimetres
  std::vector<std::vector<std::string>> FRows;
  bool FHasTotals = false;
  std::vector<TPage> FPages;
  double FRowHeight = 6;
  double FTableTop = 0;
};

class TVReport {
public:
  TVReport() = default;
  TVReport(const TVReport&) = delete;
  TVReport& operator=(const TVReport&) = delete;

  void SetAliasList(TRpAliasList* aliases) { FAliases = aliases; }
  TRpAliasList* AliasList() const { return FAliases; }
  // Setting a file name loads the definition; Ready() then tells whether it could be read.
  void SetFileName(const std::string& fileName);
  const std::string& FileName() const { return FFileName; }
  bool Ready() const { return FDef != nullptr; }
  // Why the last load failed; empty after a good one.
  const std::string& LoadError() const { return FLoadError; }

  // Throws EZEKReportError when the definition is not ready or declares no such parameter.
  void SetParam(std::string_view name, const std::string& value);
  std::string Param(std::string_view name) const;

  // Lays the report out over the alias's data set (throws EZEKReportError when it cannot).
  std::unique_ptr<TZEKReportDocument> Build() const;
  // Builds it and shows it in the preview window (modal).
  void Execute();

private:
  TRpAliasList* FAliases = nullptr;
  std::string FFileName;
  std::string FLoadError;
  std::unique_ptr<TZEKReportDefinition> FDef;
  std::map<std::string, std::string> FParams;
};

}  // namespace zek

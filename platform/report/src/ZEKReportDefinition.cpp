/*
 * Turns the XML text of a report file into a checked TZEKReportDefinition. Load reads the bytes
 * and hands them to Parse, which walks the root, parameters, header, footer and table in that
 * order and throws EZEKReportError at the first thing it cannot accept. The small Read functions
 * supply the default for an absent attribute and refuse a malformed one, so the code that lays out
 * pages can rely on the ranges checked here.
 */
#include <pugixml.hpp>

#include <QPageSize>

#include <cstdlib>

#include "zek/files/programfolder.h"
#include "zek/foundation/qxText.h"
#include "zek/report/ZEKShowReport.h"

namespace zek {
namespace {

const char* const kBuiltIns[] = {"PAGE", "PAGES", "PRINTTIME"};

// Returns the fallback only when the attribute is absent; one that is present but empty is an
// error. The whole text must be a number, so "12" passes and "12mm" fails because strtod stops at
// the "m". The test is written as !(v >= least) so that NaN, which fails every comparison, is
// refused too.
double ReadNumber(pugi::xml_node node, const char* name, double fallback, double least) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  const std::string text = a.value();
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !(v >= least) || v > 10000)
    throw EZEKReportError("报表文件中 <" + std::string(node.name()) + "> 的 " + name + " 值无效：" + text);
  return v;
}

bool ReadBool(pugi::xml_node node, const char* name) {
  const std::string v = node.attribute(name).value();
  if (v.empty() || v == "false") return false;
  if (v == "true") return true;
  throw EZEKReportError("报表文件中 <" + std::string(node.name()) + "> 的 " + name + " 值无效：" + v);
}

TZEKReportAlign ReadAlign(pugi::xml_node node) {
  const std::string v = node.attribute("align").value();
  if (v.empty() || v == "left") return TZEKReportAlign::Left;
  if (v == "center") return TZEKReportAlign::Center;
  if (v == "right") return TZEKReportAlign::Right;
  throw EZEKReportError("报表文件中 <" + std::string(node.name()) + "> 的 align 值无效：" + v);
}

// Every {NAME} of a text must be a declared parameter or a built-in.
void CheckPlaceholders(const TZEKReportDefinition& def, const std::string& text) {
  // Pairs each opening brace with the next closing one, so "{A{PAGE}" is looked up as "A{PAGE" and
  // refused. A closing brace on its own is plain text. Empty braces are refused as well, since no
  // declared parameter has an empty name.
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos) throw EZEKReportError("报表文件中的文字缺少 }：" + text);
    const std::string name = text.substr(open + 1, close - open - 1);
    bool known = !def.FindParameter(name).empty();
    for (const char* b : kBuiltIns) known = known || SameTextAscii(name, b);
    if (!known) throw EZEKReportError("报表文件引用了未声明的参数：" + name);
  }
}

std::vector<TZEKReportText> ReadTexts(const TZEKReportDefinition& def, pugi::xml_node block) {
  std::vector<TZEKReportText> texts;
  for (pugi::xml_node t : block.children("text")) {
    TZEKReportText text;
    text.Text = t.text().get();
    text.Size = ReadNumber(t, "size", 10, 4);
    text.Bold = ReadBool(t, "bold");
    text.Align = ReadAlign(t);
    CheckPlaceholders(def, text.Text);
    texts.push_back(std::move(text));
  }
  return texts;
}

struct TPageName {
  const char* Name;
  QPageSize::PageSizeId Id;
};
const TPageName kPages[] = {{"A3", QPageSize::A3},     {"A4", QPageSize::A4},         {"A5", QPageSize::A5},
                            {"B5", QPageSize::B5},     {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

}  // namespace

TZEKReportDefinition TZEKReportDefinition::Parse(std::string_view xml) {
  pugi::xml_document doc;
  // The encoding is fixed to UTF-8, so pugixml does not guess it from the bytes or follow the XML
  // declaration.
  const pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result)
    throw EZEKReportError(std::string("报表文件不是有效的XML：") + result.description() + "（位置 " +
                          std::to_string(result.offset) + "）");
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "report") throw EZEKReportError("报表文件的根元素应为 <report>");

  TZEKReportDefinition def;
  def.Title = root.attribute("title").value();
  if (pugi::xml_attribute page = root.attribute("page")) {
    def.PageName.clear();
    for (const TPageName& p : kPages)
      if (SameTextAscii(page.value(), p.Name)) def.PageName = p.Name;
    if (def.PageName.empty()) throw EZEKReportError(std::string("报表文件的纸张无效：") + page.value());
  }
  const std::string orientation = root.attribute("orientation").value();
  if (!orientation.empty() && orientation != "portrait" && orientation != "landscape")
    throw EZEKReportError("报表文件的 orientation 值无效：" + orientation);
  def.Landscape = orientation == "landscape";
  def.Margin = ReadNumber(root, "margin", 12, 0);

  // Parameters must be complete before the header and footer are read, because their placeholders
  // are checked against this list. Empty names are refused here since FindParameter uses an empty
  // result to mean "not found".
  for (pugi::xml_node p : root.children("parameter")) {
    const std::string name = p.attribute("name").value();
    if (name.empty()) throw EZEKReportError("报表文件中有未命名的参数");
    if (!def.FindParameter(name).empty()) throw EZEKReportError("报表文件重复声明参数：" + name);
    def.Parameters.push_back(name);
  }
  if (pugi::xml_node header = root.child("header")) def.Header = ReadTexts(def, header);
  if (pugi::xml_node footer = root.child("footer")) def.Footer = ReadTexts(def, footer);

  const pugi::xml_node table = root.child("table");
  if (!table) throw EZEKReportError("报表文件缺少 <table>");
  def.Alias = table.attribute("alias").value();
  if (def.Alias.empty()) throw EZEKReportError("报表文件的 <table> 缺少 alias");
  def.TableSize = ReadNumber(table, "size", 9, 4);
  if (pugi::xml_attribute caption = table.attribute("total-caption")) def.TotalCaption = caption.value();
  for (pugi::xml_node c : table.children("column")) {
    TZEKReportColumn column;
    column.Field = c.attribute("field").value();
    if (column.Field.empty()) throw EZEKReportError("报表文件中的列缺少 field");
    column.Title = c.attribute("title").value();
    column.Width = ReadNumber(c, "width", 20, 1);
    column.Align = ReadAlign(c);
    // The lower limit is -1 and not 0 so that the default, which keeps the value's own text, can
    // also be written out in the file.
    column.Decimals = static_cast<int>(ReadNumber(c, "decimals", -1, -1));
    if (column.Decimals > 6) throw EZEKReportError("报表文件中的列 decimals 过大：" + column.Field);
    const std::string total = c.attribute("total").value();
    if (!total.empty() && total != "sum") throw EZEKReportError("报表文件中的列 total 值无效：" + total);
    column.Sum = total == "sum";
    def.Columns.push_back(std::move(column));
  }
  if (def.Columns.empty()) throw EZEKReportError("报表文件的 <table> 没有列");
  // Compared with the shorter side, so the rule holds in both orientations. On A4 the shorter side
  // is 210 mm: a margin of 105 is refused, while 104 leaves a strip of 2 mm. This keeps the width
  // shared out among the columns above zero.
  if (def.Margin * 2 >= std::min(def.PageSizeMm().width(), def.PageSizeMm().height()))
    throw EZEKReportError("报表文件的页边距过大");
  return def;
}

TZEKReportDefinition TZEKReportDefinition::Load(const std::string& path) {
  std::optional<std::string> bytes;
  try {
    bytes = ReadFileWhole(path);
  } catch (const EZEKFileError& e) {
    // Rethrown as the report's own error type, so callers of Load handle one exception for read
    // failures and bad definitions; a missing file arrives as an empty optional instead.
    throw EZEKReportError(e.what());
  }
  if (!bytes) throw EZEKReportError("找不到报表文件 " + path);
  return Parse(*bytes);
}

// Returns the name as it was declared, which may differ in case from the one asked for.
std::string TZEKReportDefinition::FindParameter(std::string_view name) const {
  for (const std::string& p : Parameters)
    if (SameTextAscii(p, name)) return p;
  return {};
}

QSizeF TZEKReportDefinition::PageSizeMm() const {
  // A4 remains when PageName matches no table entry, which can happen only if the field was set by
  // other means than Parse.
  QPageSize::PageSizeId id = QPageSize::A4;
  for (const TPageName& p : kPages)
    if (PageName == p.Name) id = p.Id;
  const QSizeF size = QPageSize::size(id, QPageSize::Millimeter);
  return Landscape ? size.transposed() : size;
}

}  // namespace zek

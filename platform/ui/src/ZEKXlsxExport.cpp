#include "zek/ui/ZEKXlsxExport.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <stdexcept>

#include "zek/data/ZEKValue.h"

namespace zek {

namespace {

void Check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

std::string CellText(TZEKField field) {
  if (field.IsNull()) return {};
  if (field.DataType() == TZEKFieldType::DateTime)
  {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    ZEKDecodeDateTime(field.AsDateTime(), y, mo, d, h, mi, sec, ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
    return text;
  }
  return field.AsString();
}

}  // namespace

void ZEKExportXlsx(TZEKClientDataSet& dataSet, const std::vector<std::string>& fields, const std::string& title,
                   const std::string& fileName) {
  lxw_workbook* book = workbook_new(fileName.c_str());
  if (!book) throw std::runtime_error("无法创建文件 " + fileName);
  struct TClose {
    lxw_workbook* book;
    bool closed = false;
    ~TClose() {
      if (!closed) workbook_close(book);
    }
  } closer{book};
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  if (!sheet) throw std::runtime_error("无法创建工作表");
  lxw_row_t row = 0;
  if (!title.empty()) Check(worksheet_write_string(sheet, row++, 0, title.c_str(), nullptr), "写入标题");
  for (std::size_t c = 0; c < fields.size(); ++c)
    Check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                 dataSet.FieldByName(fields[c]).DisplayLabel().c_str(), nullptr),
          "写入标题行");
  ++row;
  // Every row the list shows, not only the current one.
  const TZEKBookmark here = dataSet.GetBookmark();
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next(), ++row)
    for (std::size_t c = 0; c < fields.size(); ++c)
      Check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                   CellText(dataSet.FieldByName(fields[c])).c_str(), nullptr),
            "写入数据");
  if (here && dataSet.BookmarkValid(here)) dataSet.GotoBookmark(here);
  closer.closed = true;
  Check(workbook_close(book), "保存文件");
}

}  // namespace zek

/*
 * Writes the rows a data set shows to an xlsx file through libxlsxwriter: an optional title row, a
 * row of field labels, then one row per record. Cell values are turned into text first, so numbers
 * and dates arrive as strings too. A writer error becomes an exception with a Chinese message that
 * names the failed step.
 */
#include "zek/ui/ZEKXlsxExport.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "zek/data/ZEKValue.h"

namespace zek {

namespace {

// The clerk's words for the writer's errors (its own texts are English).
std::string ErrorText(lxw_error error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "内存不足";
    case LXW_ERROR_CREATING_XLSX_FILE: return "无法创建文件，请确认文件夹存在并且可以写入";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE: return "无法使用临时文件";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return "无法写入文件，磁盘可能已满";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "单元格文字过长";
    default: break;
  }
  return "错误代码 " + std::to_string(static_cast<int>(error));
}

void Check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + "失败：" + ErrorText(error));
}

// A null gives an empty text. A date-time is cut to the minute, so 2024-03-05 09:07:30 becomes
// "2024-03-05 09:07".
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
  // Closes the book when an exception leaves the function early, since workbook_close is also what
  // frees it.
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
  // With a title the labels go to row 1 and data starts at row 2; without one, at rows 0 and 1.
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
  // Set before the call: workbook_close frees the book even when it fails, and the destructor must
  // not close it again.
  closer.closed = true;
  Check(workbook_close(book), "保存文件");
}

}  // namespace zek

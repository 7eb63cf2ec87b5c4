/*
 * Turns the first sheet of a workbook into a map of text that a test can compare with what it
 * exported. One pass collects the shared strings in file order, and a second pass walks the
 * sheet's cells and looks shared ones up in that list, so the strings have to be read first.
 */
#pragma once
// For tests: the cells of an .xlsx file written by an export, read back with unzip.
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <string>
#include <vector>

namespace zek::testing {

// The cells of the first sheet of an .xlsx file, by row and column (both from 0).
inline std::map<int, std::map<int, std::string>> ZEKReadXlsxSheet(const QString& file) {
  // A member the archive lacks gives empty output, so its parse loop ends at once with nothing
  // collected.
  auto unzip = [&](const char* member) {
    QProcess p;
    p.start("unzip", {"-p", file, member});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
  };
  std::vector<std::string> shared;
  QXmlStreamReader strings(unzip("xl/sharedStrings.xml"));
  std::string current;
  bool inItem = false;
  while (!strings.atEnd()) {
    strings.readNext();
    if (strings.isStartElement() && strings.name() == QStringLiteral("si")) {
      inItem = true;
      current.clear();
    } else if (strings.isStartElement() && strings.name() == QStringLiteral("t") && inItem) {
      // An item may hold several text runs; they are joined, because cells refer to items by
      // index, not to runs.
      current += strings.readElementText().toStdString();
    } else if (strings.isEndElement() && strings.name() == QStringLiteral("si")) {
      shared.push_back(current);
      inItem = false;
    }
  }
  std::map<int, std::map<int, std::string>> cells;
  QXmlStreamReader sheet(unzip("xl/worksheets/sheet1.xml"));
  while (!sheet.atEnd()) {
    sheet.readNext();
    if (!sheet.isStartElement() || sheet.name() != QStringLiteral("c")) continue;
    const QString ref = sheet.attributes().value("r").toString();
    const bool isShared = sheet.attributes().value("t") == QStringLiteral("s");
    // Letters count in base 26 with A as 1: "AB7" gives 1 * 26 + 2 = 28, stored as column 27, and
    // row 6.
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter()) col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    const int row = ref.mid(i).toInt() - 1;
    while (!(sheet.isEndElement() && sheet.name() == QStringLiteral("c")) && !sheet.atEnd()) {
      sheet.readNext();
      // A cell without a value element gets no entry in the map.
      if (sheet.isStartElement() && sheet.name() == QStringLiteral("v")) {
        const QString v = sheet.readElementText();
        cells[row][col - 1] = isShared ? shared.at(static_cast<std::size_t>(v.toInt())) : v.toStdString();
      }
    }
  }
  return cells;
}

}  // namespace zek::testing

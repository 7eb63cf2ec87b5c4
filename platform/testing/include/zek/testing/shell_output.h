#pragma once
// For tests: what a command-line tool prints (the poppler and zbar tools that read back the
// PDF files the printer wrote), and those files. Needs zeksupport.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zek/support/printer.h"

namespace zek::testing {

// The command's standard output and error together.
inline std::string ZEKShellOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// What zbarimg reads on the first page of a PDF, drawn at 200 dpi to `png` + ".png".
inline std::string ZEKPdfPageCodes(const std::string& pdf, const std::string& png) {
  ZEKShellOutput("pdftoppm -r 200 -png -singlefile '" + pdf + "' '" + png + "'");
  return ZEKShellOutput("zbarimg -q '" + png + ".png'");
}

// The text of a PDF, laid out as on its pages.
inline std::string ZEKPdfText(const std::string& pdf) { return ZEKShellOutput("pdftotext -layout '" + pdf + "' -"); }

// The PDF files the PDF printer has written into the program folder's spool/.
inline std::vector<std::string> ZEKSpooledPdfs() {
  std::vector<std::string> files;
  if (std::filesystem::is_directory(ZEKSpoolFolder()))
    for (const auto& entry : std::filesystem::directory_iterator(ZEKSpoolFolder()))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  return files;
}

}  // namespace zek::testing

/*
 * Lists, finds and loads pictures from one folder. A lookup checks the name, matches it to a real
 * entry, and then resolves links to make sure the file lies directly in that folder; loading goes
 * through the same lookup.
 */
#include "zek/support/pictures.h"

#include <algorithm>
#include <filesystem>

#include <QString>

#include "zek/files/programfolder.h"

namespace zek {

std::string ZEKImagesFolder() { return ProgramFolder() + "/" + kZEKImagesFolder; }

bool IsValidZEKPictureName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and be taken
    // for control characters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::vector<std::string> GetZEKGlyphNames() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(ZEKImagesFolder(), ec);
  if (ec) return names;
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.' || !IsValidZEKPictureName(name)) continue;
    std::error_code typeError;
    // An entry whose type cannot be read is skipped instead of ending the listing.
    if (!entry.is_regular_file(typeError)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> FindZEKPicture(std::string_view name) {
  namespace fs = std::filesystem;
  if (!IsValidZEKPictureName(name)) return std::nullopt;
  std::string folder = ZEKImagesFolder();
  std::optional<std::string> real = FindNameIgnoringCase(folder, name);
  if (!real) return std::nullopt;
  std::error_code ec;
  fs::path canonicalFolder = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  fs::path file = fs::canonical(fs::path(folder) / *real, ec);
  // Both paths are free of links here, so comparing the parent also refuses a link into a
  // sub-folder of images/.
  if (ec || file.parent_path() != canonicalFolder || !fs::is_regular_file(file, ec)) return std::nullopt;
  return (fs::path(folder) / *real).string();
}

QImage LoadZEKPicture(std::string_view name) {
  std::optional<std::string> path = FindZEKPicture(name);
  if (!path) return {};
  return QImage(QString::fromStdString(*path));
}

}  // namespace zek

#pragma once
// Pictures (glyphs) in images/ of the program folder: ticket-face backgrounds and section
// pictures. Picture names come from the server; a name is a plain file name of that
// folder and never reaches outside it.
#include <QImage>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

inline constexpr const char* kZEKImagesFolder = "images";

// ProgramFolder() + "/images".
std::string ZEKImagesFolder();

// A plain file name: not empty, not "." or "..", no '/', '\\' or control characters.
bool IsValidZEKPictureName(std::string_view name);

// The names of the files in images/, sorted by their bytes; hidden files (starting with
// '.') and sub-folders are left out. Empty when there is no such folder.
std::vector<std::string> GetZEKGlyphNames();

// The path of the named picture; the name is matched exactly, else ignoring ASCII case
// (the pictures came from a Windows workstation). nullopt for an invalid name, a missing
// file, or a link that leads outside images/.
std::optional<std::string> FindZEKPicture(std::string_view name);

// The named picture, or a null image when FindZEKPicture finds nothing or the file is
// not a picture that can be read.
QImage LoadZEKPicture(std::string_view name);

}  // namespace zek

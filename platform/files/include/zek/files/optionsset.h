#pragma once
// OptionsSet.xml: one XML file in the program folder shared by several windows; each
// window keeps its options in one element below the root and on saving replaces only that
// element. Everything else in the file passes through as it was read.
#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace zek {

// The file exists but is not a readable XML document, or cannot be written.
class EZEKOptionsSetError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TZEKOptionsSet {
public:
  static constexpr const char* kFileName = "OptionsSet.xml";
  static constexpr const char* kRootName = "OptionsSet";

  // Loads ProgramPath("OptionsSet.xml").
  TZEKOptionsSet();
  // Loads the file at `path`. A missing or empty file gives an empty document; a root
  // element without a name is named "OptionsSet" (created when there is none).
  explicit TZEKOptionsSet(std::string path);

  const std::string& FileName() const { return path_; }
  // Whether the file was there when loaded.
  bool FileExisted() const { return existed_; }

  pugi::xml_node Root() const { return doc_.document_element(); }

  // The element of that name that is a direct child of the root; when there is none, the
  // first element of that name anywhere below the root; a null node when there is none.
  // The element comes without layout whitespace: its children are its elements.
  pugi::xml_node FindElement(std::string_view name) const;

  // The caller's element emptied (children and attributes removed) ready to be filled
  // anew, or a new element of that name added as the last child of the root.
  pugi::xml_node ReplaceElement(std::string_view name);

  // Writes the whole document back, atomically. A file that was read is written without
  // reformatting, in the code page it was read in (UTF-8, or code page 936 when its bytes
  // were not UTF-8): the other windows' elements keep their names, attributes, values,
  // comments, the whitespace between elements and the line ends; only attribute quoting,
  // entity spelling and empty-element forms come out in the reader's normal form.
  void Save() const;

private:
  std::string path_;
  pugi::xml_document doc_;
  bool existed_ = false;
  bool bom_ = false;
  bool cp936_ = false;
  bool raw_ = false;  // read from disk: write back without reformatting
  std::string eol_ = "\n";
  bool finalEol_ = false;
};

}  // namespace zek

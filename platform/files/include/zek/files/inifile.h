#pragma once
// INI files with the semantics of the Windows profile functions the configuration files
// were made with (ZEKCLIENT.INI, CONFIGURE.CONF, PIC.CFG).
//
// - Sections and keys are matched ignoring ASCII case; the first section of a name wins.
// - A key line is "key=value": the key is trimmed, the value is trimmed of blanks and loses
//   one pair of matching surrounding quotes ('...' or "..."). No escapes.
// - Lines starting with ';' are comments; lines that are neither a section header nor a
//   key line are kept and otherwise ignored.
// - A missing file, section or key gives the default.
// - Writing changes only the lines it has to: every other byte (comments, blank lines,
//   other sections, CRLF or LF line ends) stays as it was. A new key goes after the last
//   line of its section, a new section at the end of the file. Files are written whole
//   and atomically.
// - Code page: a file that starts with a UTF-8 byte-order mark or whose bytes are valid
//   UTF-8 is UTF-8; any other file is code page 936, as the files the Windows workstation
//   wrote. A file is written back in the code page it was read in (with its mark, if it
//   had one); a new file is UTF-8 without mark, with CRLF line ends.
// - The file is read anew by every call, so changes by other windows are seen at once.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zek {

// Bad section, key or value (a line break, a '=' in a key, ...), a value that the file's
// code page cannot hold, or a file that cannot be read or written.
class EZEKIniError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TZEKIniFile {
public:
  explicit TZEKIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // The value as a 32-bit integer (decimal, or hexadecimal with "$" or "0x"); the default
  // when the key is missing or its value is not such a number.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // ReadInteger(section, key, default ? 1 : 0) != 0, as the platform's INI class reads it.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The section names in file order, each once, spelled as in the file.
  std::vector<std::string> ReadSections() const;
  // The keys of the section in file order, each once, spelled as in the file.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // (key, value) of each key of the section, values read as ReadString reads them.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

  // Removes every section of that name with all its lines. No file, no change.
  void EraseSection(std::string_view section);
  // Removes the key's lines from the section. No file, no change.
  void DeleteKey(std::string_view section, std::string_view key);

private:
  std::string path_;
};

}  // namespace zek

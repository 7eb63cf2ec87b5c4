/*
 * Reads and changes INI files line by line, so that an edit rewrites the lines it concerns and
 * leaves the text of the others alone. Each public call loads the file anew into a Document, which
 * keeps a line's raw bytes beside its parsed meaning. Reads look names up in the parsed form.
 * Writes check their arguments, then hold one lock over load, change and atomic save. Of several
 * sections with one name the first is read and written, while erasing takes them all.
 */
#include "zek/files/inifile.h"

#include "zek/foundation/qxText.h"

#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>

#include "zek/foundation/cp936.h"
#include "zek/foundation/cp936text.h"
#include "zek/files/programfolder.h"

namespace zek {
namespace {

// Load strips the mark so that a header on the first line is still recognised, and Save puts it
// back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

enum class Encoding { Utf8, Cp936 };
// Other covers comments, blank lines and lines that fit neither form: kept in the file, found by
// no lookup.
enum class Kind { Other, Section, Key };

// Save writes only raw and eol. The remaining fields serve lookups and hold decoded text, while
// raw stays in the file's encoding, so changing value alone would not reach the disk.
struct Line {
  std::string raw;   // bytes as in the file, without the line end
  std::string eol;   // "\r\n", "\n" or "" (last line without a line end)
  Kind kind = Kind::Other;
  std::string name;  // section or key name, trimmed, spelled as in the file
  std::string value; // key value, trimmed and unquoted
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }


bool SameName(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

// The early returns rely on kind still being Other, so the line passed in must be a fresh one.
void Classify(Line& line, std::string_view text) {
  const std::string t = ZEKTrimWhitespace(text);
  // A semicolon starts a comment only at the front of a line; after a value it is part of the
  // value.
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    // Text after the closing bracket is ignored: "[A] x" is section A. A header that is never
    // closed stays Other and so does not end the section above it.
    size_t close = t.find(']');
    if (close == std::string::npos) return;
    line.kind = Kind::Section;
    line.name = ZEKTrimWhitespace(std::string_view(t).substr(1, close - 1));
    return;
  }
  // The first equals sign splits the line, so "a=b=c" is key a with the value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string::npos) return;
  std::string key = ZEKTrimWhitespace(std::string_view(t).substr(0, eq));
  if (key.empty()) return;
  std::string value = ZEKTrimWhitespace(std::string_view(t).substr(eq + 1));
  // Quotes come off after trimming, which lets a value keep blanks at its ends. The size test
  // stops a lone quote from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  line.kind = Kind::Key;
  line.name = std::move(key);
  line.value = std::move(value);
}

// One INI file in memory: its lines as they are on disk plus what each line means.
class Document {
public:
  // Splits lines by hand and stores each line end, so a file with mixed ends survives a save. A
  // missing file gives an empty document, not an error.
  static Document Load(const std::string& path) {
    Document doc;
    std::optional<std::string> content;
    try {
      content = ReadFileWhole(path);
    } catch (const EZEKFileError& e) {
      throw EZEKIniError(e.what());
    }
    if (!content) return doc;
    doc.exists_ = true;
    std::string_view body(*content);
    if (body.substr(0, kBom.size()) == kBom) {
      doc.bom_ = true;
      body.remove_prefix(kBom.size());
    } else if (!IsValidUtf8(body)) {
      // Pure ASCII is valid UTF-8, so a file without a mark that holds only ASCII counts as UTF-8,
      // and Chinese text added to it later is written as UTF-8.
      doc.encoding_ = Encoding::Cp936;
    }
    size_t pos = 0;
    while (pos < body.size()) {
      size_t nl = body.find('\n', pos);
      Line line;
      if (nl == std::string_view::npos) {
        line.raw = std::string(body.substr(pos));
        pos = body.size();
      } else {
        size_t end = nl;
        // The test on end keeps an empty line from looking at the byte before its own start, which
        // at offset 0 does not exist.
        if (end > pos && body[end - 1] == '\r') {
          --end;
          line.eol = "\r\n";
        } else {
          line.eol = "\n";
        }
        line.raw = std::string(body.substr(pos, end - pos));
        pos = nl + 1;
      }
      // The first line end in the file decides the one given to added lines.
      if (doc.eol_.empty() && !line.eol.empty()) doc.eol_ = line.eol;
      doc.Decode(line);
      doc.lines_.push_back(std::move(line));
    }
    return doc;
  }

  bool Exists() const { return exists_; }

  // Index of the header of the first section of that name, or npos.
  size_t FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, section)) return i;
    return std::string::npos;
  }

  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const {
    // Starts below the header, which is itself a Section line and would stop the scan at once.
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
  }

  // Looks in the first section of that name only. The pointer leads into lines_, so it is valid
  // only until the lines change or the document goes.
  const Line* FindKey(std::string_view section, std::string_view key) const {
    size_t header = FindSection(section);
    if (header == std::string::npos) return nullptr;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, key)) return &lines_[i];
    return nullptr;
  }

  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_)
      if (line.kind == Kind::Section && !Contains(names, line.name)) names.push_back(line.name);
    return names;
  }

  // In file order, with only the first line of a repeated key, to agree with FindKey. The document
  // must outlive the pointers.
  std::vector<const Line*> Keys(std::string_view section) const {
    std::vector<const Line*> keys;
    size_t header = FindSection(section);
    if (header == std::string::npos) return keys;
    std::vector<std::string> seen;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
      if (lines_[i].kind != Kind::Key || Contains(seen, lines_[i].name)) continue;
      seen.push_back(lines_[i].name);
      keys.push_back(&lines_[i]);
    }
    return keys;
  }

  // Appends a new section, rewrites the key's first line, or adds a line to the section. The
  // arguments go into the text as they are, so they must have been checked before.
  void Set(std::string_view section, std::string_view key, std::string_view value) {
    size_t header = FindSection(section);
    if (header == std::string::npos) {
      // A blank line before the new section, as the profile functions separate sections.
      if (!lines_.empty()) {
        Terminate(lines_.size() - 1);
        if (!ZEKTrimWhitespace(lines_.back().raw).empty()) Insert(lines_.size(), "");
      }
      Insert(lines_.size(), "[" + std::string(section) + "]");
      Insert(lines_.size(), std::string(key) + "=" + std::string(value));
      return;
    }
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
      Line& line = lines_[i];
      if (line.kind == Kind::Key && SameName(line.name, key)) {
        // Keep the line's indentation and the key as it is spelled in the file.
        std::string text = Text(line);
        size_t indent = 0;
        while (indent < text.size() && IsBlank(text[indent])) ++indent;
        // Blanks around the old equals sign and quotes around the old value are dropped: an
        // indented "K = 'a'" set to b becomes "K=b" with the same indentation.
        Replace(i, text.substr(0, indent) + line.name + "=" + std::string(value));
        return;
      }
    }
    // After the section's last non-blank line, so the blank line before the next section stays.
    size_t at = end;
    while (at > header + 1 && ZEKTrimWhitespace(lines_[at - 1].raw).empty()) --at;
    // The index stops at header + 1, so in a section that is empty or all blank the key lands
    // right below the header.
    Insert(at, std::string(key) + "=" + std::string(value));
  }

  // Removes each section of that name, since otherwise a later duplicate would take the erased
  // one's place. The search starts over every time because erasing shifts the indexes.
  bool EraseSection(std::string_view section) {
    bool changed = false;
    for (size_t header = FindSection(section); header != std::string::npos; header = FindSection(section)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                   lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
      changed = true;
    }
    return changed;
  }

  // Removes repeats of the key within the first section too, or the next one would become the
  // value that is read.
  bool DeleteKey(std::string_view section, std::string_view key) {
    size_t header = FindSection(section);
    if (header == std::string::npos) return false;
    bool changed = false;
    // Runs backwards so that erasing shifts only lines already visited. The test also decrements:
    // with the header at 0 and the end at 3 it visits 2, then 1.
    for (size_t i = SectionEnd(header); i-- > header + 1;) {
      if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
    return changed;
  }

  void Save(const std::string& path) const {
    std::string out;
    if (bom_) out += kBom;
    for (const Line& line : lines_) {
      out += line.raw;
      out += line.eol;
    }
    try {
      WriteFileAtomic(path, out);
    } catch (const EZEKFileError& e) {
      throw EZEKIniError(e.what());
    }
  }

private:
  static bool Contains(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
      if (SameName(n, name)) return true;
    return false;
  }

  // Called for key lines only, whose bytes have already been converted once without error.
  std::string Text(const Line& line) const {
    if (encoding_ == Encoding::Utf8) return line.raw;
    return Cp936ToUtf8(line.raw);
  }

  // Classify needs decoded text, because the second byte of a code page 936 character can equal an
  // ASCII sign such as '['.
  void Decode(Line& line) const {
    if (encoding_ == Encoding::Utf8) {
      Classify(line, line.raw);
      return;
    }
    // A line that is not code page 936 either is kept as it is and means nothing.
    try {
      Classify(line, Cp936ToUtf8(line.raw));
    } catch (const ECp936Error&) {
    }
  }

  // Throws while the change is still only in memory, so a character that does not fit leaves the
  // file as it was.
  std::string Encode(const std::string& text) const {
    if (encoding_ == Encoding::Utf8) return text;
    try {
      return Utf8ToCp936(text);
    } catch (const ECp936Error&) {
      throw EZEKIniError("文本含有代码页936无法表示的字符，不能写入配置文件：" + text);
    }
  }

  // CRLF is for a new file and for one that has no line end at all.
  std::string DefaultEol() const { return eol_.empty() ? "\r\n" : eol_; }

  void Terminate(size_t i) {
    if (lines_[i].eol.empty()) lines_[i].eol = DefaultEol();
  }

  // Keeps the old line end, even an empty one on the last line.
  void Replace(size_t i, const std::string& text) {
    Line line;
    line.raw = Encode(text);
    line.eol = lines_[i].eol;
    Classify(line, text);
    lines_[i] = std::move(line);
  }

  // Puts a line before index `at`; the line count appends. The line above must have an end first,
  // or both would merge on disk.
  void Insert(size_t at, const std::string& text) {
    if (at > 0) Terminate(at - 1);
    Line line;
    line.raw = Encode(text);
    line.eol = DefaultEol();
    Classify(line, text);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }

  bool exists_ = false;
  bool bom_ = false;
  Encoding encoding_ = Encoding::Utf8;
  std::string eol_;
  std::vector<Line> lines_;
};

// NUL is searched for separately because a view made from a string literal ends before its NUL.
bool HasForbidden(std::string_view s, std::string_view forbidden) {
  return s.find_first_of(forbidden) != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

// Lets through only names that Classify reads back unchanged: outer blanks would be trimmed, and a
// closing bracket would cut the name short.
void CheckSection(std::string_view section) {
  if (ZEKTrimWhitespace(section).empty() || ZEKTrimWhitespace(section) != section || HasForbidden(section, "\r\n[]"))
    throw EZEKIniError("配置文件的节名无效：" + std::string(section));
}

// A leading '[' or ';' would turn the line into a header or a comment, and an equals sign would
// move the split. The emptiness test comes first because front() needs a character.
void CheckKey(std::string_view key) {
  if (ZEKTrimWhitespace(key).empty() || ZEKTrimWhitespace(key) != key || HasForbidden(key, "\r\n=") || key.front() == '[' ||
      key.front() == ';')
    throw EZEKIniError("配置文件的键名无效：" + std::string(key));
}

// An empty value is allowed; it reads back as an empty string, not as the default.
void CheckValue(std::string_view value) {
  if (HasForbidden(value, "\r\n")) throw EZEKIniError("配置文件的值不能含有换行符");
}

// Read-modify-write of one file must not interleave with another in this process.
std::mutex& WriteLock() {
  // One lock serves all files. Reads do without it, because a save replaces the file by a rename
  // and they get the old or the new content whole.
  static std::mutex lock;
  return lock;
}

// The whole text must be used up, so "12abc" and "1.5" give nullopt. The magnitude is read as 64
// bits without a sign, and the int range is checked afterwards.
std::optional<int> ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // A sign or prefix with nothing behind it, such as "-" or "$", is not a number.
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // An unsigned target accepts no sign, so a second one as in "+-5" fails here, as do digits too
  // many for 64 bits.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal gives the 32-bit pattern, as "$FFFFFFFF" is -1.
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Wraps within 32 bits: "-$1" gives 0xFFFFFFFF, which is -1.
    if (negative) bits = 0u - bits;
    return static_cast<int>(static_cast<std::int32_t>(bits));
  }
  if (negative) {
    // The limit is one higher than for positive numbers, as -2147483648 fits an int. Negating in
    // 64 bits keeps that case from overflowing.
    if (magnitude > 2147483648ull) return std::nullopt;
    return static_cast<int>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > 2147483647ull) return std::nullopt;
  return static_cast<int>(magnitude);
}

}  // namespace

TZEKIniFile::TZEKIniFile(std::string path) : path_(std::move(path)) {}

std::string TZEKIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  Document doc = Document::Load(path_);
  if (const Line* line = doc.FindKey(section, key)) return line->value;
  return std::string(defaultValue);
}

// The default also replaces a value that is no number or does not fit an int.
int TZEKIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  Document doc = Document::Load(path_);
  const Line* line = doc.FindKey(section, key);
  if (!line) return defaultValue;
  return ParseInteger(line->value).value_or(defaultValue);
}

bool TZEKIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// The load must happen under the lock: a copy read earlier would undo what another thread wrote in
// between.
void TZEKIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckSection(section);
  CheckKey(key);
  CheckValue(value);
  std::lock_guard<std::mutex> guard(WriteLock());
  Document doc = Document::Load(path_);
  doc.Set(section, key, value);
  doc.Save(path_);
}

// Leaves the locking to WriteString; the mutex is not recursive, so taking it here as well would
// deadlock.
void TZEKIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TZEKIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TZEKIniFile::SectionExists(std::string_view section) const {
  return Document::Load(path_).FindSection(section) != std::string::npos;
}

bool TZEKIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Document::Load(path_).FindKey(section, key) != nullptr;
}

std::vector<std::string> TZEKIniFile::ReadSections() const { return Document::Load(path_).SectionNames(); }

std::vector<std::string> TZEKIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  // Kept in a variable because the pointers from Keys lead into it.
  Document doc = Document::Load(path_);
  for (const Line* line : doc.Keys(section)) keys.push_back(line->name);
  return keys;
}

std::vector<std::pair<std::string, std::string>> TZEKIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  Document doc = Document::Load(path_);
  for (const Line* line : doc.Keys(section)) values.emplace_back(line->name, line->value);
  return values;
}

// Saves only after a real removal, so a missing file is not created and an unchanged one is not
// rewritten.
void TZEKIniFile::EraseSection(std::string_view section) {
  std::lock_guard<std::mutex> guard(WriteLock());
  Document doc = Document::Load(path_);
  if (doc.EraseSection(section)) doc.Save(path_);
}

void TZEKIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard<std::mutex> guard(WriteLock());
  Document doc = Document::Load(path_);
  if (doc.DeleteKey(section, key)) doc.Save(path_);
}

}  // namespace zek

#include "zek/files/optionsset.h"

#include <sstream>

#include "zek/foundation/cp936.h"
#include "zek/foundation/cp936text.h"
#include "zek/files/programfolder.h"

namespace zek {
namespace {

// Keep line ends as they are (no parse_eol) so a CRLF file is written back unchanged.
constexpr unsigned kParseOptions = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlankText(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The layout whitespace is kept while reading so that the file is written back as it
// was; the caller's own element is handed out without it, so that its first child is its
// first element, as the windows expect.
void DropLayout(pugi::xml_node element) {
  for (pugi::xml_node child = element.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata && IsBlankText(child.value())) {
      element.remove_child(child);
    } else if (child.type() == pugi::node_element) {
      DropLayout(child);
    }
    child = next;
  }
}

}  // namespace

TZEKOptionsSet::TZEKOptionsSet() : TZEKOptionsSet(ProgramPath(kFileName)) {}

TZEKOptionsSet::TZEKOptionsSet(std::string path) : path_(std::move(path)) {
  std::optional<std::string> content;
  try {
    content = ReadFileWhole(path_);
  } catch (const EZEKFileError& e) {
    throw EZEKOptionsSetError(e.what());
  }
  if (content) {
    existed_ = true;
    std::string body = std::move(*content);
    if (std::string_view(body).substr(0, kBom.size()) == kBom) {
      bom_ = true;
      body.erase(0, kBom.size());
    } else if (!IsValidUtf8(body)) {
      // Written by the Windows workstation in its code page.
      try {
        body = Cp936ToUtf8(body);
      } catch (const ECp936Error&) {
        throw EZEKOptionsSetError("无法读取 " + path_ + "：文件既不是UTF-8也不是代码页936文本");
      }
      cp936_ = true;
    }
    if (!IsBlankText(body)) {
      pugi::xml_parse_result result =
          doc_.load_buffer(body.data(), body.size(), kParseOptions, pugi::encoding_utf8);
      if (!result)
        throw EZEKOptionsSetError("无法读取 " + path_ + "：" + result.description() + "（位置 " +
                                  std::to_string(result.offset) + "）");
      raw_ = true;
      size_t nl = body.find('\n');
      if (nl != std::string::npos && nl > 0 && body[nl - 1] == '\r') eol_ = "\r\n";
      finalEol_ = body.back() == '\n';
    }
  }
  if (!doc_.document_element()) {
    if (!doc_.first_child()) {
      pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
      decl.append_attribute("version") = "1.0";
      decl.append_attribute("encoding") = cp936_ ? "GBK" : "UTF-8";
    }
    doc_.append_child(kRootName);
  } else if (std::string_view(doc_.document_element().name()).empty()) {
    doc_.document_element().set_name(kRootName);
  }
}

pugi::xml_node TZEKOptionsSet::FindElement(std::string_view name) const {
  pugi::xml_node root = Root();
  pugi::xml_node found;
  for (pugi::xml_node child : root.children()) {
    if (child.type() == pugi::node_element && name == child.name()) {
      found = child;
      break;
    }
  }
  if (!found)
    found = root.find_node(
        [name](pugi::xml_node node) { return node.type() == pugi::node_element && name == node.name(); });
  if (found) DropLayout(found);
  return found;
}

pugi::xml_node TZEKOptionsSet::ReplaceElement(std::string_view name) {
  pugi::xml_node element = FindElement(name);
  if (!element) return Root().append_child(std::string(name).c_str());
  element.remove_children();
  element.remove_attributes();
  return element;
}

void TZEKOptionsSet::Save() const {
  std::ostringstream out;
  if (raw_) {
    // A document read from disk keeps its own layout: its nodes are written as read, the
    // top-level ones one a line with the file's line end.
    for (pugi::xml_node node : doc_.children()) {
      if (node != doc_.first_child()) out << eol_;
      node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    }
    if (finalEol_) out << eol_;
  } else {
    doc_.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  }
  std::string bytes = out.str();
  if (cp936_) {
    try {
      bytes = Utf8ToCp936(bytes);
    } catch (const ECp936Error&) {
      throw EZEKOptionsSetError("选项含有代码页936无法表示的字符，不能写入 " + path_);
    }
  }
  if (bom_) bytes.insert(0, kBom);
  try {
    WriteFileAtomic(path_, bytes);
  } catch (const EZEKFileError& e) {
    throw EZEKOptionsSetError(e.what());
  }
}

}  // namespace zek

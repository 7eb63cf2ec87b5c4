/*
 * Gives typed access to XML documents held by pugixml, for card data and booking data. A document
 * is loaded from a file, parsed from a string or made new, and each way ends in Getdata, which
 * wraps it. The wrapper hands out bindings that read and write the nodes directly, so changes show
 * up in XML() with no separate save step. Wrapper and bindings share ownership of the document.
 */
#include "zek/membersys/uMemberCardCheckTicket_RALP.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "zek/foundation/cp936.h"

namespace zek {

namespace {

using TDoc = std::shared_ptr<pugi::xml_document>;

pugi::xml_node ChildAutoCreate(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  return child ? child : parent.append_child(name);
}

// GB2312 and GBK are held by code page 936.
bool IsChineseCodePage(std::string_view encoding) {
  // Only ASCII letters are raised, independent of the locale, so "gbk" matches "GBK". A missing
  // encoding arrives as an empty text and gives false.
  std::string upper;
  for (char c : encoding) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper == "GB2312" || upper == "GBK" || upper == "CP936" || upper == "GB18030";
}

// Adds the attribute on the first write and overwrites it later, so repeated writes leave one
// attribute of that name.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value.c_str());
}

// Binds the attributes of one element. A missing attribute reads as an empty text, so callers
// cannot tell it from an empty one.
class TXMLDataitemType final : public IXMLDataitemType {
public:
  TXMLDataitemType(TDoc doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

// Generates one getter and setter pair. The XML name is passed separately because its letter case
// can differ: MemberID gives Get_MemberID and Set_MemberID on the attribute memberID.
#define ZEK_DATAITEM_ATTRIBUTE(Accessor, name)                                              \
  std::string Get_##Accessor() const override { return node_.attribute(name).value(); }     \
  void Set_##Accessor(const std::string& value) override { SetAttribute(node_, name, value); }

  ZEK_DATAITEM_ATTRIBUTE(MemberID, "memberID")
  ZEK_DATAITEM_ATTRIBUTE(MemberNum, "memberNum")
  ZEK_DATAITEM_ATTRIBUTE(MemberValid, "memberValid")
  ZEK_DATAITEM_ATTRIBUTE(MemberName, "memberName")
  ZEK_DATAITEM_ATTRIBUTE(MemberType, "memberType")
  ZEK_DATAITEM_ATTRIBUTE(CertificateType, "certificateType")
  ZEK_DATAITEM_ATTRIBUTE(CertificateNum, "certificateNum")
  ZEK_DATAITEM_ATTRIBUTE(PhoneNum, "phoneNum")
  ZEK_DATAITEM_ATTRIBUTE(MobileNum, "mobileNum")
  ZEK_DATAITEM_ATTRIBUTE(SAddress, "sAddress")
  ZEK_DATAITEM_ATTRIBUTE(SEmail, "sEmail")
  ZEK_DATAITEM_ATTRIBUTE(SurplusCount, "surplusCount")
  ZEK_DATAITEM_ATTRIBUTE(Base64Image, "Base64Image")
  ZEK_DATAITEM_ATTRIBUTE(SImageType, "sImageType")
  ZEK_DATAITEM_ATTRIBUTE(iEntryNumber, "iEntryNumber")
  ZEK_DATAITEM_ATTRIBUTE(memberBalance, "memberBalance")
#undef ZEK_DATAITEM_ATTRIBUTE

private:
  TDoc doc_;  // keeps the document alive while the binding is held
  pugi::xml_node node_;
};

// Unlike the data item, this binding keeps its values as text of child elements. Reading a missing
// child gives an empty text and adds nothing; writing creates the child.
class TXMLBookType final : public IXMLBookType {
public:
  TXMLBookType(TDoc doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

#define ZEK_BOOK_ELEMENT(Accessor, name)                                                        \
  std::string Get_##Accessor() const override { return node_.child(name).text().get(); }        \
  void Set_##Accessor(const std::string& value) override {                                      \
    ChildAutoCreate(node_, name).text().set(value.c_str());                                     \
  }

  ZEK_BOOK_ELEMENT(Activity_name, "activity_name")
  ZEK_BOOK_ELEMENT(Date_check, "date_check")
  ZEK_BOOK_ELEMENT(Date_start, "date_start")
  ZEK_BOOK_ELEMENT(Status, "status")
#undef ZEK_BOOK_ELEMENT

private:
  // The node is only a handle into this document and would dangle once the document is freed.
  TDoc doc_;
  pugi::xml_node node_;
};

// Each call for a binding makes a new object on the same node, so two bindings of one element see
// each other's writes.
class TXMLDataType final : public IXMLDataType {
public:
  explicit TXMLDataType(TDoc doc) : doc_(std::move(doc)) {}

  // Creates the element when it is missing, so even asking for it changes what XML() returns.
  // Get_Book does the same.
  std::shared_ptr<IXMLDataitemType> Get_Dataitem() override {
    return std::make_shared<TXMLDataitemType>(doc_, ChildAutoCreate(Root(), "dataitem"));
  }
  std::shared_ptr<IXMLBookType> Get_Book() override {
    return std::make_shared<TXMLBookType>(doc_, ChildAutoCreate(Root(), "book"));
  }
  std::string XML() const override {
    std::ostringstream out;
    doc_->save(out, "", pugi::format_raw);
    return out.str();
  }

private:
  // Takes the first top-level element whatever its name is; "data" is added only when the document
  // has none.
  pugi::xml_node Root() {
    pugi::xml_node root = doc_->document_element();
    return root ? root : doc_->append_child("data");
  }
  TDoc doc_;
};

}  // namespace

// The document is shared, not copied, so a caller that keeps its own pointer sees the edits.
std::shared_ptr<IXMLDataType> Getdata(std::shared_ptr<pugi::xml_document> document) {
  if (!document) throw std::invalid_argument("Getdata: no document");
  return std::make_shared<TXMLDataType>(std::move(document));
}

std::shared_ptr<IXMLDataType> Loaddata(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot load \"" + fileName + "\": the file cannot be opened");
  // The bytes are kept in memory because the content may have to be converted and parsed a second
  // time.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string content = bytes.str();
  auto doc = std::make_shared<pugi::xml_document>();
  // parse_default drops the declaration, so parse_declaration is needed to read its encoding
  // below. Text in code page 936 gets through this first parse because second bytes start at 0x40,
  // above the codes of the markup characters for tags, entities and quotes.
  pugi::xml_parse_result r = doc->load_buffer(content.data(), content.size(), pugi::parse_default | pugi::parse_declaration);
  if (!r) throw std::runtime_error("Cannot load \"" + fileName + "\": " + r.description());
  // The XML library knows no Chinese code pages; a file declared in one (as Print.xml is)
  // is converted to UTF-8 first instead of being read as if it were UTF-8.
  const pugi::xml_node decl = doc->first_child();
  if (decl.type() == pugi::node_declaration && IsChineseCodePage(decl.attribute("encoding").value())) {
    try {
      content = Cp936ToUtf8(content);
    } catch (const ECp936Error& e) {
      throw std::runtime_error("Cannot load \"" + fileName + "\": " + e.what());
    }
    // The second parse starts from a new document and leaves out the declaration, so the old
    // encoding name does not stay on text that is now UTF-8.
    doc = std::make_shared<pugi::xml_document>();
    r = doc->load_buffer(content.data(), content.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw std::runtime_error("Cannot load \"" + fileName + "\": " + r.description());
  }
  return Getdata(std::move(doc));
}

// Starts with a version declaration and an empty root, ready for the bindings to fill.
std::shared_ptr<IXMLDataType> Newdata() {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node decl = doc->append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  doc->append_child("data");
  return Getdata(std::move(doc));
}

std::shared_ptr<IXMLDataType> LoadDataFromXML(const std::string& xml) {
  auto doc = std::make_shared<pugi::xml_document>();
  // A text, not bytes: read as UTF-8 whatever encoding its declaration names.
  pugi::xml_parse_result r = doc->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  // A text without an element is refused here, so an empty answer raises instead of becoming a
  // blank document.
  if (!r || !doc->document_element()) {
    throw std::runtime_error(std::string("XML parse error: ") +
                             (r ? "no root element" : r.description()) + " at offset " +
                             std::to_string(r.offset));
  }
  return Getdata(std::move(doc));
}

}  // namespace zek

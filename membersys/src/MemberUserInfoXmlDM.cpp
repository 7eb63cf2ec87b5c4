/*
 * Turns an XML answer with member data into a list of records, and a purchase into XML for the
 * caller and for a receipt file. SetXmlString passes new text to ReadXml, which moves a shared
 * cursor over the item elements while ExtractFromDataItemNode reads the element under it;
 * GetUserInfoList then hands out a copy of the list. In the other direction SaveToXmlString builds
 * one document and uses it twice, as returned UTF-8 text and as a GB2312 file at
 * MemberPrintXmlPath.
 */
#include <iconv.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "zek/foundation/cp936.h"
#include "zek/membersys/ZEKMemberSysShell.h"
#include "zek/membersys/uCoreMemberSysErrorRes_WBN.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/files/programfolder.h"

namespace zek {

namespace {

std::string Serialise(const pugi::xml_document& doc) {
  std::ostringstream out;
  // The bytes are UTF-8 whatever encoding the declaration names; EncodeGB2312Document counts on
  // that for its input.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

void SetDeclaredEncoding(pugi::xml_document& doc, const char* encoding) {
  pugi::xml_node decl = doc.first_child();
  if (decl.type() != pugi::node_declaration) {
    // An empty document gives a null first child, which is no declaration either, so it gets one
    // too. The version goes in first because XML requires it ahead of the encoding.
    decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
  }
  pugi::xml_attribute a = decl.attribute("encoding");
  if (!a) a = decl.append_attribute("encoding");
  a.set_value(encoding);
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Owns one iconv descriptor. Copying is off because two owners would close the same descriptor
// twice.
class TIconv {
public:
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // iconv_open reports failure as -1, not as null. Throwing here also keeps the destructor from
    // closing that invalid value, since it does not run for a half-built object.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("No conversion from ") + from + " to " + to);
    }
  }
  ~TIconv() { iconv_close(cd_); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t Handle() const { return cd_; }

private:
  iconv_t cd_;
};

}  // namespace

// Converts in rounds through a fixed buffer. Each round ends because the input is used up, the
// buffer is full, or iconv stopped at a character it cannot convert; only the last case needs work
// by hand before the loop goes on.
std::string EncodeGB2312Document(const std::string& utf8Document) {
  TIconv conv("GB2312", "UTF-8");
  std::string out;
  out.reserve(utf8Document.size() + 16);
  char buffer[4096];
  char* in = const_cast<char*>(utf8Document.data());
  std::size_t inLeft = utf8Document.size();
  while (inLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    std::size_t rc = iconv(conv.Handle(), &in, &inLeft, &dst, &dstLeft);
    // Must come before the error checks: on failure iconv has still converted everything ahead of
    // the stopping point, and in and inLeft already stand behind it.
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    // The buffer is merely full; the next round starts again at its beginning with the remaining
    // input.
    if (errno == E2BIG) continue;
    // A character GB2312 does not hold (or broken UTF-8): the former becomes a numeric
    // character reference, the latter is an error.
    std::size_t length = std::min(Utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft);
    std::u16string unit = Utf8ToUtf16(std::string_view(in, length));  // throws for broken UTF-8
    // Two UTF-16 units are a surrogate pair. For D83D DE00 this gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, written below as reference number 128512.
    char32_t codePoint = unit.size() == 2
                             ? 0x10000 + ((static_cast<char32_t>(unit[0]) - 0xD800) << 10) +
                                   (static_cast<char32_t>(unit[1]) - 0xDC00)
                             : static_cast<char32_t>(unit.at(0));
    out += "&#" + std::to_string(static_cast<std::uint32_t>(codePoint)) + ";";
    in += length;
    inLeft -= length;
    // Puts the descriptor back into its initial state after the failed character, before
    // converting what follows it.
    iconv(conv.Handle(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string MemberPrintFolder() {
  return (std::filesystem::path(ProgramFolder()) / "MemberPrint_hotq").string();
}

std::string MemberPrintXmlPath() {
  return (std::filesystem::path(MemberPrintFolder()) / "Print.xml").string();
}

// Position shared by ReadXml and ExtractFromDataItemNode. Both nodes are handles into doc_ and are
// valid only while its present content stands.
struct TMemberUserInfoXmlDM_WBN::Cursor {
  pugi::xml_node root;
  pugi::xml_node item;
};

TMemberUserInfoXmlDM_WBN::TMemberUserInfoXmlDM_WBN(const std::string& xml)
    : doc_(std::make_unique<pugi::xml_document>()),
      list_(std::make_unique<TMemberUserInfoList_WBN>()),
      cursor_(std::make_unique<Cursor>()) {
  if (!xml.empty()) SetXmlString(xml);
}

TMemberUserInfoXmlDM_WBN::~TMemberUserInfoXmlDM_WBN() = default;

void TMemberUserInfoXmlDM_WBN::SetXmlString(const std::string& xml) {
  // The same text again costs nothing: the list already holds its records.
  if (xml == xml_) return;
  // The text is kept only once it was read without error, so a failed answer is read (and
  // fails) again instead of leaving a half-read list behind an unchanged text.
  xml_.clear();
  ReadXml(xml);
  xml_ = xml;
}

void TMemberUserInfoXmlDM_WBN::ReadXml(const std::string& xml) {
  // The handles are dropped before the document is reset, since they would otherwise point into
  // freed nodes.
  cursor_->root = {};
  cursor_->item = {};
  doc_->reset();
  // The answer is text already: an encoding named in its declaration says nothing about
  // these bytes, which are UTF-8.
  pugi::xml_parse_result r = doc_->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) {
    throw std::runtime_error(std::string("XML parse error: ") + r.description() + " at offset " +
                             std::to_string(r.offset));
  }
  cursor_->root = doc_->document_element();
  if (std::string_view(cursor_->root.name()) != RootName) throw std::runtime_error(SE_InvalidXMLFormat_WBN);
  list_->Clear();
  for (pugi::xml_node child = cursor_->root.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_comment || child.type() == pugi::node_pi) continue;
    // Whitespace between items never gets here, because parse_default discards it; a text node
    // therefore means stray characters, and the whole answer is refused.
    if (child.type() != pugi::node_element || std::string_view(child.name()) != ItemName) {
      throw std::runtime_error(SE_InvalidXMLFormat_WBN);
    }
    cursor_->item = child;
    // ExtractFromDataItemNode takes no argument and reads the cursor, so the item has to be set
    // first.
    list_->Add(*ExtractFromDataItemNode());
  }
}

std::unique_ptr<TMemberUserInfoList_WBN> TMemberUserInfoXmlDM_WBN::GetUserInfoList() const {
  return std::make_unique<TMemberUserInfoList_WBN>(*list_);
}

std::unique_ptr<TMemberUserInfoRecord_WBN> TMemberUserInfoXmlDM_WBN::ExtractFromDataItemNode() const {
  const pugi::xml_node item = cursor_->item;
  auto record = std::make_unique<TMemberUserInfoRecord_WBN>();
  // pugixml gives an empty value for an absent attribute, so a missing field becomes an empty
  // string and not an error.
  auto text = [&item](const char* name) { return std::string(item.attribute(name).value()); };
  record->memberID = text("memberID");
  record->memberNum = text("memberNum");
  record->memberValid = GetIsValidMemberType_WBN(text("memberValid"));
  record->memberName = text("memberName");
  record->memberType = text("memberType");
  record->memberTypeName = text("memberTypeName");
  record->cardType = text("cardType");
  record->cardTypeName = text("cardTypeName");
  record->certificate.Code = text("certificateType");
  record->certificate.Name = GetCertificateTypeDisplayName(record->certificate.Code);
  record->certificateNum = text("certificateNum");
  record->phoneNum = text("phoneNum");
  record->mobileNum = text("mobileNum");
  record->sAddress = text("sAddress");
  record->sEmail = text("sEmail");
  record->memberBalance = text("memberBalance");
  return record;
}

void TMemberUserInfoXmlDM_WBN::GetNativeXmlFromList(const TMemberInfoRecord_HOTQ& p,
                                                    pugi::xml_document& document) const {
  document.reset();
  pugi::xml_node decl = document.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = document.append_child("MemberConsume");
  // The document carries MC_CostType before MC_Cost.
  const std::pair<const char*, const std::string*> attributes[] = {
      {"MC_Time", &p.MC_Time},
      {"MC_PriceSum", &p.MC_PriceSum},
      {"MC_CostType", &p.MC_CostType},
      {"MC_Cost", &p.MC_Cost},
      {"MC_MemberID", &p.MC_MemberID},
      {"MC_Discount", &p.MC_Discount},
      {"MC_bPost", &p.MC_bPost},
      {"MC_Address", &p.MC_Address},
      {"MC_UserName", &p.MC_UserName},
      {"MC_PhoneNumber", &p.MC_PhoneNumber},
      {"MC_PostMemo", &p.MC_PostMemo},
      {"MC_Creater", &p.MC_Creater},
      {"MC_WareCode", &p.MC_WareCode},
      {"MC_WareName", &p.MC_WareName},
      {"MC_WareTime", &p.MC_WareTime},
      {"MC_PlaceName", &p.MC_PlaceName},
      {"MC_OrderCode", &p.MC_OrderCode},
      {"MC_OrderSource", &p.MC_OrderSource},
      {"MC_SaleClassName", &p.MC_SaleClassName},
      {"MC_InvoiceHead", &p.MC_InvoiceHead},
  };
  // Every attribute is written, even when its value is empty, and in the order of the table above.
  for (const auto& [name, value] : attributes) root.append_attribute(name) = value->c_str();
  // A null ticket list is allowed and yields a root with attributes only.
  if (p.TicketList == nullptr) return;
  for (int i = 0; i < p.TicketList->Count(); ++i) {
    const TTicketInfoRecord_HOTQ* line = p.TicketList->Items(i);
    if (line == nullptr) throw std::invalid_argument("MemberConsume: ticket line " + std::to_string(i) + " is missing");
    pugi::xml_node consume = root.append_child("Consume");
    consume.append_attribute("CL_PriceLevel") = line->PriceLevel.c_str();
    consume.append_attribute("CL_WarePrice") = line->WarePrice.c_str();
    consume.append_attribute("CL_WareNum") = line->WareNum.c_str();
    consume.append_attribute("CL_CostSum") = line->CostSum.c_str();
  }
}

std::string TMemberUserInfoXmlDM_WBN::SaveToXmlString(const TMemberInfoRecord_HOTQ& purchase) {
  pugi::xml_document document;
  std::string posted;
  std::exception_ptr failure;
  try {
    GetNativeXmlFromList(purchase, document);
    // Taken before the declaration is switched to GB2312 below, so the returned text still
    // declares UTF-8.
    posted = Serialise(document);
  } catch (...) {
    // Held back so that the receipt is written first; the caller gets the exception afterwards and
    // no text.
    failure = std::current_exception();
  }
  // The receipt file is written in every case, as far as the document was built.
  SetDeclaredEncoding(document, "GB2312");
  WriteFileAtomic(MemberPrintXmlPath(), EncodeGB2312Document(Serialise(document)));
  if (failure) std::rethrow_exception(failure);
  return posted;
}

}  // namespace zek

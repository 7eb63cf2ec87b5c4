#pragma once
// Data binding of the member-card document (answers of getSurplus, getSurplusByImage and
// getMemberInfo): root "data" with the children "dataitem" (attributes) and "book" (child
// elements). A missing child element or attribute reads as empty; setters create it.
#include <memory>
#include <string>

namespace pugi {
class xml_document;
}

namespace zek {

class IXMLDataitemType {
public:
  static constexpr const char* IID = "{03CC92B8-B8D5-4B31-A390-C6E485388D20}";
  virtual ~IXMLDataitemType() = default;
  virtual std::string Get_MemberID() const = 0;
  virtual std::string Get_MemberNum() const = 0;
  virtual std::string Get_MemberValid() const = 0;
  virtual std::string Get_MemberName() const = 0;
  virtual std::string Get_MemberType() const = 0;
  virtual std::string Get_CertificateType() const = 0;
  virtual std::string Get_CertificateNum() const = 0;
  virtual std::string Get_PhoneNum() const = 0;
  virtual std::string Get_MobileNum() const = 0;
  virtual std::string Get_SAddress() const = 0;
  virtual std::string Get_SEmail() const = 0;
  virtual std::string Get_SurplusCount() const = 0;
  virtual std::string Get_Base64Image() const = 0;
  virtual std::string Get_SImageType() const = 0;
  virtual std::string Get_iEntryNumber() const = 0;
  virtual std::string Get_memberBalance() const = 0;
  virtual void Set_MemberID(const std::string& value) = 0;
  virtual void Set_MemberNum(const std::string& value) = 0;
  virtual void Set_MemberValid(const std::string& value) = 0;
  virtual void Set_MemberName(const std::string& value) = 0;
  virtual void Set_MemberType(const std::string& value) = 0;
  virtual void Set_CertificateType(const std::string& value) = 0;
  virtual void Set_CertificateNum(const std::string& value) = 0;
  virtual void Set_PhoneNum(const std::string& value) = 0;
  virtual void Set_MobileNum(const std::string& value) = 0;
  virtual void Set_SAddress(const std::string& value) = 0;
  virtual void Set_SEmail(const std::string& value) = 0;
  virtual void Set_SurplusCount(const std::string& value) = 0;
  virtual void Set_Base64Image(const std::string& value) = 0;
  virtual void Set_SImageType(const std::string& value) = 0;
  virtual void Set_iEntryNumber(const std::string& value) = 0;
  virtual void Set_memberBalance(const std::string& value) = 0;
};

class IXMLBookType {
public:
  static constexpr const char* IID = "{96B96089-9B73-41F3-B219-24D8AB732599}";
  virtual ~IXMLBookType() = default;
  virtual std::string Get_Activity_name() const = 0;
  virtual std::string Get_Date_check() const = 0;
  virtual std::string Get_Date_start() const = 0;
  virtual std::string Get_Status() const = 0;
  virtual void Set_Activity_name(const std::string& value) = 0;
  virtual void Set_Date_check(const std::string& value) = 0;
  virtual void Set_Date_start(const std::string& value) = 0;
  virtual void Set_Status(const std::string& value) = 0;
};

class IXMLDataType {
public:
  static constexpr const char* IID = "{6B00E90C-ED36-4ECE-AA07-D05DDF3A9CEF}";
  virtual ~IXMLDataType() = default;
  // The child elements; created when absent, as the binding's auto-create does.
  virtual std::shared_ptr<IXMLDataitemType> Get_Dataitem() = 0;
  virtual std::shared_ptr<IXMLBookType> Get_Book() = 0;
  std::shared_ptr<IXMLDataitemType> Dataitem() { return Get_Dataitem(); }
  std::shared_ptr<IXMLBookType> Book() { return Get_Book(); }
  // The document text as it now stands.
  virtual std::string XML() const = 0;
};

// Binds the root of an open document (the binding shares the document).
std::shared_ptr<IXMLDataType> Getdata(std::shared_ptr<pugi::xml_document> document);
// Loads a file and binds it (a file declared GB2312 or GBK is read in that code page);
// throws std::runtime_error when it cannot be read or parsed.
std::shared_ptr<IXMLDataType> Loaddata(const std::string& fileName);
// A new document, version "1.0", with an empty root "data".
std::shared_ptr<IXMLDataType> Newdata();
// Parses an XML text and binds it; throws std::runtime_error for text that is not XML.
std::shared_ptr<IXMLDataType> LoadDataFromXML(const std::string& xml);

}  // namespace zek

#pragma once
// The member-system package as the other packages see it: the member agent, the records and
// lists that pass through it, the customer and certificate type tables, the reader and
// writer of the member documents and the hand-off of a purchase receipt to PrintApp.exe.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zek/membersys/TicketManage_WSDL.h"
#include "zek/membersys/uMemberCardCheckTicket_RALP.h"

namespace pugi {
class xml_document;
}

namespace zek {

// ---- type tables ----

struct TCustomerTypeInfoRecord_WBN {
  std::string Code;
  std::string Name;
};
using TCustomerTypeInfoArr_WBN = std::vector<TCustomerTypeInfoRecord_WBN>;

struct TCertificateTypeInfoRecord_WBN {
  std::string Code;
  std::string Name;
  std::int32_t ID = 0;  // left 0 here; order handling fills it in its own list
};
using TCertificateTypeInfoArr_WBN = std::vector<TCertificateTypeInfoRecord_WBN>;

// ---- records ----

// Member search condition. IsEmpty[i] true: field i (in declaration order) is sent empty.
struct TQueryUserInfoConditionRecord_WBN {
  std::string memberID;
  std::string memberNum;
  std::string memberName;
  TCertificateTypeInfoRecord_WBN certificate;
  std::string certificateNum;
  std::string phoneNum;
  std::string mobileNum;
  std::array<bool, 7> IsEmpty{};
};

struct TMemberUserInfoRecord_WBN {
  std::string memberID;
  std::string memberNum;
  bool memberValid = false;
  std::string memberName;
  std::string memberType;
  std::string memberTypeName;
  std::string cardType;
  std::string cardTypeName;
  TCertificateTypeInfoRecord_WBN certificate;
  std::string certificateNum;
  std::string phoneNum;
  std::string mobileNum;
  std::string sAddress;
  std::string sEmail;
  std::string memberBalance;
};

struct TTicketInfoRecord_HOTQ {
  std::string PriceLevel;
  std::string WarePrice;
  std::string WareNum;
  std::string CostSum;
};

// Ordered list of ticket lines that does not own them: whoever creates the lines frees them.
class TTicketInfoRecordList_HOTQ {
public:
  int Add(TTicketInfoRecord_HOTQ* record);
  void Insert(int index, TTicketInfoRecord_HOTQ* record);
  void Delete(int index);
  int Remove(const TTicketInfoRecord_HOTQ* record);
  int IndexOf(const TTicketInfoRecord_HOTQ* record) const;
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TTicketInfoRecord_HOTQ* Items(int index) const;
  void SetItems(int index, TTicketInfoRecord_HOTQ* record);
  TTicketInfoRecord_HOTQ* First() const { return Items(0); }
  TTicketInfoRecord_HOTQ* Last() const { return Items(Count() - 1); }
  // Index of the first line whose PriceLevel equals the text exactly, -1 when none.
  int Find(const std::string& priceLevel) const;

private:
  std::vector<TTicketInfoRecord_HOTQ*> items_;
};

// One member purchase, filled by the caller. TicketList is not owned by the record.
struct TMemberInfoRecord_HOTQ {
  std::string MC_Time;
  std::string MC_PriceSum;
  std::string MC_Cost;
  std::string MC_CostType;
  std::string MC_MemberID;
  std::string MC_Discount;
  std::string MC_bPost;
  std::string MC_Address;
  std::string MC_UserName;
  std::string MC_PhoneNumber;
  std::string MC_PostMemo;
  std::string MC_Creater;
  std::string MC_WareCode;
  std::string MC_WareName;
  std::string MC_WareTime;
  std::string MC_PlaceName;
  std::string MC_OrderCode;
  std::string MC_OrderSource;
  std::string MC_SaleClassName;
  std::string MC_InvoiceHead;
  TTicketInfoRecordList_HOTQ* TicketList = nullptr;
};

// Ordered list of member records that owns them. A record handed in is copied into a new
// record kept by the list; the caller keeps its own. Deleted records are freed; Extract
// hands a record over to the caller.
class TMemberUserInfoList_WBN {
public:
  TMemberUserInfoList_WBN() = default;
  TMemberUserInfoList_WBN(const TMemberUserInfoList_WBN& other) { Assign(other); }
  TMemberUserInfoList_WBN& operator=(const TMemberUserInfoList_WBN& other);

  int Add(const TMemberUserInfoRecord_WBN& record);
  void Insert(int index, const TMemberUserInfoRecord_WBN& record);
  // Fills the list with copies of another list's records.
  void Assign(const TMemberUserInfoList_WBN& source);
  void Delete(int index);
  int Remove(const TMemberUserInfoRecord_WBN* record);
  std::unique_ptr<TMemberUserInfoRecord_WBN> Extract(const TMemberUserInfoRecord_WBN* record);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TMemberUserInfoRecord_WBN* Items(int index) const;
  // Puts a record in place of the one at index; the list takes it and frees the old one.
  void SetItems(int index, std::unique_ptr<TMemberUserInfoRecord_WBN> record);
  TMemberUserInfoRecord_WBN* First() const { return Items(0); }
  TMemberUserInfoRecord_WBN* Last() const { return Items(Count() - 1); }
  int IndexOf(const TMemberUserInfoRecord_WBN* record) const;
  // Index of the first record whose memberID equals the text exactly, -1 when none.
  int Find(const std::string& memberID) const;
  std::string AsString() const { return {}; }
  static void CopyListItem(const TMemberUserInfoRecord_WBN& source, TMemberUserInfoRecord_WBN& target);

private:
  std::vector<std::unique_ptr<TMemberUserInfoRecord_WBN>> items_;
};

// ---- member documents ----

// Reader of the member list and writer of the purchase document and Print.xml.
class TMemberUserInfoXmlDM_WBN {
public:
  explicit TMemberUserInfoXmlDM_WBN(const std::string& xml = {});
  ~TMemberUserInfoXmlDM_WBN();
  TMemberUserInfoXmlDM_WBN(const TMemberUserInfoXmlDM_WBN&) = delete;
  TMemberUserInfoXmlDM_WBN& operator=(const TMemberUserInfoXmlDM_WBN&) = delete;

  // Reads a member-list text unless it is the text last read without error. Throws the
  // XML reader's error or SE_InvalidXMLFormat_WBN; members read before a wrong child stay.
  void SetXmlString(const std::string& xml);
  const std::string& XmlString() const { return xml_; }
  // A new list of copies of the current members; the caller owns it.
  std::unique_ptr<TMemberUserInfoList_WBN> GetUserInfoList() const;
  const TMemberUserInfoList_WBN& UserInfoList() const { return *list_; }

  // Writes the purchase document and Print.xml; returns the posted text ("UTF-8" declared).
  std::string SaveToXmlString(const TMemberInfoRecord_HOTQ& purchase);
  // Fills a document with the purchase document (declaration "UTF-8").
  void GetNativeXmlFromList(const TMemberInfoRecord_HOTQ& purchase, pugi::xml_document& document) const;
  // A new member record from the current "dataitem" element.
  std::unique_ptr<TMemberUserInfoRecord_WBN> ExtractFromDataItemNode() const;

  static constexpr const char* RootName = "data";
  static constexpr const char* ItemName = "dataitem";

private:
  void ReadXml(const std::string& xml);

  std::unique_ptr<pugi::xml_document> doc_;
  std::string xml_;
  std::unique_ptr<TMemberUserInfoList_WBN> list_;
  struct Cursor;
  std::unique_ptr<Cursor> cursor_;  // root and current "dataitem" while reading
};

// Path of the receipt file: MemberPrint_hotq/Print.xml in the program folder.
std::string MemberPrintFolder();
std::string MemberPrintXmlPath();
// The purchase document as written to Print.xml: declared "GB2312" and encoded so, each
// character GB2312 cannot hold written as a numeric character reference.
std::string EncodeGB2312Document(const std::string& utf8Document);

// ---- the member agent ----

class IMemberSysAgent_WBN {
public:
  static constexpr const char* IID = "{753400C6-4D51-469C-9928-5509FCBC181F}";
  virtual ~IMemberSysAgent_WBN() = default;

  // A new list of the members found; the caller owns it. Errors reach the caller.
  virtual std::unique_ptr<TMemberUserInfoList_WBN> GetUserInfo(const TQueryUserInfoConditionRecord_WBN& condition) = 0;
  virtual std::shared_ptr<IXMLDataType> GetSurplus(const std::string& memberNum) = 0;
  virtual std::shared_ptr<IXMLDataType> getSurplusByImage(const std::string& memberNum) = 0;
  virtual std::shared_ptr<IXMLDataType> getMemberInfo(const std::string& memberNum) = 0;
  // Writes Print.xml, posts when Post, starts the receipt program when Print (not after a
  // refused or failed post). A failure to write the receipt raises; a failing post shows the
  // post warning and gives false; a refused post gives false silently. A receipt program that
  // does not start shows its own warning and leaves the post's result standing: true after
  // an accepted post, false when nothing was posted.
  virtual bool ComsumeInfoPost(TMemberInfoRecord_HOTQ& purchase, bool Post, bool Print) = 0;
  virtual std::string Hello(const std::string& text) = 0;
};

// The SOAP client of the member agent; looks the address up when it is still empty.
class TMemberSysSoapAgent_WBN {
public:
  TMemberSysSoapAgent_WBN();
  ~TMemberSysSoapAgent_WBN();
  TMemberSysSoapAgent_WBN(const TMemberSysSoapAgent_WBN&) = delete;
  TMemberSysSoapAgent_WBN& operator=(const TMemberSysSoapAgent_WBN&) = delete;

  TicketManage& Service() { return *service_; }
  const std::string& URL() const { return rio_->URL; }

private:
  std::shared_ptr<THTTPRIO> rio_;
  std::shared_ptr<TicketManage> service_;
};

class TMemberSysAgentImpl_WBN final : public IMemberSysAgent_WBN {
public:
  TMemberSysAgentImpl_WBN();
  ~TMemberSysAgentImpl_WBN() override;

  std::unique_ptr<TMemberUserInfoList_WBN> GetUserInfo(const TQueryUserInfoConditionRecord_WBN& condition) override;
  std::shared_ptr<IXMLDataType> GetSurplus(const std::string& memberNum) override;
  std::shared_ptr<IXMLDataType> getSurplusByImage(const std::string& memberNum) override;
  std::shared_ptr<IXMLDataType> getMemberInfo(const std::string& memberNum) override;
  bool ComsumeInfoPost(TMemberInfoRecord_HOTQ& purchase, bool Post, bool Print) override;
  std::string Hello(const std::string& text) override;

private:
  std::unique_ptr<TMemberSysSoapAgent_WBN> soap_;
  std::unique_ptr<TMemberUserInfoXmlDM_WBN> xml_;
};

// Starts PrintApp.exe of MemberPrint_hotq with "-h", in its own folder, without a shell.
// False when it could not be started.
bool PrintComsumeInfo();

// The warning of a failed post, and its title.
inline constexpr const char* kMemberPostFailedText = "会员购票信息保存失败!，请与管理员联系";
inline constexpr const char* kMemberPostFailedTitle = "警告";
// The warning of a receipt program that did not start (the post, if any, stands).
inline constexpr const char* kMemberPrintFailedText =
    "会员小票打印程序 MemberPrint_hotq/PrintApp.exe 未能启动，小票未打印，请与管理员联系";
inline constexpr const char* kMemberPrintFailedTitle = "警告";

// ---- package functions and state ----

// The process-wide member agent, created on first call. A failing creation raises and is
// retried by the next call.
std::shared_ptr<IMemberSysAgent_WBN> MemberSysAgentIntf();

const TCustomerTypeInfoArr_WBN& _GetCustomerTypeInfoArr_WBN();
// Loaded from ZEK_MEMBER_IDENTTYPE on first call that finds rows; raises when the query fails.
const TCertificateTypeInfoArr_WBN& _GetCertificateTypeInfoArr_WBN();
std::string GetCustomerTypeDisplayName(const std::string& code);
std::string GetCertificateTypeDisplayName(const std::string& code);
bool GetIsValidMemberType_WBN(const std::string& text);
std::string GetIsValidMemberTypeValue_WBN(bool value);

// The AsString text of the client runtime's login context.
std::string _ZEKContext();
// The package context's text (copied at package load, refreshed before the certificate query).
std::string MemberSysPackageContext();

// The SOAP endpoint and WSDL address of the member service; empty until looked up.
extern std::string _MemberSysSoapURL_WBN;
extern std::string _MemberSysWSDLURL_WBN;

// Package load and unload; run by the shell through the package descriptor, and by the
// tests to load the package again.
void MemberSysPackageInitialize();
void MemberSysPackageFinalize();

struct TZEKPackage;
// The package descriptor (zek/ui/ZEKPackage.h) that the client lists: load, unload, and a
// fresh load after each login.
const TZEKPackage& ZEKCoreMemberSys_WBN_Package();

}  // namespace zek

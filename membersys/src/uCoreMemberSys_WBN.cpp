#include "zek/membersys/uCoreMemberSys_WBN.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <stdexcept>

#include "zek/foundation/ZEKContext.h"
#include "zek/membersys/ZEKMemberSysShell.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"

namespace zek {

std::string _MemberSysSoapURL_WBN;
std::string _MemberSysWSDLURL_WBN;

namespace {

struct TPackageState {
  std::unique_ptr<TZEKContext> context;
  std::shared_ptr<IMemberSysAgent_WBN> agent;
  TCustomerTypeInfoArr_WBN customerTypes;
  TCertificateTypeInfoArr_WBN certificateTypes;
};

TPackageState& State() {
  static TPackageState state;
  return state;
}

TZEKContext& PackageContext() {
  auto& context = State().context;
  if (!context) context = std::make_unique<TZEKContext>();
  return *context;
}

std::string GetAddressType() {
  return TZEKIniFile(ProgramPath("ZEKWBNCLIENT.LIC")).ReadString("WSDLCONFIGURE", "ADDRESSTYPE", "G");
}

void RequireColumn(const TMemberSysQueryResult& rows, const char* table, const char* column) {
  if (rows.FieldIndex(column) < 0) {
    throw std::runtime_error(std::string("The answer from ") + table + " has no column " + column);
  }
}

// Endpoint look-up: the first row of ZEK_SOAPSERVER_ADDRESS for the login node and the
// address type of ZEKWBNCLIENT.LIC gives both addresses; no row leaves them empty.
void LoadMemberSysURL() {
  TZEKContext& context = PackageContext();
  if (context.LoginNodeCode().empty()) {
    // The package is linked into the client and so loads before anyone has logged in:
    // take the login context now rather than look up the address of no node.
    const std::string text = _ZEKContext();
    if (!text.empty()) context.SetAsString(text);
  }
  const std::string query =
      "SELECT WSDL_ADDR, SOAP_ADDR FROM ZEK_SOAPSERVER_ADDRESS WHERE NODECODE = " +
      MemberSysQuoteSql(context.LoginNodeCode()) + " AND ADDRESSTYPE = " + MemberSysQuoteSql(GetAddressType());
  const TMemberSysQueryResult rows = MemberSysSqlPipeGetData(context.AsString(), query);
  RequireColumn(rows, "ZEK_SOAPSERVER_ADDRESS", "SOAP_ADDR");
  RequireColumn(rows, "ZEK_SOAPSERVER_ADDRESS", "WSDL_ADDR");
  if (rows.RecordCount() > 0) {
    _MemberSysSoapURL_WBN = rows.FieldByName(0, "SOAP_ADDR");
    _MemberSysWSDLURL_WBN = rows.FieldByName(0, "WSDL_ADDR");
  } else {
    _MemberSysSoapURL_WBN.clear();
    _MemberSysWSDLURL_WBN.clear();
  }
}

std::string DisplayName(const std::vector<TCustomerTypeInfoRecord_WBN>& table, const std::string& code) {
  for (const auto& row : table) {
    if (row.Code == code) return row.Name;
  }
  return {};
}

}  // namespace

// ---- package ----

std::string _ZEKContext() { return MemberSysClientRuntimeContext(); }

std::string MemberSysPackageContext() { return PackageContext().AsString(); }

void MemberSysPackageInitialize() {
  auto context = std::make_unique<TZEKContext>();
  try {
    const std::string text = _ZEKContext();
    if (!text.empty()) context->SetAsString(text);
  } catch (const std::exception&) {
    // Loading must not fail: without a readable login context the package starts with an
    // empty one (not a half-read one), and the certificate types read it again later.
    context = std::make_unique<TZEKContext>();
  }
  State().context = std::move(context);
}

const TZEKPackage& ZEKCoreMemberSys_WBN_Package() {
  // No window and no tool: the other packages call the member agent. Each login counts as
  // a fresh load, so the context, agent and tables belong to the user who is logged in.
  static const TZEKPackage package{.Name = "ZEKCoreMemberSys_WBN",
                                   .Load = MemberSysPackageInitialize,
                                   .Unload = MemberSysPackageFinalize,
                                   .AfterLogin =
                                       [] {
                                         MemberSysPackageFinalize();
                                         MemberSysPackageInitialize();
                                       },
                                   .DisplayName = "会员系统"};
  return package;
}

void MemberSysPackageFinalize() {
  TPackageState& state = State();
  state.context.reset();
  state.agent.reset();
  state.customerTypes.clear();
  state.certificateTypes.clear();
  _MemberSysSoapURL_WBN.clear();
  _MemberSysWSDLURL_WBN.clear();
}

// ---- type tables ----

const TCustomerTypeInfoArr_WBN& _GetCustomerTypeInfoArr_WBN() {
  auto& table = State().customerTypes;
  if (table.empty()) table = {{"1", "会员"}, {"2", "用户"}, {"3", "普通购票者"}};
  return table;
}

const TCertificateTypeInfoArr_WBN& _GetCertificateTypeInfoArr_WBN() {
  auto& table = State().certificateTypes;
  if (!table.empty()) return table;
  TZEKContext& context = PackageContext();
  context.SetAsString(_ZEKContext());
  const std::string query =
      "SELECT IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE FROM ZEK_MEMBER_IDENTTYPE WHERE NODECODE = " +
      MemberSysQuoteSql(context.LoginNodeCode()) + " ORDER BY IDENTTYPEID";
  const TMemberSysQueryResult rows = MemberSysSqlPipeGetData(context.AsString(), query);
  RequireColumn(rows, "ZEK_MEMBER_IDENTTYPE", "CERTIFICATETYPE");
  RequireColumn(rows, "ZEK_MEMBER_IDENTTYPE", "IDENTTYPENAME");
  TCertificateTypeInfoArr_WBN filled(static_cast<std::size_t>(rows.RecordCount()));
  for (int i = 0; i < rows.RecordCount(); ++i) {
    filled[static_cast<std::size_t>(i)].Code = rows.FieldByName(i, "CERTIFICATETYPE");
    filled[static_cast<std::size_t>(i)].Name = rows.FieldByName(i, "IDENTTYPENAME");
  }
  table = std::move(filled);
  return table;
}

std::string GetCustomerTypeDisplayName(const std::string& code) {
  return DisplayName(_GetCustomerTypeInfoArr_WBN(), code);
}

std::string GetCertificateTypeDisplayName(const std::string& code) {
  for (const auto& row : _GetCertificateTypeInfoArr_WBN()) {
    if (row.Code == code) return row.Name;
  }
  return {};
}

bool GetIsValidMemberType_WBN(const std::string& text) { return text == "1"; }

std::string GetIsValidMemberTypeValue_WBN(bool value) { return value ? "1" : "0"; }

// ---- SOAP agent ----

TMemberSysSoapAgent_WBN::TMemberSysSoapAgent_WBN() : rio_(std::make_shared<THTTPRIO>()) {
  if (_MemberSysSoapURL_WBN.empty()) LoadMemberSysURL();
  rio_->URL = _MemberSysSoapURL_WBN;
  service_ = rio_->AsTicketManage();
}

TMemberSysSoapAgent_WBN::~TMemberSysSoapAgent_WBN() {
  service_.reset();
  rio_.reset();
}

// ---- member agent ----

TMemberSysAgentImpl_WBN::TMemberSysAgentImpl_WBN()
    : soap_(std::make_unique<TMemberSysSoapAgent_WBN>()), xml_(std::make_unique<TMemberUserInfoXmlDM_WBN>()) {}

TMemberSysAgentImpl_WBN::~TMemberSysAgentImpl_WBN() {
  soap_.reset();
  xml_.reset();
}

std::unique_ptr<TMemberUserInfoList_WBN> TMemberSysAgentImpl_WBN::GetUserInfo(
    const TQueryUserInfoConditionRecord_WBN& c) {
  auto field = [&c](std::size_t index, const std::string& value) {
    return c.IsEmpty[index] ? std::string() : value;
  };
  const std::string answer = soap_->Service().getUserInfo2(
      field(0, c.memberID), field(1, c.memberNum), field(2, c.memberName), field(3, c.certificate.Code),
      field(4, c.certificateNum), field(5, c.phoneNum), field(6, c.mobileNum));
  xml_->SetXmlString(answer);
  return xml_->GetUserInfoList();
}

std::shared_ptr<IXMLDataType> TMemberSysAgentImpl_WBN::GetSurplus(const std::string& memberNum) {
  return LoadDataFromXML(soap_->Service().getSurplus(memberNum));
}

std::shared_ptr<IXMLDataType> TMemberSysAgentImpl_WBN::getSurplusByImage(const std::string& memberNum) {
  return LoadDataFromXML(soap_->Service().getSurplusByImage(memberNum));
}

std::shared_ptr<IXMLDataType> TMemberSysAgentImpl_WBN::getMemberInfo(const std::string& memberNum) {
  return LoadDataFromXML(soap_->Service().getMemberInfo(memberNum));
}

bool TMemberSysAgentImpl_WBN::ComsumeInfoPost(TMemberInfoRecord_HOTQ& purchase, bool Post, bool Print) {
  // The receipt is written first; failing to write it raises before anything is posted.
  const std::string document = xml_->SaveToXmlString(purchase);
  if (Post) {
    try {
      if (soap_->Service().ComsumeInfoPost(document) != 1) return false;  // refused: silently false
    } catch (...) {
      MemberSysShowWarningMessage(kMemberPostFailedText, kMemberPostFailedTitle);
      return false;
    }
  }
  if (!Print) return true;
  bool started = false;
  try {
    started = PrintComsumeInfo();
  } catch (...) {
    started = false;
  }
  if (started) return true;
  // A posted purchase stays posted: the clerk must not be told it was not saved (and post
  // it again) because the receipt did not print.
  MemberSysShowWarningMessage(kMemberPrintFailedText, kMemberPrintFailedTitle);
  return Post;
}

std::string TMemberSysAgentImpl_WBN::Hello(const std::string&) { return "Hello"; }

bool PrintComsumeInfo() {
  const std::filesystem::path folder(MemberPrintFolder());
  const std::filesystem::path program = folder / "PrintApp.exe";
  // Started directly with its argument vector (no shell), in its own folder, where it
  // finds Print.xml.
  return QProcess::startDetached(QString::fromStdString(program.string()), QStringList{QStringLiteral("-h")},
                                 QString::fromStdString(folder.string()));
}

std::shared_ptr<IMemberSysAgent_WBN> MemberSysAgentIntf() {
  auto& agent = State().agent;
  if (!agent) agent = std::make_shared<TMemberSysAgentImpl_WBN>();
  return agent;
}

}  // namespace zek

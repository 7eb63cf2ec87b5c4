/*
 * Answers the member operations of TTicketOfficeShowImpl defined here by throwing
 * std::logic_error. Each body only calls NotBuilt with its own name, so no member data is read, no
 * state changes and reference arguments keep their values.
 */
#include <stdexcept>

#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

namespace zek {

namespace {
// Puts the operation into the message, as in "TTicketOfficeShowImpl::GetMemberID is not built
// yet". [[noreturn]] lets the methods with a result type end without a return statement.
[[noreturn]] void NotBuilt(const char* operation) {
  throw std::logic_error(std::string("TTicketOfficeShowImpl::") + operation + " is not built yet");
}
}  // namespace

bool TTicketOfficeShowImpl::SearchMember(const std::string&, const std::string&, const std::string&, QTreeWidget&,
                                         int&) {
  NotBuilt("SearchMember");
}

void TTicketOfficeShowImpl::ResetSearchMemberCondition() { NotBuilt("ResetSearchMemberCondition"); }

void TTicketOfficeShowImpl::GetUserInfoConditionRecord() { NotBuilt("GetUserInfoConditionRecord"); }

void TTicketOfficeShowImpl::InitVST_MemberInfo(QTreeWidget&) { NotBuilt("InitVST_MemberInfo"); }

void TTicketOfficeShowImpl::PopulateVST_MemberInfo(QTreeWidget&) { NotBuilt("PopulateVST_MemberInfo"); }

std::string TTicketOfficeShowImpl::VST_MemberInfoGetText(QTreeWidget&, QTreeWidgetItem*, int) {
  NotBuilt("VST_MemberInfoGetText");
}

void TTicketOfficeShowImpl::SetMemberSaleClass(const std::string&, const std::string&, std::string&, std::string&) {
  // The two string references are left as the caller passed them.
  NotBuilt("SetMemberSaleClass");
}

std::string TTicketOfficeShowImpl::GetClientType(bool) { NotBuilt("GetClientType"); }

int TTicketOfficeShowImpl::GetMemberID(bool, int) { NotBuilt("GetMemberID"); }

std::string TTicketOfficeShowImpl::GetIDentTypeID() { NotBuilt("GetIDentTypeID"); }

void TTicketOfficeShowImpl::PostClientInfoByMemberInfo(TZEKClientDataSet&, const std::string&, const std::string&) {
  NotBuilt("PostClientInfoByMemberInfo");
}

std::string TTicketOfficeShowImpl::GetMemberAddress() { NotBuilt("GetMemberAddress"); }

bool TTicketOfficeShowImpl::SaveMemberSaleInfo(TMemberInfoRecord_HOTQ&, bool) { NotBuilt("SaveMemberSaleInfo"); }

}  // namespace zek

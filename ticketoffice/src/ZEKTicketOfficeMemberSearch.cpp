// The logic object's member search and the member facts an order takes over.
#include <charconv>
#include <climits>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/ticketoffice/ZEKMemberTreeModel.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

// A member id as the windows read it: a whole number, or nothing.
std::optional<int> MemberIdOf(std::string_view text) {
  // The surrounding blanks go first, because std::from_chars does not skip them. It does not take
  // a leading '+' either, so that is stepped over by hand: " +12 " gives 12.
  const std::string trimmed = ZEKTrim(text);
  const char* first = trimmed.data();
  const char* last = trimmed.data() + trimmed.size();
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Text left over after the number makes it no id: "12a" gives nothing, and neither does "", a
  // lone "+" or a value beyond int.
  if (first == last || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// The one record of the search condition, there to be edited.
TZEKClientDataSet& Condition(TTicketOfficeShowDM& shared) {
  // The data set is created on first use, so callers may edit the condition without opening it
  // themselves.
  TZEKClientDataSet& condition = shared.cdsSearchMemCondition;
  if (!condition.Active()) condition.CreateDataSet();
  return condition;
}

TMemberInfoNodeData NodeDataOf(const TMemberUserInfoRecord_WBN& m) {
  TMemberInfoNodeData d;
  d.Name = m.memberName;
  d.MemberID = m.memberID;
  d.IdentTypeName = m.certificate.Name;
  d.IdentCode = m.certificateNum;
  d.Phone = m.phoneNum;
  d.Mobile = m.mobileNum;
  d.Address = m.sAddress;
  d.IsValid = m.memberValid;
  d.MemberType = m.memberType;
  d.MemberTypeName = m.memberTypeName;
  d.CardType = m.cardType;
  d.CardTypeName = m.cardTypeName;
  return d;
}

// The member chosen last, or none.
TMemberUserInfoRecord_WBN* ChosenMember(TTicketOfficeShowImpl& impl) {
  // MemberIndex can be -1 after a search by id that found nothing, and can point past a list that
  // has since become shorter. Either way there is no chosen member.
  if (impl.MemberIndex < 0 || impl.MemberIndex >= impl.MemberList.Count()) return nullptr;
  return impl.MemberList.Items(impl.MemberIndex);
}

}  // namespace

// Posts the text into the shared condition record, copies that record into QueryCondition, asks
// the member system and fills MemberList and the tree with the answer. The first member found
// becomes the chosen one and its id goes out in memberID, which stays -1 when nothing is found.
bool TTicketOfficeShowImpl::SearchMember(const std::string& text, const std::string& kind,
                                         const std::string& certificateType, TZEKMemberTreeModel& tree, int& memberID) {
  bool found = false;
  memberID = -1;
  tree.Clear();
  if (text.empty()) {
    // MemberList keeps its old content here; the methods that hand out member facts test
    // MemberFound as well and so treat the member as absent.
    MemberFound = false;
    ShowPromptMessage("请输入查询内容！", "Message");
    return false;
  }
  TZEKClientDataSet& condition = Condition(SharedModule());
  try {
    condition.Edit();
    // A certificate is searched by two fields, its type and its number. For the other kinds, kind
    // is itself the name of the condition field.
    if (kind == "IdentTypeID") {
      condition.FieldByName("IdentTypeID").SetAsString(certificateType);
      condition.FieldByName("IdentCode").SetAsString(text);
    } else {
      condition.FieldByName(kind).SetAsString(text);
    }
    condition.Post();
  } catch (...) {
    // Without this the condition record would stay in edit state with a half-entered search.
    TZEKDataModule::CancelOpenEdit(condition);
    throw;
  }
  // This reads the posted record, so it has to come after Post. Fields left from an earlier search
  // are sent along too until ResetSearchMemberCondition has cleared them.
  GetUserInfoConditionRecord();
  try {
    // Set before the query, so that an exception from it leaves the state at "not found". The old
    // list is replaced only once an answer has arrived.
    MemberFound = false;
    MemberIndex = 0;
    const std::unique_ptr<TMemberUserInfoList_WBN> answer = MemberSysAgentIntf()->GetUserInfo(QueryCondition);
    MemberList.Clear();
    // A member without a numeric id cannot be chosen or posted to: as if not found.
    for (int i = 0; i < answer->Count(); ++i)
      if (MemberIdOf(answer->Items(i)->memberID)) MemberList.Add(*answer->Items(i));
    if (MemberList.Count() > 0) {
      MemberFound = true;
      found = true;
      // The id is certain to parse, because the loop above kept no member whose id does not.
      memberID = *MemberIdOf(MemberList.First()->memberID);
      PopulateVST_MemberInfo(tree);
    }
  } catch (const std::exception&) {
    ShowPromptMessage("无法查询会员，请与管理员联系！", "Message");
  }
  return found;
}

void TTicketOfficeShowImpl::ResetSearchMemberCondition() {
  TZEKClientDataSet& condition = Condition(SharedModule());
  condition.Edit();
  for (const char* field : {"MemberID", "MemberName", "IdentTypeID", "IdentCode", "Telephone", "Mobile", "NickName",
                            "IsMember", "IsValid", "BeginValidity", "EndValidity", "CarID"})
    condition.FieldByName(field).Clear();
  condition.Post();
}

void TTicketOfficeShowImpl::GetUserInfoConditionRecord() {
  TZEKClientDataSet& condition = Condition(SharedModule());
  const auto text = [&](const char* field) {
    return condition.IsEmpty() ? std::string() : condition.FieldByName(field).AsString();
  };
  TQueryUserInfoConditionRecord_WBN& q = QueryCondition;
  q.memberID = text("MemberID");
  q.memberNum = text("CarID");
  q.memberName = text("MemberName");
  q.certificate.Code = text("IdentTypeID");
  q.certificate.Name.clear();
  q.certificateNum = text("IdentCode");
  q.phoneNum = text("Telephone");
  q.mobileNum = text("Mobile");
  const std::string* fields[] = {&q.memberID,       &q.memberNum, &q.memberName, &q.certificate.Code,
                                 &q.certificateNum, &q.phoneNum,  &q.mobileNum};
  // IsEmpty[i] describes fields[i], so the array above has to keep the order of the flags. A
  // search by mobile number alone leaves just the last of the seven flags false.
  for (std::size_t i = 0; i < q.IsEmpty.size(); ++i) q.IsEmpty[i] = fields[i]->empty();
}

void TTicketOfficeShowImpl::InitVST_MemberInfo(TZEKMemberTreeModel& tree) { tree.Clear(); }

void TTicketOfficeShowImpl::PopulateVST_MemberInfo(TZEKMemberTreeModel& tree) {
  std::vector<TMemberInfoNodeData> nodes;
  nodes.reserve(static_cast<std::size_t>(MemberList.Count()));
  for (int i = 0; i < MemberList.Count(); ++i) nodes.push_back(NodeDataOf(*MemberList.Items(i)));
  tree.SetMembers(std::move(nodes));
}

std::string TTicketOfficeShowImpl::VST_MemberInfoGetText(const TZEKMemberTreeModel& tree, int node, int column) {
  const TMemberInfoNodeData* member = tree.Member(node);
  return member != nullptr ? TZEKMemberTreeModel::Text(*member, column) : std::string();
}

void TTicketOfficeShowImpl::SetMemberSaleClass(const std::string& memberID, const std::string& memberType,
                                               std::string& defaultClassCode, std::string& memberMessage) {
  // Without a found member the sale classes are those for a non-member and there is no message; a
  // found member that cannot be matched to the id gets a message as well.
  if (!MemberFound) {
    SetSaleClassOfListShow(false, memberType, defaultClassCode);
    memberMessage.clear();
    return;
  }
  const std::optional<int> id = MemberIdOf(memberID);
  bool known = id.has_value() && MemberList.Count() > 0;
  // Only a positive id is looked up, and it moves MemberIndex for the later calls. With "0" or
  // "-1" the member at the present MemberIndex is used instead.
  if (known && *id > 0) {
    MemberIndex = MemberList.Find(memberID);
    known = MemberIndex >= 0;
  }
  const TMemberUserInfoRecord_WBN* member = known ? ChosenMember(*this) : nullptr;
  if (member == nullptr) {
    SetSaleClassOfListShow(false, memberType, defaultClassCode);
    memberMessage = "无该会员或者用户";
    return;
  }
  SetSaleClassOfListShow(member->memberValid, memberType, defaultClassCode);
  memberMessage = (member->memberValid ? "有效的" : "无效的") + member->memberTypeName + "!";
}

std::string TTicketOfficeShowImpl::GetClientType(bool memberFlag) {
  const TMemberUserInfoRecord_WBN* member = ChosenMember(*this);
  if (MemberFound && memberFlag && member != nullptr) return member->memberType;
  // Sales without a chosen member, and sales not made as member sales, go under this client type.
  return "3";
}

int TTicketOfficeShowImpl::GetMemberID(bool memberFlag, int memberID) {
  // An order carries the id only if it is a member sale, a member was found and the id is
  // positive: (true, 42) with a member found gives 42, (false, 42) gives -1.
  return memberFlag && MemberFound && memberID > 0 ? memberID : -1;
}

std::string TTicketOfficeShowImpl::GetIDentTypeID() {
  const TMemberUserInfoRecord_WBN* member = ChosenMember(*this);
  if (!MemberFound || member == nullptr) return {};
  TCADBPipe pipe;
  TZEKClientDataSet rows;
  // The member system's certificate code is translated into the id the client rows use. A code the
  // table does not hold gives empty text.
  rows.SetData(pipe.GetData(ContextText, "SELECT IDENTTYPEID FROM ZEK_MEMBER_IDENTTYPE WHERE CERTIFICATETYPE = " +
                                             QuotedStr(member->certificate.Code)));
  if (!rows.Active() || rows.IsEmpty()) return {};
  rows.First();
  return rows.FieldByName("IDENTTYPEID").AsString();
}

void TTicketOfficeShowImpl::PostClientInfoByMemberInfo(TZEKClientDataSet& clientRows, const std::string& address,
                                                       const std::string& comment) {
  const TMemberUserInfoRecord_WBN* member = ChosenMember(*this);
  if (!MemberFound || member == nullptr) return;  // no member: the client row stays as entered
  // The query runs before the row is put into edit, so a failing query leaves the client row
  // untouched.
  const std::string identType = GetIDentTypeID();
  try {
    clientRows.Edit();
    clientRows.FieldByName("CName").SetAsString(member->memberName);
    // An address passed in takes precedence over the one stored for the member.
    clientRows.FieldByName("CAddress").SetAsString(address.empty() ? member->sAddress : address);
    clientRows.FieldByName("Tel").SetAsString(member->phoneNum);
    clientRows.FieldByName("CellPhone").SetAsString(member->mobileNum);
    // A certificate the table does not know leaves the type empty (not 0) in a number field too.
    if (identType.empty()) clientRows.FieldByName("IDentTypeID").Clear();
    else clientRows.FieldByName("IDentTypeID").SetAsString(identType);
    clientRows.FieldByName("IDentCode").SetAsString(member->certificateNum);
    clientRows.FieldByName("Comment").SetAsString(comment);
    clientRows.Post();
  } catch (...) {
    TZEKDataModule::CancelOpenEdit(clientRows);
    throw;
  }
}

std::string TTicketOfficeShowImpl::GetMemberAddress() {
  const TMemberUserInfoRecord_WBN* member = ChosenMember(*this);
  return MemberFound && member != nullptr ? member->sAddress : std::string();
}

bool TTicketOfficeShowImpl::SaveMemberSaleInfo(TMemberInfoRecord_HOTQ& purchase, bool print) {
  return MemberSysAgentIntf()->ComsumeInfoPost(purchase, true, print);
}

}  // namespace zek

/*
 * Checks the record lists and the lookup tables behind the member data. The member list owns
 * copies of its records, while the ticket list merely points at lines owned elsewhere. The
 * certificate table is filled on first use by a query that carries the current login, is kept once
 * it has rows, and is dropped when the package unloads. The package also holds its own copy of the
 * login context, so several tests change the login and reload the package in a deliberate order.
 */
#include <gtest/gtest.h>

#include "MemberSysFixture.h"

namespace zek {
namespace {

using test::ContextText;
using test::MemberSysFixture;

// Gives each record the same certificate and balance, so copies can be checked for these fields as
// well as for the id.
TMemberUserInfoRecord_WBN Member(const std::string& id, const std::string& name = {}) {
  TMemberUserInfoRecord_WBN m;
  m.memberID = id;
  m.memberName = name;
  m.certificate = {"01", "身份证", 0};
  m.memberBalance = "1.00";
  return m;
}

// Runs one list through its operations in sequence, so each expected index or count builds on the
// steps before it.
TEST(MemberUserInfoListTest, TheListKeepsItsOwnCopies) {
  TMemberUserInfoList_WBN list;
  EXPECT_EQ(list.Find("1"), -1);
  TMemberUserInfoRecord_WBN a = Member("1", "甲"), b = Member("2", "乙"), c = Member("3", "丙");
  EXPECT_EQ(list.Add(a), 0);
  EXPECT_EQ(list.Add(b), 1);
  // Inserting at 0 shifts the others back, and the order of ids becomes 3, 1, 2. That is why
  // Find("2") gives index 2 below.
  list.Insert(0, c);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.First()->memberID, "3");
  EXPECT_NE(list.First(), &c) << "a copy, not the caller's record";
  EXPECT_EQ(list.Items(1)->memberName, "甲");
  EXPECT_EQ(list.Last()->memberID, "2");
  a.memberName = "changed";
  EXPECT_EQ(list.Items(1)->memberName, "甲");

  EXPECT_EQ(list.Find("2"), 2);
  EXPECT_EQ(list.Find("02"), -1) << "exact comparison";
  EXPECT_EQ(list.IndexOf(&a), -1) << "references are compared, not contents";
  EXPECT_EQ(list.IndexOf(list.Items(2)), 2);
  // The list holds three members here, and its text form is empty all the same.
  EXPECT_EQ(list.AsString(), "");

  // Extract takes the entry out and hands its ownership to the caller, so the record remains
  // usable after leaving the list. For a pointer that is not in the list it returns null and
  // changes nothing.
  std::unique_ptr<TMemberUserInfoRecord_WBN> taken = list.Extract(list.Items(0));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->memberID, "3");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Extract(&a), nullptr);

  // Remove returns the index the entry had. Id 1 goes, and id 2 is the one left.
  EXPECT_EQ(list.Remove(list.First()), 0);
  EXPECT_EQ(list.Count(), 1);
  // The replacement passes in as a unique_ptr: the list takes over this object instead of copying
  // it.
  list.SetItems(0, std::make_unique<TMemberUserInfoRecord_WBN>(Member("9")));
  EXPECT_EQ(list.First()->memberID, "9");
  EXPECT_THROW(list.Items(5), std::out_of_range);
  // The list has one entry, so position 3 lies beyond its end. Such an index raises instead of
  // being moved to the end.
  EXPECT_THROW(list.Insert(3, a), std::out_of_range);

  // Copying the list copies the records too, so clearing the original leaves the copy intact.
  TMemberUserInfoList_WBN copy(list);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_NE(copy.First(), list.First());
  EXPECT_EQ(copy.First()->memberID, "9");
  list.Clear();
  EXPECT_EQ(copy.First()->certificate.Name, "身份证");

  TMemberUserInfoRecord_WBN target;
  TMemberUserInfoList_WBN::CopyListItem(b, target);
  EXPECT_EQ(target.memberID, "2");
  EXPECT_EQ(target.certificate.Code, "01");
  EXPECT_EQ(target.memberBalance, "1.00");
}

TEST(TicketInfoRecordListTest, TheListDoesNotOwnItsLines) {
  // One line lives on the heap and one on the stack. If the list deleted its entries, b would be
  // freed wrongly when the list goes out of scope, as it is still listed then.
  auto a = std::make_unique<TTicketInfoRecord_HOTQ>(TTicketInfoRecord_HOTQ{"A", "100", "1", "100"});
  TTicketInfoRecord_HOTQ b{"B", "80", "2", "160"};
  {
    TTicketInfoRecordList_HOTQ list;
    EXPECT_EQ(list.Find("A"), -1);
    EXPECT_EQ(list.Add(a.get()), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Find("B"), 1);
    EXPECT_EQ(list.Find("b"), -1);
    EXPECT_EQ(list.Items(0), a.get());
    EXPECT_EQ(list.Remove(a.get()), 0);
    EXPECT_EQ(list.First(), &b);
  }  // the list goes; the lines stay with their owners
  EXPECT_EQ(a->CostSum, "100");
  EXPECT_EQ(b.PriceLevel, "B");
}

// The two functions are inverse for "1" and "0". Other texts, "01" included, read as not valid.
TEST(MemberTypeValueTest, OnlyOneIsValid) {
  EXPECT_TRUE(GetIsValidMemberType_WBN("1"));
  EXPECT_FALSE(GetIsValidMemberType_WBN("0"));
  EXPECT_FALSE(GetIsValidMemberType_WBN(""));
  EXPECT_FALSE(GetIsValidMemberType_WBN("01"));
  EXPECT_EQ(GetIsValidMemberTypeValue_WBN(true), "1");
  EXPECT_EQ(GetIsValidMemberTypeValue_WBN(false), "0");
}

// ---- type tables ----

class TypeTableTest : public MemberSysFixture {};

TEST_F(TypeTableTest, CustomerTypes) {
  const auto& table = _GetCustomerTypeInfoArr_WBN();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].Code, "1");
  EXPECT_EQ(table[0].Name, "会员");
  EXPECT_EQ(table[1].Name, "用户");
  EXPECT_EQ(GetCustomerTypeDisplayName("3"), "普通购票者");
  EXPECT_EQ(GetCustomerTypeDisplayName("4"), "");
  EXPECT_EQ(&_GetCustomerTypeInfoArr_WBN(), &table) << "one table for the process";
}

// The rows are inserted out of order with ids 7, 2 and 10, and must come back as 2, 7, 10, hence
// codes 05, 07, 99. Sorting the ids as text would put 10 first.
TEST_F(TypeTableTest, CertificateTypesComeFromTheServerForTheCurrentLoginNode) {
  ws.Server().Exec(
      "INSERT INTO ZEK_MEMBER_IDENTTYPE VALUES ('0002', 7, '学生证', '07'), ('0002', 2, '驾驶证', '05'),"
      " ('0002', 10, '其他', '99')");
  // The runtime's login changed after the package loaded: the table reads the current one.
  test::LogIn("0002", "U77");
  const auto& table = _GetCertificateTypeInfoArr_WBN();
  ASSERT_EQ(Queries().size(), 1u);
  EXPECT_EQ(Queries()[0],
            "SELECT IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE FROM ZEK_MEMBER_IDENTTYPE WHERE NODECODE = '0002' "
            "ORDER BY IDENTTYPEID");
  EXPECT_EQ(Contexts()[0], ContextText("0002", "U77"));
  // The look-up also replaced the package's own context with the current login.
  EXPECT_EQ(MemberSysPackageContext(), ContextText("0002", "U77"));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].Code, "05");
  EXPECT_EQ(table[0].Name, "驾驶证");
  // The row's id is 2, but the record's ID stays 0: the id serves to sort the rows and is not
  // stored.
  EXPECT_EQ(table[0].ID, 0);
  EXPECT_EQ(table[1].Code, "07");
  EXPECT_EQ(table[2].Code, "99");
  EXPECT_EQ(GetCertificateTypeDisplayName("07"), "学生证");
  EXPECT_EQ(GetCertificateTypeDisplayName("7"), "");
  EXPECT_EQ(Queries().size(), 1u) << "a filled table is not read again";
}

TEST_F(TypeTableTest, AnEmptyAnswerIsAskedAgainAndAFailureRaises) {
  test::LogIn("0404");
  EXPECT_TRUE(_GetCertificateTypeInfoArr_WBN().empty());
  EXPECT_EQ(GetCertificateTypeDisplayName("01"), "");
  // Both calls above sent a query. An empty table looks the same as one not yet filled, so it is
  // asked for again on the next use.
  EXPECT_EQ(Queries().size(), 2u);

  ws.Server().Stop();
  EXPECT_THROW(_GetCertificateTypeInfoArr_WBN(), std::runtime_error);
  ws.Server().Restart();

  test::LogIn("01");
  EXPECT_EQ(_GetCertificateTypeInfoArr_WBN().size(), 5u) << "the demo rows of node 01";
  EXPECT_EQ(GetCertificateTypeDisplayName("99"), "其他");
}

// Loading takes a copy of the runtime's context. The later login as 0004 changes the runtime,
// while the package still reports 0003 until something refreshes its copy.
TEST_F(TypeTableTest, ThePackageContextIsCopiedWhenThePackageLoads) {
  test::LogIn("0003", "LOADER");
  ReloadPackage();
  test::LogIn("0004");
  EXPECT_EQ(MemberSysPackageContext(), ContextText("0003", "LOADER"));
  EXPECT_EQ(_ZEKContext(), ContextText("0004"));

  // A runtime whose context does not read back (a line break inside a field) leaves the
  // package with an empty one.
  ClientRuntime().LoginContext().SetOwnerGroup("G\r\nnot a context");
  // Confirms the precondition of the next step: this context text really cannot be parsed back.
  ASSERT_THROW(TZEKContext().SetAsString(_ZEKContext()), EZEKContextError);
  ReloadPackage();
  EXPECT_EQ(MemberSysPackageContext(), TZEKContext().AsString());
}

TEST_F(TypeTableTest, UnloadingEmptiesTablesAddressesAndTheAgentReference) {
  // A distinctive address shows that the agent's creation read the row from the server.
  ws.Server().Exec("UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = 'http://127.0.0.1:9/x' WHERE ADDRESSTYPE = 'G'");
  auto agent = MemberSysAgentIntf();
  EXPECT_FALSE(_GetCertificateTypeInfoArr_WBN().empty());
  EXPECT_EQ(_MemberSysSoapURL_WBN, "http://127.0.0.1:9/x");
  MemberSysPackageFinalize();
  EXPECT_TRUE(_MemberSysSoapURL_WBN.empty());
  EXPECT_TRUE(_MemberSysWSDLURL_WBN.empty());
  // A count of 1 means that the test holds the last reference.
  EXPECT_EQ(agent.use_count(), 1) << "the package let go of its agent";
  MemberSysPackageInitialize();
  auto next = MemberSysAgentIntf();
  // The old agent is still alive here, so its memory cannot have been reused and different
  // pointers do prove a new object.
  EXPECT_NE(next.get(), agent.get());
}

}  // namespace
}  // namespace zek

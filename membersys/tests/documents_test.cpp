/*
 * Checks the member XML in both directions. Answer texts go through TMemberUserInfoXmlDM_WBN into
 * a member list, whose certificate names come from a table fetched by an SQL query, or through
 * LoadDataFromXML, Loaddata and Newdata into element bindings on a live document. On the way out,
 * a purchase record with its ticket lines becomes a posted UTF-8 text and a GB2312 Print.xml, and
 * both are parsed back and compared by the same helper. Tests that need the certificate table or
 * the program folder derive from MemberSysFixture, which supplies the server, the query log and
 * the folders.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "MemberSysFixture.h"
#include "zek/foundation/cp936.h"
#include "zek/membersys/uCoreMemberSysErrorRes_WBN.h"

namespace zek {
namespace {

using test::MemberSysFixture;
using test::ReadWholeFile;

class MemberListTest : public MemberSysFixture {};

// The XML comment and the line breaks between the elements must not count as children of data, so
// exactly two members are expected. The second dataitem carries two attributes and shows what the
// absent ones read as.
TEST_F(MemberListTest, ReadsEveryAttributeWithTheCertificateDisplayName) {
  TMemberUserInfoXmlDM_WBN dm(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<data>\n"
      "  <!-- two members -->\n"
      "  <dataitem memberID=\"12\" memberNum=\"C001\" memberValid=\"1\" memberName=\"张&amp;三\" memberType=\"V\" "
      "memberTypeName=\"金卡\" cardType=\"G\" cardTypeName=\"金\" certificateType=\"02\" certificateNum=\"E123\" "
      "phoneNum=\"010-1\" mobileNum=\"139\" sAddress=\"北京 &lt;东城&gt;\" sEmail=\"a@b.c\" memberBalance=\"99.50\"/>\n"
      "  <dataitem memberID=\"13\" certificateType=\"77\"/>\n"
      "</data>\n");
  auto list = dm.GetUserInfoList();
  ASSERT_EQ(list->Count(), 2);
  const TMemberUserInfoRecord_WBN& m = *list->Items(0);
  EXPECT_EQ(m.memberID, "12");
  EXPECT_EQ(m.memberNum, "C001");
  EXPECT_TRUE(m.memberValid);
  // The reader resolves entities, so &amp; in the attribute arrives as a plain ampersand.
  EXPECT_EQ(m.memberName, "张&三");
  EXPECT_EQ(m.memberType, "V");
  EXPECT_EQ(m.memberTypeName, "金卡");
  EXPECT_EQ(m.cardType, "G");
  EXPECT_EQ(m.cardTypeName, "金");
  EXPECT_EQ(m.certificate.Code, "02");
  // The answer carries just the code 02. The name is looked up in the certificate table while the
  // text is read, so this line depends on the server's rows and not on the XML.
  EXPECT_EQ(m.certificate.Name, "护照");
  EXPECT_EQ(m.certificateNum, "E123");
  EXPECT_EQ(m.phoneNum, "010-1");
  EXPECT_EQ(m.mobileNum, "139");
  EXPECT_EQ(m.sAddress, "北京 <东城>");
  EXPECT_EQ(m.sEmail, "a@b.c");
  EXPECT_EQ(m.memberBalance, "99.50");
  const TMemberUserInfoRecord_WBN& other = *list->Items(1);
  EXPECT_EQ(other.memberID, "13");
  EXPECT_EQ(other.memberName, "") << "an absent attribute reads as empty";
  EXPECT_FALSE(other.memberValid);
  EXPECT_EQ(other.certificate.Code, "77");
  EXPECT_EQ(other.certificate.Name, "") << "a code that is not in the table has no name";
}

// memberValid is compared as an exact string. There is no trimming and no boolean parsing, which
// is why " 1" and "true" both come out as false.
TEST_F(MemberListTest, OnlyOneReadsAsValid) {
  for (const auto& [value, valid] : std::vector<std::pair<std::string, bool>>{
           {"1", true}, {"0", false}, {"", false}, {"true", false}, {" 1", false}}) {
    SCOPED_TRACE(value);
    // The constructor that takes a text reads it at once, so the list can be checked without a
    // call to SetXmlString.
    TMemberUserInfoXmlDM_WBN dm("<data><dataitem memberValid=\"" + value + "\"/></data>");
    EXPECT_EQ(dm.UserInfoList().Items(0)->memberValid, valid);
  }
}

// One reader is reused across good and bad texts, so the counts below depend on the order of the
// calls: 0 after the empty document, 2 after the half-read one, and still 2 after the wrong root.
TEST_F(MemberListTest, EmptyListWrongNamesAndBrokenText) {
  TMemberUserInfoXmlDM_WBN dm;
  dm.SetXmlString("<data/>");
  EXPECT_EQ(dm.GetUserInfoList()->Count(), 0);

  try {
    // Children are taken in document order. Members 1 and 2 are already in the list when the
    // element named item is met and raises.
    dm.SetXmlString("<data><dataitem memberID=\"1\"/><dataitem memberID=\"2\"/><item memberID=\"3\"/></data>");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), SE_InvalidXMLFormat_WBN);
  }
  EXPECT_EQ(dm.UserInfoList().Count(), 2) << "the members read before the wrong child stay";

  // The root name is checked before the old list is emptied. The two members of the previous text
  // therefore survive here, while a wrong child is noticed too late for that.
  try {
    dm.SetXmlString("<members><dataitem/></members>");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Parse Error: Invalid XML Format!");
  }
  EXPECT_EQ(dm.UserInfoList().Count(), 2) << "a wrong root leaves the list as it was";

  // Three kinds of broken input: a tag that is not closed, a text that is no XML, and character
  // data directly under data. The last one is well-formed, yet it is refused because a text node
  // is not a dataitem.
  EXPECT_THROW(dm.SetXmlString("<data><dataitem></data>"), std::runtime_error);
  EXPECT_THROW(dm.SetXmlString("会员服务暂停"), std::runtime_error);
  EXPECT_THROW(dm.SetXmlString("<data>text<dataitem/></data>"), std::runtime_error);
}

// The reader remembers the last text it read successfully and skips an identical one. The query
// count makes this visible, because a second read would have to fill the emptied certificate table
// again.
TEST_F(MemberListTest, TheSameTextIsNotReadTwiceUnlessItFailed) {
  const std::string answer = "<data><dataitem memberID=\"5\" certificateType=\"01\"/></data>";
  TMemberUserInfoXmlDM_WBN dm(answer);
  ASSERT_EQ(Queries().size(), 1u) << "reading asked for the certificate types";

  ReloadPackage();  // empties the certificate types: reading again would ask the server
  dm.SetXmlString(answer);
  // The count is still the 1 from the constructor. A second read would have made it 2.
  EXPECT_EQ(Queries().size(), 1u) << "an unchanged text is not read again";
  auto first = dm.GetUserInfoList();
  auto second = dm.GetUserInfoList();
  ASSERT_EQ(second->Count(), 1);
  EXPECT_NE(first->Items(0), second->Items(0)) << "each list has its own copies";
  // The name was stored in the record during the one read, so emptying the certificate table
  // afterwards does not take it away.
  EXPECT_EQ(second->Items(0)->certificate.Name, "身份证");

  // A failed text is not kept: the same text fails again instead of passing silently.
  const std::string bad = "<data><dataitem memberID=\"6\"/><x/></data>";
  // The first dataitem is good and the failure comes from x, so the text fails after part of it
  // was read. The second call must raise as well, which it would not if the text had been
  // remembered before the reading succeeded.
  EXPECT_THROW(dm.SetXmlString(bad), std::runtime_error);
  EXPECT_THROW(dm.SetXmlString(bad), std::runtime_error);
}

// The service's answers arrive as text; a declaration inside them naming a one-byte
// encoding must not make the reader decode the characters a second time.
TEST_F(MemberListTest, ADeclaredEncodingDoesNotChangeTheText) {
  // The strings are UTF-8 whatever the declaration says. If ISO-8859-1 were obeyed, the two bytes
  // C3 A9 of é would turn into the two characters Ã and ©, and each Chinese character into three.
  for (const char* encoding : {"ISO-8859-1", "latin1", "GB2312", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    const std::string head = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
    TMemberUserInfoXmlDM_WBN dm(head + "<data><dataitem memberName=\"张三\" sAddress=\"café\"/></data>");
    ASSERT_EQ(dm.UserInfoList().Count(), 1);
    EXPECT_EQ(dm.UserInfoList().Items(0)->memberName, "张三");
    EXPECT_EQ(dm.UserInfoList().Items(0)->sAddress, "café");

    // The binding reader has to follow the same rule as the list reader, for attributes as well as
    // for element text.
    auto card = LoadDataFromXML(head + "<data><dataitem memberName=\"钱七\"/><book><status>有效</status></book></data>");
    EXPECT_EQ(card->Dataitem()->Get_MemberName(), "钱七");
    EXPECT_EQ(card->Book()->Get_Status(), "有效");
  }
}

// The certificate table is still empty when the server stops, so the read has to ask and fails.
// The dataitem has no certificateType at all: the look-up is made even for an empty code, and its
// error is passed on instead of leaving the name blank.
TEST_F(MemberListTest, ACertificateTableThatCannotBeReadFailsTheRead) {
  ws.Server().Stop();
  TMemberUserInfoXmlDM_WBN dm;
  EXPECT_THROW(dm.SetXmlString("<data><dataitem memberID=\"5\"/></data>"), std::runtime_error);
}

// Needs no fixture, because the bindings hand out raw attribute text. The certificate type stays
// the code 01 without a name, and memberValid stays the string "1" instead of becoming a bool.
TEST(MemberCardDocumentTest, BindingReadsAndWritesAttributesAndBookElements) {
  auto card = LoadDataFromXML(
      "<?xml version=\"1.0\"?><data><dataitem memberID=\"8\" memberNum=\"C8\" memberValid=\"1\" memberName=\"王五\" "
      "memberType=\"T\" certificateType=\"01\" certificateNum=\"110\" phoneNum=\"1\" mobileNum=\"2\" sAddress=\"3\" "
      "sEmail=\"4\" surplusCount=\"6\" Base64Image=\"AAEC\" sImageType=\"jpg\" iEntryNumber=\"2\" memberBalance=\"10\"/>"
      "<book><activity_name>春节演出</activity_name><date_check>2024-01-02</date_check>"
      "<date_start>2024-01-01</date_start><status>1</status></book></data>");
  auto item = card->Dataitem();
  EXPECT_EQ(item->Get_MemberID(), "8");
  EXPECT_EQ(item->Get_MemberNum(), "C8");
  EXPECT_EQ(item->Get_MemberValid(), "1");
  EXPECT_EQ(item->Get_MemberName(), "王五");
  EXPECT_EQ(item->Get_MemberType(), "T");
  EXPECT_EQ(item->Get_CertificateType(), "01");
  EXPECT_EQ(item->Get_CertificateNum(), "110");
  EXPECT_EQ(item->Get_PhoneNum(), "1");
  EXPECT_EQ(item->Get_MobileNum(), "2");
  EXPECT_EQ(item->Get_SAddress(), "3");
  EXPECT_EQ(item->Get_SEmail(), "4");
  EXPECT_EQ(item->Get_SurplusCount(), "6");
  EXPECT_EQ(item->Get_Base64Image(), "AAEC");
  EXPECT_EQ(item->Get_SImageType(), "jpg");
  EXPECT_EQ(item->Get_iEntryNumber(), "2");
  EXPECT_EQ(item->Get_memberBalance(), "10");
  auto book = card->Book();
  EXPECT_EQ(book->Get_Activity_name(), "春节演出");
  EXPECT_EQ(book->Get_Date_check(), "2024-01-02");
  EXPECT_EQ(book->Get_Date_start(), "2024-01-01");
  EXPECT_EQ(book->Get_Status(), "1");

  // Both writes go through bindings obtained earlier, and they must still be readable after the
  // owning card is released.
  item->Set_SEmail("x@y");
  book->Set_Status("2");
  card.reset();  // the element bindings keep the document alive
  EXPECT_EQ(item->Get_SEmail(), "x@y");
  EXPECT_EQ(book->Get_Status(), "2");

  // A new document answers reads of absent values with an empty string instead of raising.
  auto fresh = Newdata();
  EXPECT_EQ(fresh->Dataitem()->Get_MemberID(), "");
  fresh->Book()->Set_Activity_name("A&B");
  // Nothing was set on dataitem, yet the text contains it as an empty element ahead of book. The
  // ampersand is escaped on writing. Elements of book that were not set do not appear.
  EXPECT_NE(fresh->XML().find("<data><dataitem/><book><activity_name>A&amp;B</activity_name></book></data>"),
            std::string::npos)
      << fresh->XML();
  EXPECT_NE(fresh->XML().find("version=\"1.0\""), std::string::npos);

  // Unlike an absent value, a text without a root element is an error, and an empty string counts
  // as such a text.
  EXPECT_THROW(LoadDataFromXML("not xml"), std::runtime_error);
  EXPECT_THROW(LoadDataFromXML(""), std::runtime_error);
}

class MemberCardFileTest : public MemberSysFixture {};

// Here the declaration does matter, in contrast to texts handed over in memory: a file is raw
// bytes, and its declaration is what tells how to decode them.
TEST_F(MemberCardFileTest, AFileIsReadInTheCodePageItsDeclarationNames) {
  const auto path = Home() / "card.xml";
  for (const char* encoding : {"GB2312", "gbk"}) {
    SCOPED_TRACE(encoding);
    // The text is converted to code page 936, so the bytes agree with the declared name. 镕 is
    // written as the reference &#38229; because GB2312 has no code for it. The reference is plain
    // ASCII, survives the conversion and is resolved by the XML parser.
    test::WriteWholeFile(path, Utf8ToCp936(std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                           "\"?><data><dataitem memberName=\"王五\" sAddress=\"之夜 &#38229;\"/>"
                                           "<book><activity_name>春节演出</activity_name></book></data>"));
    auto card = Loaddata(path.string());
    EXPECT_EQ(card->Dataitem()->Get_MemberName(), "王五");
    EXPECT_EQ(card->Dataitem()->Get_SAddress(), "之夜 镕");
    EXPECT_EQ(card->Book()->Get_Activity_name(), "春节演出");
  }
  test::WriteWholeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><dataitem memberName=\"王五\"/></data>");
  EXPECT_EQ(Loaddata(path.string())->Dataitem()->Get_MemberName(), "王五");
  // Bytes that are no text in the declared code page are an error, not garbled names.
  test::WriteWholeFile(path, "<?xml version=\"1.0\" encoding=\"GB2312\"?><data><dataitem memberName=\"\xFF\xFF\"/></data>");
  // FF is not a valid lead byte in this code page, so the conversion has to fail.
  EXPECT_THROW(Loaddata(path.string()), std::runtime_error);
  EXPECT_THROW(Loaddata((Home() / "missing.xml").string()), std::runtime_error);
}

// ---- purchase document and Print.xml ----

class PurchaseDocumentTest : public MemberSysFixture {
protected:
  // Builds one purchase with two ticket lines. The base SetUp must run first, since it prepares
  // the environment that the tests write into.
  void SetUp() override {
    MemberSysFixture::SetUp();
    // names and fields are parallel arrays: entry i of one must describe entry i of the other.
    // Their order is that of this set-up, with MC_Cost before MC_CostType. The order in the
    // document is the reverse for these two and is stated in kDocumentOrder.
    const std::string names[20] = {"MC_Time",     "MC_PriceSum",    "MC_Cost",      "MC_CostType",
                                   "MC_MemberID", "MC_Discount",    "MC_bPost",     "MC_Address",
                                   "MC_UserName", "MC_PhoneNumber", "MC_PostMemo",  "MC_Creater",
                                   "MC_WareCode", "MC_WareName",    "MC_WareTime",  "MC_PlaceName",
                                   "MC_OrderCode", "MC_OrderSource", "MC_SaleClassName", "MC_InvoiceHead"};
    std::string* fields[20] = {&purchase.MC_Time,     &purchase.MC_PriceSum,    &purchase.MC_Cost,
                               &purchase.MC_CostType, &purchase.MC_MemberID,    &purchase.MC_Discount,
                               &purchase.MC_bPost,    &purchase.MC_Address,     &purchase.MC_UserName,
                               &purchase.MC_PhoneNumber, &purchase.MC_PostMemo, &purchase.MC_Creater,
                               &purchase.MC_WareCode, &purchase.MC_WareName,    &purchase.MC_WareTime,
                               &purchase.MC_PlaceName, &purchase.MC_OrderCode,  &purchase.MC_OrderSource,
                               &purchase.MC_SaleClassName, &purchase.MC_InvoiceHead};
    // Each field receives a value made from its own name, such as v-MC_Time, so two swapped
    // attributes show up in a comparison.
    for (int i = 0; i < 20; ++i) *fields[i] = "v-" + names[i];
    // One value gathers the hard cases: characters that need escaping in an attribute, and three
    // characters that GB2312 lacks, namely 镕, € and 😀.
    purchase.MC_WareName = "R&B <之夜> \"朱镕基\" €5 😀";
    purchase.MC_PostMemo = "";
    // The four values are price level, price, number and sum, so 180 times 2 gives 360. They are
    // strings and are written out as given.
    lines[0] = {"A", "180", "2", "360"};
    lines[1] = {"B", "80", "1", "80"};
    tickets.Add(&lines[0]);
    tickets.Add(&lines[1]);
    purchase.TicketList = &tickets;
  }

  // The list holds pointers to lines and purchase holds a pointer to the list. Members are
  // destroyed in reverse order, so with this declaration order the pointed-to objects outlive
  // their users.
  TTicketInfoRecord_HOTQ lines[2];
  TTicketInfoRecordList_HOTQ tickets;
  TMemberInfoRecord_HOTQ purchase;
};

// The attribute order the document must have. XML itself gives the order no meaning, but the tests
// fix it, so adding or moving an attribute in the writer means changing this list too.
const std::vector<std::string> kDocumentOrder = {
    "MC_Time",     "MC_PriceSum", "MC_CostType", "MC_Cost",        "MC_MemberID", "MC_Discount",      "MC_bPost",
    "MC_Address",  "MC_UserName", "MC_PhoneNumber", "MC_PostMemo", "MC_Creater",  "MC_WareCode",      "MC_WareName",
    "MC_WareTime", "MC_PlaceName", "MC_OrderCode", "MC_OrderSource", "MC_SaleClassName", "MC_InvoiceHead"};

// Compares a parsed document with the record it was made from. The caller must pass a document
// decoded to UTF-8, because the values are compared byte by byte with the record's strings.
void ExpectPurchaseDocument(const pugi::xml_document& doc, const TMemberInfoRecord_HOTQ& p) {
  pugi::xml_node root = doc.document_element();
  ASSERT_STREQ(root.name(), "MemberConsume");
  std::vector<std::string> names;
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
  EXPECT_EQ(names, kDocumentOrder);
  EXPECT_STREQ(root.attribute("MC_Cost").value(), p.MC_Cost.c_str());
  EXPECT_STREQ(root.attribute("MC_CostType").value(), p.MC_CostType.c_str());
  EXPECT_STREQ(root.attribute("MC_WareName").value(), p.MC_WareName.c_str());
  EXPECT_STREQ(root.attribute("MC_InvoiceHead").value(), p.MC_InvoiceHead.c_str());
  // The check is for presence, not value: reading a missing attribute in pugixml also yields an
  // empty string, so a comparison could not tell the two apart.
  EXPECT_TRUE(root.attribute("MC_PostMemo")) << "an empty value is written as an empty attribute";
  std::vector<std::vector<std::string>> consumes;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    EXPECT_STREQ(c.name(), "Consume");
    std::vector<std::string> values;
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
      // Name and value are joined so that one comparison covers names, values, their order and the
      // number of attributes of a line.
      values.push_back(std::string(a.name()) + "=" + a.value());
    }
    consumes.push_back(values);
  }
  EXPECT_EQ(consumes, (std::vector<std::vector<std::string>>{
                          {"CL_PriceLevel=A", "CL_WarePrice=180", "CL_WareNum=2", "CL_CostSum=360"},
                          {"CL_PriceLevel=B", "CL_WarePrice=80", "CL_WareNum=1", "CL_CostSum=80"}}));
}

// One call to SaveToXmlString returns the text to post and also writes Print.xml. Both forms must
// carry the same content although their encodings differ.
TEST_F(PurchaseDocumentTest, PostedTextAndPrintXmlCarryTheSameDocument) {
  TMemberUserInfoXmlDM_WBN dm;
  const std::string posted = dm.SaveToXmlString(purchase);
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(posted.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << posted;
  pugi::xml_document postedDoc;
  ASSERT_TRUE(postedDoc.load_string(posted.c_str()));
  ExpectPurchaseDocument(postedDoc, purchase);

  const std::string file = ReadWholeFile(PrintFolder() / "Print.xml");
  EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u) << file;
  // Characters GB2312 has no code for are numeric references, never dropped.
  EXPECT_NE(file.find("&#38229;"), std::string::npos) << "镕 is outside GB2312";
  // The number is the Unicode code point in decimal: U+20AC is 8364, and U+1F600 below is 128512,
  // one reference for the whole character and not two surrogates.
  EXPECT_NE(file.find("&#8364;"), std::string::npos) << "€";
  EXPECT_NE(file.find("&#128512;"), std::string::npos) << "😀";
  // Everything else is GB2312 bytes: 之夜 as D6AE D2B9, no UTF-8.
  EXPECT_NE(file.find("\xD6\xAE\xD2\xB9"), std::string::npos);
  EXPECT_EQ(file.find("之夜"), std::string::npos);
  pugi::xml_document fileDoc;
  // load_string takes its input as UTF-8 and disregards the declared encoding, so the bytes must
  // be converted before parsing.
  const std::string asUtf8 = Cp936ToUtf8(file);  // GB2312 is a subset of code page 936
  ASSERT_TRUE(fileDoc.load_string(asUtf8.c_str()));
  ExpectPurchaseDocument(fileDoc, purchase);
}

// An empty ticket list and a null one must give the same result, a root with its 20 attributes and
// no Consume child.
TEST_F(PurchaseDocumentTest, WithoutTicketLinesTheRootHasNoChildren) {
  TMemberUserInfoXmlDM_WBN dm;
  tickets.Clear();
  pugi::xml_document doc;
  dm.GetNativeXmlFromList(purchase, doc);
  EXPECT_FALSE(doc.document_element().first_child());
  EXPECT_EQ(std::distance(doc.document_element().attributes_begin(), doc.document_element().attributes_end()), 20);
  purchase.TicketList = nullptr;
  // The root closes itself directly after its last attribute, which shows that the null list
  // produced no child.
  EXPECT_NE(dm.SaveToXmlString(purchase).find("MC_InvoiceHead=\"v-MC_InvoiceHead\"/>"), std::string::npos);
}

TEST_F(PurchaseDocumentTest, EachPostingOverwritesPrintXmlAndAMissingFolderRaises) {
  TMemberUserInfoXmlDM_WBN dm;
  dm.SaveToXmlString(purchase);
  purchase.MC_OrderCode = "NEXT";
  // Removes the line of price level B by its index, which makes the second document shorter.
  // Finding B in the file afterwards would mean that the old content was not fully replaced.
  tickets.Delete(1);
  dm.SaveToXmlString(purchase);
  const std::string file = ReadWholeFile(PrintFolder() / "Print.xml");
  EXPECT_NE(file.find("MC_OrderCode=\"NEXT\""), std::string::npos);
  EXPECT_EQ(file.find("CL_PriceLevel=\"B\""), std::string::npos);

  std::filesystem::remove_all(PrintFolder());
  // The print file is part of the call's result, so the call raises when the file cannot be
  // written, even though the text to post could have been returned.
  EXPECT_THROW(dm.SaveToXmlString(purchase), std::exception);
  EXPECT_FALSE(std::filesystem::exists(PrintFolder())) << "the folder is not created";
}

}  // namespace
}  // namespace zek

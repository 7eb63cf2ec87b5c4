// The ticket-face records against the face service of the demo server, over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zek/domain/ticketface/ZEKTicketFaceRecords.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCATicketFaceShow.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/testing/dataset_texts.h"

namespace zek {
namespace {


TEST(TicketStyleName, EachStyleHasItsName) {
  // From style 3 on, the number in the name is the style less 2, so "3" gives 分区票1 and "9" gives
  // 分区票7. An empty style must give an empty name.
  const struct {
    const char* style;
    const char* name;
  } cases[] = {{"1", "正式票"}, {"2", "代用票"}, {"3", "分区票1"}, {"4", "分区票2"}, {"9", "分区票7"}, {"", ""}};
  // The style is streamed into the message so that a failure shows which row of the table broke.
  for (const auto& c : cases) EXPECT_EQ(ZEKTicketStyleName(c.style), c.name) << c.style;
}

TEST(TicketFaceRecords, SizesKeysAndLabels) {
  const auto face = ZEKTicketFaceFields();
  const auto element = ZEKTicketElementFields();
  const auto section = ZEKTicketSectionFields();
  const auto& style = face[static_cast<size_t>(ZEKFindField(face, "TICKETSTYLE"))];
  EXPECT_EQ(style.Type, TZEKFieldType::FixedChar);
  EXPECT_EQ(style.Size, 1);
  EXPECT_TRUE(style.Required);
  EXPECT_TRUE(style.ProviderFlags & ZEKProviderFlag::InKey);
  EXPECT_FALSE(style.Visible);
  EXPECT_EQ(face[static_cast<size_t>(ZEKFindField(face, "PRINTNAME"))].ShownLabel(), "打印机名称");
  // Only the number of nested fields is compared, so a field added to the element list must also
  // reach the face's qryElement.
  EXPECT_EQ(face[static_cast<size_t>(ZEKFindField(face, "qryElement"))].Fields.size(), element.size());
  EXPECT_TRUE(element[static_cast<size_t>(ZEKFindField(element, "ELEMENTNO"))].ProviderFlags & ZEKProviderFlag::InKey);
  EXPECT_EQ(element[static_cast<size_t>(ZEKFindField(element, "CAPTION"))].Size, 255);
  const auto& code = section[static_cast<size_t>(ZEKFindField(section, "SECTIONCODE"))];
  EXPECT_EQ(code.Type, TZEKFieldType::FixedChar);
  EXPECT_EQ(code.Size, 8);
  EXPECT_TRUE(code.Required);
}

class TicketFaceRecordsOnServer : public ::testing::Test {
protected:
  testing::TZEKWorkstation ws;
  // Members are built in declaration order and destroyed in reverse, so ws outlives the data sets,
  // and sections outlives the three sets prepared with a pointer to it.
  TZEKClientDataSet sections{"cdsSectionList"}, face{"cdsFace"}, element{"cdsElement"}, section{"cdsSection"};

  void SetUp() override {
    const std::string context = ClientRuntime().LoginContext().AsString();
    sections.SetData(TCADBPipe().GetData(
        context, "SELECT SECTIONCODE, CNAME FROM ZEK_SECTION_SHOW WHERE NODECODE = '01' AND PRODUCTCODE = '00000001'"));
    // The sets are prepared before the face packet is loaded. Only face is given data here; the
    // tests then read element and section through whichever face row is current.
    ZEKPrepareTicketFaceSets(face, element, section, &sections);
    face.SetData(TCATicketFaceShow().GetTicketFace(context, "00000001"));
  }
};

TEST_F(TicketFaceRecordsOnServer, ThePacketLoadsIntoTheRecords) {
  ASSERT_TRUE(face.Active());
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(face, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(face, "STYLENAME"), (std::vector<std::string>{"正式票", "代用票", "分区票1", "分区票2"}));
  EXPECT_TRUE(face.FieldByName("STYLENAME").ReadOnly());

  // Moving the face to another row changes what element and section show. The move is asserted
  // because the counts below are those of style 1: ten elements and no sections.
  ASSERT_TRUE(face.Locate("TICKETSTYLE", TZEKValue::Text("1")));
  EXPECT_EQ(element.RecordCount(), 10);
  element.Last();
  EXPECT_EQ(element.FieldByName("ELEMENTNO").AsInteger(), 10);
  EXPECT_EQ(section.RecordCount(), 0);

  ASSERT_TRUE(face.Locate("TICKETSTYLE", TZEKValue::Text("3")));
  ASSERT_EQ(section.RecordCount(), 1);
  EXPECT_EQ(section.FieldByName("SECTIONTYPE").AsString(), "2");
  EXPECT_EQ(section.FieldByName("SECTIONCODE").AsString(), "03");
  EXPECT_EQ(section.FieldByName("SECTIONNAME").AsString(), "包厢");

  ASSERT_TRUE(face.Locate("TICKETSTYLE", TZEKValue::Text("4")));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(section, "SECTIONCODE"), std::vector<std::string>{"SG01"});
  // A section row without a name is still listed, and its name reads as empty text.
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(section, "SECTIONNAME"), std::vector<std::string>{""});

  // Sizes hold for what the windows write.
  element.First();
  // The row is put into edit state first, so that the throw expected next comes from the text's
  // length and not from the state of the set. The text has 17 letters and must be refused on
  // assignment, before any Post.
  element.Edit();
  EXPECT_ANY_THROW(element.FieldByName("FONTNAME").SetAsString("ABCDEFGHIJKLMNOPQ"));
  element.Cancel();
}

// A group row and a single section's row of the same code: only the section is named, and
// new rows take the face's keys.
TEST_F(TicketFaceRecordsOnServer, GroupRowsAreNotNamed) {
  // The current face decides which keys the appended section takes. The test sets only type and
  // code, so the node, product and style checked after Post must come from this face row.
  ASSERT_TRUE(face.Locate("TICKETSTYLE", TZEKValue::Text("3")));
  section.Append();
  section.FieldByName("SECTIONTYPE").SetAsString("1");
  section.FieldByName("SECTIONCODE").SetAsString("03");
  section.Post();
  EXPECT_EQ(section.FieldByName("NODECODE").AsString(), "01");
  EXPECT_EQ(section.FieldByName("PRODUCTCODE").AsString(), "00000001");
  EXPECT_EQ(section.FieldByName("TICKETSTYLE").AsString(), "3");
  // The loaded row stays first and the new one follows, so the two names below pair with types 2
  // and 1. Both rows have code 03, which shows that the name depends on the type as well as the
  // code.
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(section, "SECTIONTYPE"), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(section, "SECTIONNAME"), (std::vector<std::string>{"包厢", ""}));
}

TEST_F(TicketFaceRecordsOnServer, FacesStayInStyleOrder) {
  face.Append();
  face.FieldByName("NODECODE").SetAsString("01");
  face.FieldByName("PRODUCTCODE").SetAsString("00000001");
  // Style 0 sorts below the loaded styles 1 to 4, so the row appended last must come out first.
  face.FieldByName("TICKETSTYLE").SetAsString("0");
  face.Post();
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(face, "TICKETSTYLE"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  // Loading the packet counts as no change; only the posted row does.
  EXPECT_EQ(face.ChangeCount(), 1);
}

TEST(TicketOfficePackage, LoadsUnderItsName) {
  // The scope object has to stay alive while the list of loaded packages is read.
  TZEKPackageScope scope({ZEKUITicketOfficeShow_Package()});
  const auto loaded = LoadedZEKPackages();
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), "ZEKUITicketOfficeShow"), loaded.end());
}

}  // namespace
}  // namespace zek

// The face list, the designer, the section dialog and the face copy, run as the product
// window runs them: through the control-center tool registry, against the demo server over
// loopback, with the rows checked in SQLite afterwards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/support/printer.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/workstation.h"
#include "zek/ticketface/ZEKUITicketFaceShow.h"
#include "zek/ticketface/uCDTicketFaceShow.h"
#include "zek/ticketface/uUISetTicketFaceSection.h"
#include "zek/ticketface/uUITicketFaceCopyShow.h"
#include "zek/ticketface/uUITicketFacePropShow.h"
#include "zek/ticketface/uUITicketFaceShow.h"
#include "zek/ui/ZEKControls.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using testing::ZEKDataSetTexts;
using TList = std::function<void(TUITicketFaceShow&)>;
using TDesigner = std::function<void(TUITicketFacePropShow&)>;

constexpr const char* kProduct = "00000001";
// The name the snap-in service looks the tool up by. The test of a refused name uses the same text
// with one letter added.
constexpr const char* kTool = "TicketFaceShow";

// A node of the section tree: the top-level node, or one of its children.
QTreeWidgetItem& Node(QTreeWidget* tree, int top, int child = -1) {
  QTreeWidgetItem* node = tree->topLevelItem(top);
  if (node != nullptr && child >= 0) node = node->child(child);
  // QTreeWidget answers an index out of range with null. Throwing here turns a wrong tree shape
  // into a failed test instead of a null dereference. Node(tree, 0, 0) is the first child of the
  // first top-level node, and Node(tree, 1) is the second top-level node itself.
  if (node == nullptr) throw std::runtime_error("no such node in the section tree");
  return *node;
}

// An action's enabled state is worked out by its update handler, so it may still describe the row
// that was current before. Update runs first to make the answer fit the present row and selection.
bool Enabled(TZEKAction* action) {
  action->Update();
  return action->Enabled();
}

// Drives the tool through nested modal scripts. A test calls Product to prepare the server row and
// the product list, then RunTool to open the list window, and inside that callback Design to open
// the designer. The windows exist just while their callbacks run, so values needed later, such as
// a PDF path, are copied out. Members are destroyed in reverse order, so the service goes before
// the dataset and the workstation goes last.
class TicketFaceTool : public ::testing::Test {
protected:
  testing::TZEKWorkstation ws;
  TZEKPackageScope packages{{ZEKUITicketFaceShow_Package()}};
  TZEKClientDataSet products{"cdsProduct"};
  std::shared_ptr<IProductDSWrapper> wrapper = GetProductWrapperIntf();
  TpsCtrlCenterSnapInService service;

  // The wrapper was given the address of products, a member that dies with the fixture, so the
  // pointer is taken back here.
  void TearDown() override { wrapper->SetProductDataSet(nullptr); }

  TZEKContext& Context() { return ClientRuntime().LoginContext(); }

  // The product window's list holding the demo product, in this status, made by this user.
  void Product(const std::string& status, const std::string& creator, bool rows = true) {
    // The server row is changed before it is fetched, so the client's list and the database agree
    // at the start. Tests that want them to differ update the server again while a window is open.
    ws.Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '" + status + "', CREATEUSER = '" + creator +
                     "' WHERE PRODUCTCODE = '" + kProduct + "'");
    // With rows set to false the added condition 1 = 0 yields the same columns without a row,
    // which gives the tool an empty list instead of a missing one.
    products.SetData(TCADBPipe().GetData(
        Context().AsString(), std::string("SELECT PRODUCTCODE, CNAME, MAPCODE, STATUS, HAPPENTIME, CREATEUSER FROM "
                                          "ZEK_PRODUCT WHERE NODECODE = '01' AND PRODUCTCODE = '") +
                                  kProduct + "'" + (rows ? "" : " AND 1 = 0")));
    wrapper->SetProductDataSet(&products);
    InitialSnapInServiceIntf(service, &Context(), wrapper);
  }

  // Runs the tool as the product window's button does; the list window goes to `list`.
  void RunTool(TList list) {
    // The script is registered before the tool is started, because ExecuteSnapIn blocks while the
    // list window is open and the script has to run inside that call.
    ws.Modals().Expect<TUITicketFaceShow>([list](TUITicketFaceShow& w) {
      list(w);
      // Closing the window here lets ExecuteSnapIn return. The check allows for a script that has
      // already closed it.
      if (w.isVisible()) w.reject();
    });
    service.ExecuteSnapIn(kTool);
  }

  // Opens the designer through an action of the list (新建 or 编辑).
  void Design(TZEKAction* action, TDesigner designer) {
    // Works like RunTool one level down: the designer's script is queued first, then the action
    // opens the designer and blocks until it closes.
    ws.Modals().Expect<TUITicketFacePropShow>([designer](TUITicketFacePropShow& d) {
      designer(d);
      // A script that ran actOK with success, or actClose, has already closed the designer. After
      // a refused save it is still open and is rejected here.
      if (d.isVisible()) d.reject();
    });
    action->Execute();
  }

  void Goto(TCDTicketFaceShow& dm, const char* style) {
    // Makes the face with this style current, which is the row the actions and the element rows
    // then refer to. A failed ASSERT returns from this helper alone, so the calling script goes on
    // with whatever row was current.
    ASSERT_TRUE(dm.cdsFace.Locate("TICKETSTYLE", TZEKValue::Text(style))) << style;
  }

  // Counts rows of the demo product; the condition is joined with AND, so passing 1 = 1 counts
  // them all.
  std::int64_t Count(const std::string& table, const std::string& where) {
    return ws.Server().QueryInt("SELECT COUNT(*) FROM " + table + " WHERE PRODUCTCODE = '" + kProduct + "' AND " + where);
  }
  std::string Rows(const std::string& sql) {
    // Reads the database directly instead of through the client datasets, so it shows what was
    // really stored. Columns are joined by commas and each row ends in a semicolon: two rows of
    // two columns give 2,03;1,SG01; and no rows give an empty text.
    auto db = ws.Server().OpenDirect();
    TZEKStatement s(*db, sql);
    std::string out;
    while (s.Step()) {
      for (int c = 0; c < s.ColumnCount(); ++c) out += (c ? "," : "") + s.ColumnText(c);
      out += ";";
    }
    return out;
  }

  // Writes a face field as the designer's edit box does when typed into.
  static void Type(TZEKDBEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->setText(QString::fromStdString(text));
    // QLineEdit's setText emits neither textEdited nor editingFinished, so both are emitted by
    // hand, in the order real typing would produce them.
    emit edit->textEdited(QString::fromStdString(text));
    emit edit->editingFinished();
  }
};

// ---------------------------------------------------------------- the tool

TEST_F(TicketFaceTool, EnabledFollowsTheProductStatusAndTheList) {
  // Status 1 is off even with a product in the list, and status 2 is off once the list is empty.
  // Status 5 is on although its faces cannot be changed, because the tool also serves for looking.
  const struct {
    const char* status;
    bool rows;
    bool enabled;
  } cases[] = {{"1", true, false}, {"2", true, true}, {"5", true, true}, {"7", true, true}, {"2", false, false}};
  for (const auto& c : cases) {
    Product(c.status, "admin", c.rows);
    EXPECT_EQ(service.SnapInEnabled(kTool), c.enabled) << "status " << c.status << " rows " << c.rows;
  }
}

TEST_F(TicketFaceTool, OnlyTheCreatorChangesFacesOfANewOrReopenedProduct) {
  // The login user is admin, so the right to change needs both halves of the rule. Status 7 made
  // by admin passes; status 7 made by manager fails on the creator, and status 5 made by admin
  // fails on the status.
  const struct {
    const char* status;
    const char* creator;
    bool canModify;
  } cases[] = {{"2", "admin", true}, {"7", "admin", true}, {"7", "manager", false}, {"5", "admin", false},
               {"2", "manager", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("status ") + c.status + " creator " + c.creator);
    Product(c.status, c.creator);
    // The checks sit in a callback, so a window that never opened would skip them without a
    // failure. The flag, tested after RunTool, rules that out.
    bool ran = false;
    RunTool([&](TUITicketFaceShow& w) {
      ran = true;
      TCDTicketFaceShow& dm = *w.DataModule();
      EXPECT_EQ(w.Caption(), "票面选择");
      // logicalIndex(0) asks which column is shown first, so this checks the column move made in
      // FormShow and not the order of the dataset's fields.
      EXPECT_EQ(w.grdFace->ColumnTitle(w.grdFace->horizontalHeader()->logicalIndex(0)), "票种");
      // 附券在左边 is a yes/no flag: a check mark, as the other grids show theirs.
      const int subAtLeft = w.grdFace->FindColumn("SUBATLEFT");
      ASSERT_GE(subAtLeft, 0);
      EXPECT_EQ(w.grdFace->ColumnTitle(subAtLeft), "附券在左边");
      EXPECT_TRUE(w.grdFace->ShowsAsCheckMark(subAtLeft));
      EXPECT_FALSE(w.grdFace->ShowsAsCheckMark(w.grdFace->FindColumn("TICKETSTYLE")));
      EXPECT_EQ(dm.ProductCode(), kProduct);
      EXPECT_EQ(ZEKDataSetTexts(dm.cdsFace, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "3", "4"}));
      EXPECT_EQ(Enabled(dm.actInsert), c.canModify);
      // Style 3 is chosen because styles 1 and 2 can never be deleted; on those the delete action
      // would be off for a reason other than the edit right.
      Goto(dm, "3");
      EXPECT_EQ(Enabled(dm.actDelete), c.canModify);
      EXPECT_TRUE(Enabled(dm.actModify));
      EXPECT_TRUE(Enabled(dm.actRetrieve));
      EXPECT_FALSE(Enabled(dm.actHelp));
    });
    EXPECT_TRUE(ran);
  }
}

TEST_F(TicketFaceTool, RunsAgainAfterItsWindowsAreFreed) {
  Product("2", "admin");
  // One pass would not show a global left pointing at a freed window or module. The second and
  // third passes would pick such a pointer up, and the checks for null after each close name the
  // one left behind.
  for (int run = 0; run < 3; ++run) {
    RunTool([&](TUITicketFaceShow& w) {
      EXPECT_EQ(UITicketFaceShow, &w);
      EXPECT_EQ(CDTicketFaceShow, w.DataModule());
      Goto(*w.DataModule(), "4");
      Design(w.DataModule()->actModify, [&](TUITicketFacePropShow& d) {
        EXPECT_EQ(UITicketFacePropShow, &d);
        // The section dialog is opened and rejected as well, so that each pass takes the module
        // through creating and freeing it before the list window closes.
        ws.Modals().Expect<TUISetTicketFaceSection>([](TUISetTicketFaceSection& s) { s.reject(); });
        d.actSetSection->Execute();
      });
      EXPECT_EQ(UITicketFacePropShow, nullptr);
    });
    EXPECT_EQ(UITicketFaceShow, nullptr);
    EXPECT_EQ(CDTicketFaceShow, nullptr);
  }
}

TEST_F(TicketFaceTool, ARefusedToolNameIsAnError) {
  Product("2", "admin");
  // An unknown name must raise an error instead of doing nothing, or a mistyped registration would
  // go unnoticed.
  EXPECT_THROW(service.ExecuteSnapIn("TicketFaceShowX"), EpsSnapInError);
}

// ---------------------------------------------------------------- face list

TEST_F(TicketFaceTool, AnEmptySampleAnswerGivesOneMadeUpTicket) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TZEKClientDataSet& t = w.DataModule()->cdsTicket;
    // No printed ticket has been added, yet the designer needs values to draw, so cdsTicket holds
    // one made-up row. Exactly one is expected, since a second would leave open which row is
    // drawn.
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("SECTIONNAME").AsString(), "测试的分区");
    EXPECT_EQ(t.FieldByName("SECTIONDES").AsString(), "请从5号门进场，不得大声喧哗!");
    EXPECT_EQ(t.FieldByName("FULLSEATNAME").AsString(), "测试的分区 一楼 99排 999座");
    EXPECT_EQ(t.FieldByName("ORDERCODE").AsString(), "01234567");
    EXPECT_EQ(t.FieldByName("VIPMARK").AsString(), "VIP");
    EXPECT_EQ(t.FieldByName("GIFTMARK").AsString(), "Y");
    // The first 19 characters reach to the seconds, as in 2024-05-10 10:00:00, so a fraction that
    // the conversion may add does not matter.
    EXPECT_EQ(ZEKDateTimeToString(t.FieldByName("PRINTTIME").AsDateTime()).substr(0, 19), "2024-05-10 10:00:00");
    // The event time is not made up: it is the product's own, handed on through SetHappenTime.
    EXPECT_DOUBLE_EQ(t.FieldByName("HAPPENTIME").AsDateTime(), products.FieldByName("HAPPENTIME").AsDateTime());
  });
}

// The ticket printed last lends its texts; the sample printed from the designer carries
// codes that are not that ticket's (nor any sold one's).
TEST_F(TicketFaceTool, ATicketPrintedBeforeIsTheSampleButItsCodesAreNot) {
  Product("2", "admin");
  // This code differs from kZEKSampleBarCode, so finding it in the dataset or on the printed page
  // would prove that a sold ticket's code leaked into the sample.
  const char* sold = "0100000000000000042";
  // The ticket is stored as printed, with status P and a print time, and as no gift. Its section,
  // serial number, order and price should turn up in the sample, while its bar code and gift mark
  // should not.
  ws.Server().Exec("INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, "
                   "PRICELEVEL, PRICE, PARVALUE, ISGIFT, TICKETSERIAL, STATUS, PRINTTIME) VALUES ('" + std::string(sold) +
                   "', '01', 'S0000001', '00000001', '03', 3002001, 'A', 334.4, 334.4, 'N', 42, 'P', "
                   "'2024-05-09 18:00:00')");
  std::string pdf;
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    TZEKClientDataSet& t = dm.cdsTicket;
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("BARCODE").AsString(), kZEKSampleBarCode);
    EXPECT_EQ(t.FieldByName("SECTIONNAME").AsString(), "包厢");
    EXPECT_EQ(t.FieldByName("TICKETSERIAL").AsInteger(), 42);
    EXPECT_EQ(t.FieldByName("ORDERCODE").AsString(), "S0000001");
    EXPECT_DOUBLE_EQ(t.FieldByName("PARVALUE").AsFloat(), 334.4);
    EXPECT_NE(t.FieldByName("ROWNAME").AsString(), "99排");  // no made-up row beside it
    // Not a gift, yet the sample shows where the mark prints, not the field's name.
    EXPECT_EQ(t.FieldByName("GIFTMARK").AsString(), "Y");
    // The row's fields carry their labels, and the designer's field list shows them.
    std::vector<std::string> names;
    // A field without a label of its own answers with its name, so a label that differs from the
    // name counts as set.
    int labelled = 0;
    for (int i = 0; i < t.FieldCount(); ++i) {
      names.push_back(t.FieldDef(i).Name);
      if (t.Fields(i).DisplayLabel() != t.FieldDef(i).Name) ++labelled;
    }
    EXPECT_EQ(labelled, 24) << "all but TICKETMARK, SALETEL and QRCODE";
    EXPECT_EQ(t.FieldByName("BARCODE").DisplayLabel(), "条形码");
    EXPECT_EQ(t.FieldByName("SECTIONNAME").DisplayLabel(), "分区名称(中文)");
    EXPECT_EQ(t.FieldByName("ORDERCODE").DisplayLabel(), "订单号");
    TZEKFaceElement text;
    text.Type = "TEDBText";
    text.Caption = "PARVALUE";
    TZEKTicketElementDialog dialog(text, names, nullptr);
    // The box's model has two columns, the field name in column 0 and its label in column 1. The
    // row is therefore found by name and the label read from the neighbouring cell.
    QAbstractItemModel* list = dialog.CaptionBox()->model();
    ASSERT_EQ(list->rowCount(), static_cast<int>(names.size()));
    const QModelIndexList barcode = list->match(list->index(0, 0), Qt::DisplayRole, "BARCODE", 1, Qt::MatchExactly);
    ASSERT_EQ(barcode.size(), 1);
    EXPECT_EQ(list->index(barcode[0].row(), 1).data().toString().toStdString(), "条形码");
    EXPECT_EQ(dialog.CaptionBox()->currentText().toStdString(), "PARVALUE");
    Goto(dm, "1");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      d.actPrint->Execute();
      // The path is copied out because the designer, and LastPrinted with it, is gone once RunTool
      // returns.
      pdf = d.LastPrinted();
    });
  });
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // The codes are decoded from the printed page, so the check covers what a scanner would read and
  // not just the dataset. The sample code has to be there and the sold one absent.
  const std::string codes = testing::ZEKPdfPageCodes(pdf, ws.Home().path() + "/page");
  EXPECT_NE(codes.find(std::string("CODE-128:") + kZEKSampleBarCode), std::string::npos) << codes;
  EXPECT_NE(codes.find("QR-Code:"), std::string::npos) << codes;
  EXPECT_EQ(codes.find(sold), std::string::npos) << codes;
  // The sample code must also match no row in ZEK_TICKET, or a trial print could pass for a sold
  // ticket.
  EXPECT_EQ(ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET WHERE BARCODE = '" + std::string(kZEKSampleBarCode) +
                                 "'"),
            0);
}

TEST_F(TicketFaceTool, TheHintNamesTheSectionsOfTheClickedFace) {
  Product("5", "admin");
  // Face 3 already has section 03, 包厢, so this row gives it a second one and the hint has to join
  // two names with a carriage return. Face 1 gets the text for no sections. Face 4 has just a
  // group row, and its hint is empty.
  ws.Server().Exec("INSERT INTO ZEK_TICKETFACE_SECTION (NODECODE, PRODUCTCODE, TICKETSTYLE, SECTIONTYPE, SECTIONCODE) "
                   "VALUES ('01', '00000001', '3', '2', '01')");
  RunTool([&](TUITicketFaceShow& w) {
    const struct {
      const char* style;
      const char* hint;
    } cases[] = {{"1", "没有设置分区"}, {"3", "包厢\r池座"}, {"4", ""}};
    for (const auto& c : cases) {
      Goto(*w.DataModule(), c.style);
      // Called directly in place of a click in the grid; it reads the hint for the row Goto has
      // just made current.
      w.FaceRowClicked();
      EXPECT_EQ(w.Hint(), c.hint) << c.style;
    }
  });
}

TEST_F(TicketFaceTool, NewFaceTakesTheStyleAfterTheHighest) {
  Product("2", "admin");
  // Removing face 3 leaves 1, 2 and 4, which tells the highest style plus one from the first free
  // number: the new face must be 5, not 3. Its name counts from the first section face, so style 3
  // is 分区票1 and style 5 is 分区票3.
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE_ELEMENT WHERE TICKETSTYLE = '3'");
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE_SECTION WHERE TICKETSTYLE = '3'");
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE WHERE TICKETSTYLE = '3'");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Design(dm.actInsert, [&](TUITicketFacePropShow& d) {
      EXPECT_EQ(d.edtStyleName->Text(), "分区票3");
      EXPECT_EQ(dm.cdsFace.FieldByName("TICKETSTYLE").AsString(), "5");
      EXPECT_TRUE(Enabled(d.actOK));  // a new face is a change
      d.actOK->Execute();
      // A successful save accepts the dialog, so the designer is hidden before Design gets to its
      // own reject.
      EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsFace, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "4", "5"}));
    // Closing the designer of a new face leaves no face behind.
    Design(dm.actInsert, [&](TUITicketFacePropShow& d) { d.actClose->Execute(); });
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsFace, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "4", "5"}));
    // Zero changes shows that the abandoned row was taken back from the change log too, not merely
    // hidden from the list, so a later save cannot send it.
    EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
  });
  EXPECT_EQ(Rows("SELECT TICKETSTYLE FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000001' ORDER BY 1"), "1;2;4;5;");
}

TEST_F(TicketFaceTool, NoNewFaceAfterStyleNine) {
  Product("2", "admin");
  // Together with the faces 1 to 4 of the demo product this makes nine, and the highest style has
  // no successor left.
  for (const char* style : {"5", "6", "7", "8", "9"})
    ws.Server().Exec(std::string("INSERT INTO ZEK_TICKETFACE (NODECODE, PRODUCTCODE, TICKETSTYLE) VALUES "
                                 "('01', '00000001', '") + style + "')");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "2");  // whichever row is current, the highest style counts
    dm.actInsert->Execute();  // no designer: the script fails on any dialog
    EXPECT_EQ(dm.cdsFace.RecordCount(), 9);
    EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
  });
  // The refusal is a prompt and not an error, and it comes once. The count of nine in the table
  // then confirms that nothing was inserted.
  const auto prompts = ws.Messages().Records(TZEKMessageKind::Prompt);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].Text, kNoMoreFacesText);
  EXPECT_EQ(Count("ZEK_TICKETFACE", "1 = 1"), 9);
}

TEST_F(TicketFaceTool, AProductWithoutFacesOffersNoDeleteAndNoEdit) {
  Product("2", "admin");
  // Elements and sections go before the faces they belong to, so no rows are left that point to a
  // missing face.
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE_ELEMENT WHERE PRODUCTCODE = '00000001'");
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE_SECTION WHERE PRODUCTCODE = '00000001'");
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000001'");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    ASSERT_TRUE(dm.cdsFace.Active());
    EXPECT_FALSE(Enabled(dm.actDelete));
    EXPECT_FALSE(Enabled(dm.actModify));
    EXPECT_FALSE(Enabled(dm.actCopyFace));
    // No style to count on: the step stops with its error and appends nothing.
    EXPECT_FALSE(dm.actInsert->Execute());
    EXPECT_TRUE(dm.cdsFace.IsEmpty());
  });
  // Execute returning false is not enough: the user must also have been told, and just once.
  EXPECT_EQ(ws.Messages().Records(TZEKMessageKind::Error).size(), 1u);
}

TEST_F(TicketFaceTool, DeleteTakesAFaceWithItsRowsAfterYes) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    // The faces with styles 1 and 2 stay with the product, so delete is off there even for the
    // creator.
    for (const char* kept : {"1", "2"}) {
      Goto(dm, kept);
      EXPECT_FALSE(Enabled(dm.actDelete)) << kept;
    }
    Goto(dm, "3");
    // The answer is queued before the action runs, because the question is asked inside Execute.
    // Face 3 is answered with no and must survive; face 4 is answered with yes and must go.
    ws.Messages().AnswerNo();
    dm.actDelete->Execute();
    Goto(dm, "4");
    ws.Messages().AnswerYes();
    dm.actDelete->Execute();
    EXPECT_EQ(ZEKDataSetTexts(dm.cdsFace, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "3"}));
    // No pending changes means that the delete was saved at once and does not wait for a later OK.
    EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
  });
  const auto asked = ws.Messages().Records(TZEKMessageKind::Confirm);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Text, "您确定要删除这个对象吗");
  EXPECT_EQ(asked[0].Title, "请确认");
  EXPECT_EQ(asked[0].DefaultAnswer, kIdNo) << "a delete cannot be undone: Enter answers 否";
  // The face must take its elements and sections with it. The two counts for face 3 guard the
  // other side: its 7 elements and 1 section are untouched by the refused delete and by the delete
  // of face 4.
  EXPECT_EQ(Count("ZEK_TICKETFACE", "TICKETSTYLE = '4'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '4'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_SECTION", "TICKETSTYLE = '4'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '3'"), 7);
  EXPECT_EQ(Count("ZEK_TICKETFACE_SECTION", "TICKETSTYLE = '3'"), 1);
}

TEST_F(TicketFaceTool, ARefusedDeleteIsToldAndStaysPending) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    // The status changes on the server while the window still works with status 2. The delete
    // action therefore stays on, and the refusal comes from the save, not from the client's own
    // check.
    ws.Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '3' WHERE PRODUCTCODE = '00000001'");
    Goto(dm, "4");
    ws.Messages().AnswerYes();
    dm.actDelete->Execute();
    // The refused delete stays in the change log, while the count at the end shows that the row is
    // still in the database.
    EXPECT_GT(dm.cdsFace.ChangeCount(), 0);
  });
  const auto warnings = ws.Messages().Records(TZEKMessageKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].Text, kFacesNotSavedText);
  EXPECT_EQ(warnings[0].Title, kFacesNotSavedTitle);
  EXPECT_EQ(Count("ZEK_TICKETFACE", "TICKETSTYLE = '4'"), 1);
}

// ---------------------------------------------------------------- designer

TEST_F(TicketFaceTool, AReadOnlyListOpensTheDesignerToLookAndPrint) {
  // Status 7 would allow changes, but the login user is not the creator, so the window opens
  // without the edit right.
  Product("7", "manager");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    EXPECT_FALSE(Enabled(dm.actInsert));
    Goto(dm, "3");
    EXPECT_FALSE(Enabled(dm.actDelete));
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      EXPECT_FALSE(d.tf->InDesign());
      // Listed one by one because the conditions are separate lambdas: an action that forgot
      // FCanModify would show up here by name. Copy, cut, edit and delete are left out, as they
      // are off anyway while no element is selected.
      for (TZEKAction* a : {d.actSetFace, d.actSetSection, d.actAddText, d.actAddDBText, d.actAddBarcode,
                            d.actAddQRCode, d.actAddImage, d.actAddSectionImage, d.actPasteElement, d.actOK})
        EXPECT_FALSE(Enabled(a)) << a->Name();
      EXPECT_TRUE(dm.cdsFace.FieldByName("TICKETWIDTH").ReadOnly());
      EXPECT_TRUE(Enabled(d.actPrint));
      d.actPrint->Execute();
      EXPECT_TRUE(std::filesystem::exists(d.LastPrinted()));
      EXPECT_EQ(d.lblOutput->text().toStdString(), "已打印，送到文件 " + d.LastPrinted());
      d.actClose->Execute();
    });
    // Looking and printing must leave the rows unmodified, or closing the list would carry changes
    // the user had no right to make.
    EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
  });
}

TEST_F(TicketFaceTool, TheSectionButtonIsOffOnTheRegularAndSubstituteFaces) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    for (const char* style : {"1", "2", "3"}) {
      Goto(dm, style);
      Design(dm.actModify, [&](TUITicketFacePropShow& d) {
        // The action reads the style of the current row, so it is checked on both excluded faces
        // and on one that allows sections. Each pass opens a new designer on the same data module.
        EXPECT_EQ(Enabled(d.actSetSection), std::string(style) == "3") << style;
        EXPECT_FALSE(Enabled(d.actOK)) << "nothing changed yet";
        EXPECT_FALSE(Enabled(d.actEditElement)) << "no element chosen";
      });
    }
    // The lists are filled once per data module.
    EXPECT_EQ(dm.cdsPrinter.RecordCount(), static_cast<int>(GetZEKPrinterNameList().size()));
  });
}

TEST_F(TicketFaceTool, TheElementButtonsEditTheElementRows) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "4");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      // The numbers below start from these 7 elements. The new QR code becomes number 8, its
      // pasted copy 9, and cutting the copy leaves 8 rows.
      ASSERT_EQ(dm.cdsElement.RecordCount(), 7);
      EXPECT_FALSE(Enabled(d.actPasteElement));
      d.actAddQRCode->Execute();
      EXPECT_EQ(ZEKDataSetTexts(dm.cdsElement, "ELEMENTTYPE").back(), "TEQRCod");
      // This works without a call to SelectElement, because an element just added is the selected
      // one; after the cut there is no selection, so one is made by hand below.
      d.actCopyElement->Execute();
      ASSERT_TRUE(Enabled(d.actPasteElement));
      d.actPasteElement->Execute();
      EXPECT_EQ(ZEKDataSetTexts(dm.cdsElement, "ELEMENTNO").back(), "9");
      d.actCutElement->Execute();
      EXPECT_EQ(dm.cdsElement.RecordCount(), 8);
      EXPECT_FALSE(Enabled(d.actDeleteElement)) << "the cut element was the selected one";
      d.tf->SelectElement(1);
      d.actDeleteElement->Execute();
      // Deleting element 1 does not renumber the others: they stay 2 to 8, and the saved rows must
      // show the same gap.
      EXPECT_EQ(ZEKDataSetTexts(dm.cdsElement, "ELEMENTNO"),
                (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8"}));
      d.actOK->Execute();
    });
  });
  EXPECT_EQ(Rows("SELECT group_concat(ELEMENTNO) FROM (SELECT ELEMENTNO FROM ZEK_TICKETFACE_ELEMENT WHERE "
                 "PRODUCTCODE = '00000001' AND TICKETSTYLE = '4' ORDER BY ELEMENTNO)"),
            "2,3,4,5,6,7,8;");
}

TEST_F(TicketFaceTool, ARefusedSaveIsToldAndClosingDropsTheEdits) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "3");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      d.actAddText->Execute();
      ASSERT_TRUE(Enabled(d.actOK));
      // The status is changed after the designer has opened, so the client still allows OK and the
      // server turns the save down.
      ws.Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '3' WHERE PRODUCTCODE = '00000001'");
      d.actOK->Execute();
      EXPECT_TRUE(d.isVisible()) << "the designer stays open with its edits";
      // The 7 stored elements and the added text are still there, so the user loses nothing by the
      // failed attempt.
      EXPECT_EQ(dm.cdsElement.RecordCount(), 8);
      EXPECT_GT(dm.cdsFace.ChangeCount(), 0);
      d.actClose->Execute();
    });
    // Closing, not the refusal, is what drops the edits: the change count returns to zero and the
    // face is back to its 7 elements.
    EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
    Goto(dm, "3");
    EXPECT_EQ(dm.cdsElement.RecordCount(), 7);
  });
  const auto warnings = ws.Messages().Records(TZEKMessageKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].Text, kFacesNotSavedText);
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '3'"), 7);
}

TEST_F(TicketFaceTool, APrinterNameLongerThanTheFaceHoldsIsRefused) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "3");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      // A system printer whose name is longer than PRINTNAME's 16 characters.
      dm.cdsPrinter.AppendRecord({TZEKValue::Text("Office-Laser-Printer-2"), TZEKValue::Text("Office laser")});
      // The entry is looked up by key, as its position depends on the printers of the workstation.
      // Its name has 22 characters against the 16 the field takes.
      int entry = -1;
      for (int i = 0; i < d.cbPrintName->EntryCount(); ++i)
        if (d.cbPrintName->EntryKey(i).AsString() == "Office-Laser-Printer-2") entry = i;
      ASSERT_GE(entry, 0);
      d.cbPrintName->ChooseEntry(entry);
      // The refusal has to leave both sides alike: the field keeps its old value, and the box goes
      // back to it instead of showing a printer that was never stored.
      EXPECT_EQ(dm.cdsFace.FieldByName("PRINTNAME").AsString(), "ZEK PDF");
      EXPECT_EQ(d.cbPrintName->KeyValue().AsString(), "ZEK PDF");
    });
  });
  const auto errors = ws.Messages().Records(TZEKMessageKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].Text.find("PRINTNAME"), std::string::npos) << errors[0].Text;
  EXPECT_EQ(ws.Server().QueryText("SELECT PRINTNAME FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000001' AND "
                                  "TICKETSTYLE = '3'", "?"),
            "ZEK PDF");
}

// 打印 prints on the printer just chosen in 打 印 机, not on the one the face was opened with
// (here one that does not exist on this workstation).
TEST_F(TicketFaceTool, PrintUsesThePrinterJustChosen) {
  Product("2", "admin");
  // The stored name belongs to no listed printer, so a print that still used it could not end up
  // in the PDF file checked below.
  ws.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = '旧票务打印机' WHERE PRODUCTCODE = '00000001' AND "
                   "TICKETSTYLE = '3'");
  std::string pdf;
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "3");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      EXPECT_EQ(d.cbPrintName->KeyValue().AsString(), "");  // not in the workstation's list
      int entry = -1;
      for (int i = 0; i < d.cbPrintName->EntryCount(); ++i)
        if (d.cbPrintName->EntryKey(i).AsString() == kZEKPdfPrinterName) entry = i;
      ASSERT_GE(entry, 0);
      d.cbPrintName->ChooseEntry(entry);
      // The name comes from actPrint with its first three letters replaced by btn. A mouse click
      // is used here instead of Execute, so the button's binding and its enabled state are tested
      // as well.
      auto* print = d.findChild<QToolButton*>("btnPrint");
      ASSERT_NE(print, nullptr);
      ASSERT_TRUE(print->isEnabled());
      QTest::mouseClick(print, Qt::LeftButton);
      pdf = d.LastPrinted();
    });
  });
  EXPECT_EQ(ws.Messages().Records(TZEKMessageKind::Error).size(), 0u);
  // The spool must hold this one file and no other, which shows that the click printed once and on
  // the chosen printer.
  EXPECT_EQ(testing::ZEKSpooledPdfs(), std::vector<std::string>{pdf});
  EXPECT_NE(testing::ZEKShellOutput("pdfinfo '" + pdf + "'").find("Pages:"), std::string::npos);
}

// A face designed from nothing is saved, reopened and printed to the PDF printer: the page
// has the face's size, shows its text, and its codes decode.
TEST_F(TicketFaceTool, ADesignedFaceSavedReopenedAndPrintedLooksTheSame) {
  Product("2", "admin");
  QImage designed;
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Design(dm.actInsert, [&](TUITicketFacePropShow& d) {
      // The sizes are hundredths of an inch, so 600 by 200 is a face of 6 by 2 inches.
      Type(d.edtTicketWidth, "600");
      Type(d.edtTicketHeight, "200");
      Type(d.edtSubQuantity, "0");
      for (int i = 0; i < d.cbPrintName->EntryCount(); ++i)
        if (d.cbPrintName->EntryKey(i).AsString() == kZEKPdfPrinterName) d.cbPrintName->ChooseEntry(i);
      // Has the control take over the new size before elements are placed on it.
      d.actSetFace->Execute();
      // Adds an element and sets its caption and position through the element dialog. The new
      // element is already selected, so the edit action is on at once, and the dialog's script is
      // queued between the two actions. The values are captured by copy because the script is
      // stored and runs later.
      const auto element = [&](TZEKAction* add, std::string caption, int left, int top) {
        add->Execute();
        ws.Modals().Expect<TZEKTicketElementDialog>([caption, left, top](TZEKTicketElementDialog& e) {
          e.CaptionBox()->setCurrentText(QString::fromStdString(caption));
          e.LeftEdit()->setValue(left);
          e.TopEdit()->setValue(top);
          e.accept();
        });
        d.actEditElement->Execute();
      };
      element(d.actAddText, "Face Designer Test", 10, 10);
      element(d.actAddBarcode, "ZEKFACE5", 10, 60);
      element(d.actAddQRCode, "ORDERCODE", 450, 40);
      EXPECT_EQ(ws.Messages().Records().size(), 0u);
      // The picture is taken before the save, so the comparison with the reopened face covers the
      // whole way through the database. A rounded or lost value would change it.
      designed = d.tf->RenderFace(100);
      d.actOK->Execute();
      EXPECT_FALSE(d.isVisible());
    });
  });
  EXPECT_EQ(Rows("SELECT TICKETSTYLE, TICKETWIDTH, TICKETHEIGHT, PRINTNAME FROM ZEK_TICKETFACE WHERE PRODUCTCODE = "
                 "'00000001' AND TICKETSTYLE = '5'"),
            "5,600,200,ZEK PDF;");
  // Elements are numbered from 1 in the order they were added, and the captions are stored as
  // typed, including the field name ORDERCODE.
  EXPECT_EQ(Rows("SELECT ELEMENTNO, ELEMENTTYPE, CAPTION FROM ZEK_TICKETFACE_ELEMENT WHERE PRODUCTCODE = '00000001' "
                 "AND TICKETSTYLE = '5' ORDER BY ELEMENTNO"),
            "1,TEText,Face Designer Test;2,TEBarcod,ZEKFACE5;3,TEQRCod,ORDERCODE;");

  std::string pdf;
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "5");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      EXPECT_TRUE(d.tf->RenderFace(100) == designed) << "the reopened face draws as designed";
      d.actPrint->Execute();
      pdf = d.LastPrinted();
    });
  });
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // PDF sizes are in points, 72 to the inch: 600 / 100 * 72 is 432 and 200 / 100 * 72 is 144.
  EXPECT_NE(testing::ZEKShellOutput("pdfinfo '" + pdf + "'").find("432 x 144 pts"), std::string::npos);
  EXPECT_NE(testing::ZEKShellOutput("pdftotext '" + pdf + "' -").find("Face Designer Test"), std::string::npos);
  const std::string codes = testing::ZEKPdfPageCodes(pdf, ws.Home().path() + "/page");
  EXPECT_NE(codes.find("CODE-128:ZEKFACE5"), std::string::npos) << codes;
  // The QR code's caption names a field, so the page carries the sample ticket's order code
  // 01234567. The bar code's caption ZEKFACE5 is no field and is printed as it stands.
  EXPECT_NE(codes.find("QR-Code:01234567"), std::string::npos) << codes;
}

// ---------------------------------------------------------------- sections and copy

TEST_F(TicketFaceTool, SectionTicksRewriteTheFaceSections) {
  Product("2", "admin");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "4");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      ws.Modals().Expect<TUISetTicketFaceSection>([&](TUISetTicketFaceSection& s) {
        EXPECT_EQ(s.Caption(), "所属分区");
        QTreeWidget* tree = s.VST_Sections;
        // The first node holds the groups and the second the sections outside a group. Sections
        // inside a group are shown for information and cannot be ticked one by one.
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* groups = &Node(tree, 0);
        QTreeWidgetItem* single = &Node(tree, 1);
        EXPECT_EQ(groups->text(0), "组");
        EXPECT_EQ(single->text(0), "未分组");
        ASSERT_EQ(groups->childCount(), 1);
        QTreeWidgetItem* upstairs = &Node(tree, 0, 0);
        EXPECT_EQ(upstairs->text(0), "二层");
        EXPECT_EQ(upstairs->checkState(0), Qt::Checked);
        ASSERT_EQ(upstairs->childCount(), 2);  // 楼座 and 包厢, shown only under their group
        EXPECT_FALSE(Node(tree, 0, 0).child(0)->flags() & Qt::ItemIsUserCheckable);
        ASSERT_EQ(single->childCount(), 1);
        QTreeWidgetItem* stalls = &Node(tree, 1, 0);
        EXPECT_EQ(stalls->text(0), "池座");
        EXPECT_EQ(stalls->checkState(0), Qt::Unchecked);
        // Each entry is a code and its type: type 1 is a group, so SG01=1, and type 2 a single
        // section, so 01=2.
        EXPECT_EQ(dm.SetedSection(), (std::vector<std::string>{"SG01=1"}));

        // setCheckState emits itemChanged just as a click does. Ticking, unticking and ticking
        // again must leave one entry for the section, and unticking the group must remove its
        // entry.
        stalls->setCheckState(0, Qt::Checked);
        stalls->setCheckState(0, Qt::Unchecked);
        stalls->setCheckState(0, Qt::Checked);
        upstairs->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(dm.SetedSection(), (std::vector<std::string>{"01=2"}));
        s.btnOK->click();
      });
      d.actSetSection->Execute();
      // OK in the section dialog rewrites cdsSection, name included, but the database changes just
      // when the designer itself is confirmed.
      EXPECT_EQ(ZEKDataSetTexts(dm.cdsSection, "SECTIONCODE"), (std::vector<std::string>{"01"}));
      EXPECT_EQ(ZEKDataSetTexts(dm.cdsSection, "SECTIONNAME"), (std::vector<std::string>{"池座"}));
      d.actOK->Execute();
    });
  });
  // Ordering by rowid shows the rows in the order they were written. The old group row is gone, so
  // the ticks replace the face's sections and do not add to them.
  EXPECT_EQ(Rows("SELECT SECTIONTYPE, SECTIONCODE FROM ZEK_TICKETFACE_SECTION WHERE PRODUCTCODE = '00000001' AND "
                 "TICKETSTYLE = '4' ORDER BY rowid"),
            "2,01;");
}

TEST_F(TicketFaceTool, SectionDialogOkWithoutChangesKeepsTheRowsAndCloseChangesNothing) {
  Product("2", "admin");
  ws.Server().Exec("INSERT INTO ZEK_TICKETFACE_SECTION (NODECODE, PRODUCTCODE, TICKETSTYLE, SECTIONTYPE, SECTIONCODE) "
                   "VALUES ('01', '00000001', '3', '1', 'SG01')");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "3");
    Design(dm.actModify, [&](TUITicketFacePropShow& d) {
      ws.Modals().Expect<TUISetTicketFaceSection>([&](TUISetTicketFaceSection& s) {
        // This tick is taken away and the dialog closed, so the second dialog must show the group
        // ticked again, built from the unchanged rows.
        Node(s.VST_Sections, 0, 0).setCheckState(0, Qt::Unchecked);
        s.btnClose->click();
      });
      d.actSetSection->Execute();
      EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
      ws.Modals().Expect<TUISetTicketFaceSection>([&](TUISetTicketFaceSection& s) {
        EXPECT_EQ(Node(s.VST_Sections, 0, 0).checkState(0), Qt::Checked);
        // Section 03 was assigned to the face singly although it belongs to a group. The tree
        // cannot tick it by itself, so pressing OK has to carry the entry through instead of
        // rebuilding the list from the ticks alone.
        EXPECT_EQ(dm.SetedSection(), (std::vector<std::string>{"03=2", "SG01=1"}));
        s.btnOK->click();
      });
      d.actSetSection->Execute();
      d.actOK->Execute();
    });
  });
  EXPECT_EQ(Rows("SELECT SECTIONTYPE, SECTIONCODE FROM ZEK_TICKETFACE_SECTION WHERE PRODUCTCODE = '00000001' AND "
                 "TICKETSTYLE = '3' ORDER BY rowid"),
            "2,03;1,SG01;");
}

TEST_F(TicketFaceTool, CopyGivesAnEmptyFaceTheElementsOfAnother) {
  Product("2", "admin");
  // The new face has a size but no elements, which is what makes it a target for copying.
  ws.Server().Exec("INSERT INTO ZEK_TICKETFACE (NODECODE, PRODUCTCODE, TICKETSTYLE, TICKETWIDTH, TICKETHEIGHT) VALUES "
                   "('01', '00000001', '5', 700, 230)");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    Goto(dm, "1");
    EXPECT_FALSE(Enabled(dm.actCopyFace)) << "face 1 has elements";
    Goto(dm, "5");
    ASSERT_TRUE(Enabled(dm.actCopyFace));
    ws.Modals().Expect<TUITicketFaceCopyShow>([&](TUITicketFaceCopyShow& c) {
      EXPECT_EQ(UITicketFaceCopyShow, &c);
      std::vector<std::string> entries;
      for (int i = 0; i < c.cbFace->count(); ++i) entries.push_back(c.cbFace->itemText(i).toStdString());
      // The list offers the other four faces by name and leaves out face 5, the one being filled.
      EXPECT_EQ(entries, (std::vector<std::string>{"正式票", "代用票", "分区票1", "分区票2"}));
      // The box starts without a choice although it has entries, so OK cannot copy from a face the
      // user never picked.
      EXPECT_FALSE(c.btnOK->isEnabled());
      c.reject();  // nothing copied, nothing saved
    });
    dm.actCopyFace->Execute();
    EXPECT_EQ(dm.cdsFace.ChangeCount(), 0);
    EXPECT_EQ(dm.cdsFace.FieldByName("TICKETSTYLE").AsString(), "5");
    ws.Modals().Expect<TUITicketFaceCopyShow>([&](TUITicketFaceCopyShow& c) {
      // On a box that is not editable, setCurrentText selects the entry with this text. That
      // changes the current text and so enables OK through UpdateOk.
      c.cbFace->setCurrentText("分区票1");
      ASSERT_TRUE(c.btnOK->isEnabled());
      c.btnOK->click();
    });
    dm.actCopyFace->Execute();
    EXPECT_EQ(dm.cdsFace.FieldByName("TICKETSTYLE").AsString(), "5");
    EXPECT_EQ(dm.cdsElement.RecordCount(), 7);
    // The rows read for the copy are held in a dataset of their own, which is closed again
    // afterwards. Copy is then off for face 5, since it has elements now.
    EXPECT_FALSE(dm.cdsCopiedElement.Active());
    EXPECT_FALSE(Enabled(dm.actCopyFace));
    // The window's own rows of the new face are those of the face copied, as it shows them.
    const auto shown = [&dm](const char* style) {
      // Makes the face current and joins the chosen fields of each of its elements into one text.
      // An unknown style gives an empty list, and TICKETSTYLE is checked on its own because it
      // must differ between the two faces.
      std::vector<std::string> rows;
      if (!dm.cdsFace.Locate("TICKETSTYLE", TZEKValue::Text(style))) return rows;
      for (dm.cdsElement.First(); !dm.cdsElement.Eof(); dm.cdsElement.Next()) {
        std::string row;
        for (const char* f : {"ELEMENTNO", "ELEMENTTYPE", "CAPTION", "FONTNAME", "FONTHEIGHT", "ELM_LEFT", "ELM_TOP",
                              "ELM_WIDTH", "ELM_HEIGHT", "EXTRASTRING"})
          row += dm.cdsElement.FieldByName(f).AsString() + ",";
        EXPECT_EQ(dm.cdsElement.FieldByName("TICKETSTYLE").AsString(), style);
        rows.push_back(row);
      }
      return rows;
    };
    const std::vector<std::string> copiedRows = shown("5");
    // The size is checked as well, because two empty lists would also be equal.
    EXPECT_EQ(copiedRows.size(), 7u);
    EXPECT_EQ(copiedRows, shown("3"));
  });
  EXPECT_EQ(UITicketFaceCopyShow, nullptr);
  const auto prompts = ws.Messages().Records(TZEKMessageKind::Prompt);
  // The copy dialog was opened twice but only the second was confirmed, so there is one message.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].Text, "复制票版成功！");
  EXPECT_EQ(prompts[0].Title, "Message");
  const std::string columns = "ELEMENTNO, ELEMENTTYPE, CAPTION, FONTNAME, FONTHEIGHT, FONTBOLD, ELM_LEFT, ELM_TOP, "
                              "ELM_WIDTH, ELM_HEIGHT, EXTRASTRING FROM ZEK_TICKETFACE_ELEMENT WHERE PRODUCTCODE = "
                              "'00000001' AND TICKETSTYLE = ";
  const std::string copied = Rows("SELECT " + columns + "'5' ORDER BY ELEMENTNO");
  // The same comparison on the stored rows. TICKETSTYLE stands in the condition and not in the
  // columns, so the texts can match; the count of 7 below again rules out two empty results.
  EXPECT_EQ(copied, Rows("SELECT " + columns + "'3' ORDER BY ELEMENTNO"));
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '5'"), 7);
}

TEST_F(TicketFaceTool, CopyIsOffForASingleFace) {
  Product("2", "admin");
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000001' AND TICKETSTYLE <> '1'");
  // Without its elements the last face would qualify as a target, so the missing second face is
  // what must keep the action off.
  ws.Server().Exec("DELETE FROM ZEK_TICKETFACE_ELEMENT WHERE PRODUCTCODE = '00000001'");
  RunTool([&](TUITicketFaceShow& w) {
    TCDTicketFaceShow& dm = *w.DataModule();
    ASSERT_EQ(dm.cdsFace.RecordCount(), 1);
    EXPECT_TRUE(dm.cdsElement.IsEmpty());
    EXPECT_FALSE(Enabled(dm.actCopyFace));
  });
}

}  // namespace
}  // namespace zek

/*
 * Exercises ticket faces from stored rows to printed PDF and to editing on the screen. A face row
 * holds the sheet size, printer and background, and its nested rows hold the elements; a separate
 * ticket row supplies the values that data elements show. The fixture links these data sets to the
 * widget through data sources, and a test calls Load to make the widget read them before it
 * prints, renders or edits. Print results are checked by reading text and codes back from the
 * spooled PDF, drawing by counting pixels, and edits by looking up the element rows.
 */
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/domain/ticketface/ZEKTicketFacePainter.h"
#include "zek/testing/scripts.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/tempfolder.h"

#include "zek/support/printer.h"

#include <QImage>
#include <QLineEdit>
#include <QComboBox>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

using namespace zek;

namespace {

using T = TZEKFieldType;

// A fresh program folder (ZEK_HOME) for one test, with its spool and pictures.
class TTempHome : public zek::testing::TZEKTempProgramFolder {
public:
  const std::string& Path() const { return path(); }
  // Gives an empty list while the spool folder does not exist, so a test can check that nothing
  // was printed. Directory order is unspecified, so callers should rely on the number of files and
  // not on their positions.
  std::vector<std::string> Spool() const {
    std::vector<std::string> files;
    const std::filesystem::path folder = Dir() / "spool";
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
    return files;
  }
  // Saves a picture of one solid colour, so a test can compare exact pixels however the picture is
  // scaled. The folder is created first because QImage::save does not create it. A failed
  // ASSERT_TRUE leaves only this helper, not the calling test.
  void Picture(const std::string& name, const QColor& color) const {
    std::filesystem::create_directories(Dir() / "images");
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(File("images/" + name))));
  }
};

using zek::testing::ZEKPdfPageCodes;
using zek::testing::ZEKShellOutput;

// The order of these fields is a contract: the tests append element rows by position, with 17
// values each. A field added or moved here means changing every AppendRecord call on the element
// rows. The first four fields together form the key, so ELEMENTNO needs to be unique only within
// one face.
std::vector<TZEKFieldDef> ElementFields() {
  return {TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key(),
          TZEKFieldDef("PRODUCTCODE", T::String, 8, true).Key(),
          TZEKFieldDef("TICKETSTYLE", T::FixedChar, 1, true).Key(),
          TZEKFieldDef("ELEMENTNO", T::SmallInt, 0, true).Key(),
          TZEKFieldDef("ELEMENTTYPE", T::String, 8),
          TZEKFieldDef("CAPTION", T::String, 255),
          TZEKFieldDef("FONTNAME", T::String, 16),
          TZEKFieldDef("FONTHEIGHT", T::SmallInt),
          TZEKFieldDef("FONTBOLD", T::FixedChar, 1),
          TZEKFieldDef("FONTUNDERLINE", T::FixedChar, 1),
          TZEKFieldDef("FONTITALIC", T::FixedChar, 1),
          TZEKFieldDef("BORDER", T::SmallInt),
          TZEKFieldDef("ELM_LEFT", T::SmallInt),
          TZEKFieldDef("ELM_TOP", T::SmallInt),
          TZEKFieldDef("ELM_WIDTH", T::SmallInt),
          TZEKFieldDef("ELM_HEIGHT", T::SmallInt),
          TZEKFieldDef("EXTRASTRING", T::String, 255)};
}

// Builds two faces of the same product, styles 1 and 3, and one ticket row. Only style 1 gets
// elements, so tests can tell a filled face from an empty one.
class TicketFaceTest : public ::testing::Test {
protected:
  TicketFaceTest() {
    face.AddField(TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key());
    face.AddField(TZEKFieldDef("PRODUCTCODE", T::String, 8, true).Key());
    face.AddField(TZEKFieldDef("TICKETSTYLE", T::FixedChar, 1, true).Key());
    face.AddField(TZEKFieldDef("TICKETWIDTH", T::SmallInt));
    face.AddField(TZEKFieldDef("TICKETHEIGHT", T::SmallInt));
    face.AddField(TZEKFieldDef("SUBQUANTITY", T::SmallInt));
    face.AddField(TZEKFieldDef("SUBWIDTH", T::SmallInt));
    face.AddField(TZEKFieldDef("SUBATLEFT", T::FixedChar, 1));
    face.AddField(TZEKFieldDef("PRINTNAME", T::String, 16));
    face.AddField(TZEKFieldDef("PRINTORDER", T::String, 8));
    face.AddField(TZEKFieldDef("BACKPIC", T::String, 16));
    face.AddField(TZEKFieldDef("qryElement", T::DataSet).Nested(ElementFields()));
    face.CreateDataSet();
    // This pointer refers to the data set nested in the face field and owns nothing. It gives the
    // element rows of whichever face row is current, so moving the face cursor changes what it
    // shows.
    element = &face.FieldByName("qryElement").NestedDataSet();
    // Sizes are in hundredths of an inch: 800 by 300 is a sheet of 8 by 3 inches. The one stub is
    // 200 wide and, with SUBATLEFT "N", lies at the right. The nested element field is last and
    // gets no value here.
    for (const char* style : {"1", "3"}) {
      face.AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("P0001"), TZEKValue::Text(style), TZEKValue::Int(800),
                         TZEKValue::Int(300), TZEKValue::Int(1), TZEKValue::Int(200), TZEKValue::Text("N"),
                         TZEKValue::Text(kZEKPdfPrinterName), TZEKValue::Text("1"), TZEKValue::Null()});
    }
    // The style 1 row must be current before any element is added, since nested rows go to the
    // current face row.
    face.First();
    const auto add = [&](int no, const char* type, const char* caption, int left, int top, int width, int height,
                         const char* extra) {
      element->AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("P0001"), TZEKValue::Text("1"), TZEKValue::Int(no),
                             TZEKValue::Text(type), TZEKValue::Text(caption), TZEKValue::Text("宋体"),
                             TZEKValue::Int(12), TZEKValue::Text("Y"), TZEKValue::Text("N"), TZEKValue::Text("N"),
                             TZEKValue::Int(0), TZEKValue::Int(left), TZEKValue::Int(top), TZEKValue::Int(width),
                             TZEKValue::Int(height), extra ? TZEKValue::Text(extra) : TZEKValue::Null()});
    };
    add(1, "TEText", "演出票", 20, 20, 250, 40, nullptr);
    add(2, "TEDBText", "PARVALUE", 20, 70, 200, 30, "0.00");
    add(3, "TEBarcod", "BARCODE", 20, 200, 330, 70, nullptr);
    add(4, "TEQRCod", "QRCODE", 420, 40, 220, 220, nullptr);
    // Folds the rows made so far into the base data, so that a later ChangeCount reflects the
    // edits of the test and not this setup.
    face.MergeChangeLog();

    ticket.AddField(TZEKFieldDef("BARCODE", T::String, 24));
    ticket.AddField(TZEKFieldDef("PARVALUE", T::Float));
    ticket.AddField(TZEKFieldDef("SECTIONNAME", T::String, 16));
    ticket.AddField(TZEKFieldDef("HAPPENTIME", T::DateTime));
    ticket.AddField(TZEKFieldDef("ORDERNO", T::String, 20));
    ticket.AddField(TZEKFieldDef("TICKETSERIAL", T::Integer));
    ticket.AddField(TZEKFieldDef("QRCODE", T::String, 100).Calculated());
    // Set before the row is appended so that QRCODE can be worked out for it. With order 0012 and
    // bar code 123456 the text becomes "0012+123456". The AppendRecord below therefore passes six
    // values for seven fields.
    ticket.OnCalcFields = [](TZEKClientDataSet& ds) {
      ds.FieldByName("QRCODE").SetAsString(ds.FieldByName("ORDERNO").AsString() + "+" + ds.FieldByName("BARCODE").AsString());
    };
    ticket.CreateDataSet();
    ticket.AppendRecord({TZEKValue::Text("123456"), TZEKValue::Float(380), TZEKValue::Text("池座"),
                         TZEKValue::DateTime(ZEKEncodeDateTime(2026, 12, 24, 19, 30)), TZEKValue::Text("0012"),
                         TZEKValue::Int(7)});

    faceSource.SetDataSet(&face);
    elementSource.SetDataSet(element);
    ticketSource.SetDataSet(&ticket);
    tf = std::make_unique<TZEKTicketFace>();
    tf->SetFaceSource(&faceSource);
    tf->SetElementSource(&elementSource);
    tf->SetDataSource(&ticketSource);
  }

  // Needed after a change to the face or element rows made outside the widget, which otherwise
  // keeps the layout it read earlier. Ticket values are not part of this: they are read when the
  // ticket is drawn.
  void Load() {
    tf->UpdateFace();
    tf->UpdateElements();
  }

  // Changes the current face row only. The widget does not use the new value until Load is called.
  void SetFace(const char* field, const TZEKValue& value) {
    face.Edit();
    face.FieldByName(field).SetValue(value);
    face.Post();
  }

  // Searches the element rows of the current face by number. The result is null when no such row
  // exists, which the tests use to see that an element was removed.
  TZEKValue ElementValue(int no, const char* field) {
    return element->Lookup("ELEMENTNO", {TZEKValue::Int(no)}, field);
  }

  // Declared first so that the temporary program folder exists before the other members are built
  // and is destroyed after them. The widget is declared last and so goes before the sources and
  // data sets it points to.
  TTempHome home;
  TZEKClientDataSet face{"cdsFace"}, ticket{"cdsTicket"};
  TZEKClientDataSet* element = nullptr;
  TZEKDataSource faceSource, elementSource, ticketSource;
  std::unique_ptr<TZEKTicketFace> tf;
};

TEST_F(TicketFaceTest, ReadsTheFaceAndItsElements) {
  Load();
  const TZEKFaceInfo& f = tf->Face();
  EXPECT_TRUE(f.Loaded);
  EXPECT_EQ(f.Width, 800);
  EXPECT_EQ(f.Height, 300);
  EXPECT_EQ(f.SubQuantity, 1);
  EXPECT_FALSE(f.SubAtLeft);
  EXPECT_EQ(f.PrinterName, kZEKPdfPrinterName);
  ASSERT_EQ(tf->Elements().size(), 4u);
  // The list counts from 0 while ELEMENTNO starts at 1, so index 1 is element 2.
  EXPECT_EQ(tf->Elements()[1].Type, "TEDBText");
  EXPECT_TRUE(tf->Elements()[0].Bold);
  EXPECT_EQ(tf->Elements()[3].Left, 420);
  EXPECT_FALSE(tf->InDesign());
}

TEST_F(TicketFaceTest, PrintsOnePageOfTheFaceSizeWithReadableCodes) {
  Load();
  const std::string file = tf->Print();
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  const std::string info = ZEKShellOutput("pdfinfo '" + file + "'");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) << info;
  // PDF sizes are in points, 72 to the inch: 800 / 100 * 72 = 576 and 300 / 100 * 72 = 216. The
  // tolerance allows for rounding in the page size.
  EXPECT_NEAR(std::stod(m[1]), 576, 0.5);  // 8 inches
  EXPECT_NEAR(std::stod(m[2]), 216, 0.5);  // 3 inches
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+1\n)"))) << info;

  const std::string png = home.Path() + "/page";
  const std::string codes = ZEKPdfPageCodes(file, png);
  EXPECT_NE(codes.find("QR-Code:0012+123456"), std::string::npos) << codes;
  EXPECT_NE(codes.find("CODE-128:123456"), std::string::npos) << codes;

  // The next ticket row prints its own codes.
  ticket.Edit();
  // Changing BARCODE also changes the calculated QRCODE, so both codes of the second print differ.
  // No Load is needed in between because the layout stays the same.
  ticket.FieldByName("BARCODE").SetAsString("987654321");
  ticket.Post();
  const std::string second = tf->Print();
  EXPECT_NE(second, file);
  EXPECT_NE(ZEKPdfPageCodes(second, png).find("QR-Code:0012+987654321"), std::string::npos);
  EXPECT_EQ(home.Spool().size(), 2u);
}

// The layout and the painter print a ticket from the rows alone; the widget draws the same.
TEST_F(TicketFaceTest, ThePainterPrintsWithoutAWidget) {
  TZEKTicketFaceLayout layout;
  layout.ReadFace(&face);
  layout.ReadElements(element);
  ASSERT_TRUE(layout.Face.Loaded);
  ASSERT_EQ(layout.Elements.size(), 4u);
  // The widget has to read the rows before the comparison, as its own layout is still empty. The
  // two images must then be equal pixel for pixel at 100 dots per inch.
  Load();
  EXPECT_EQ(TZEKTicketFacePainter(layout, &ticket).Render(100), tf->RenderFace(100));

  const std::string file = PrintTicketFace(face, *element, &ticket);
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  const std::string png = home.Path() + "/alone";
  const std::string codes = ZEKPdfPageCodes(file, png);
  EXPECT_NE(codes.find("QR-Code:0012+123456"), std::string::npos) << codes;
  EXPECT_NE(codes.find("CODE-128:123456"), std::string::npos) << codes;

  // No face row: nothing to print, nothing spooled.
  TZEKClientDataSet closed;
  // The data set was never created, so it has no face row to read. The spool still holds the one
  // file from the print above.
  EXPECT_THROW(PrintTicketFace(closed, closed, nullptr), EZEKTicketFaceError);
  EXPECT_EQ(home.Spool().size(), 1u);
}

TEST_F(TicketFaceTest, PrintFailuresAreExceptions) {
  // No face read yet.
  EXPECT_THROW(tf->Print(), EZEKTicketFaceError);
  // A printer that is not in the list.
  SetFace("PRINTNAME", TZEKValue::Text("No Such Printer"));
  Load();
  // The exception type tells the causes apart: a printer that is unknown or not named gives a
  // printer error, while a face that was not read or cannot be drawn gives a ticket face error.
  EXPECT_THROW(tf->Print(), EZEKPrinterError);
  SetFace("PRINTNAME", TZEKValue::Null());
  Load();
  EXPECT_THROW(tf->Print(), EZEKPrinterError);
  // A bar code that Code 128 cannot carry spoils the ticket: the job is dropped.
  SetFace("PRINTNAME", TZEKValue::Text(kZEKPdfPrinterName));
  ticket.Edit();
  ticket.FieldByName("BARCODE").SetAsString("票号一二三");
  ticket.Post();
  Load();
  EXPECT_THROW(tf->Print(), EZEKTicketFaceError);
  // Covers all four refused prints above. The last one fails while drawing, so an unfinished job
  // must not leave a file behind either.
  EXPECT_TRUE(home.Spool().empty());
}

TEST_F(TicketFaceTest, FormatsTicketDataValues) {
  // Each row gives a value, its field type and the element's format. An empty format falls back to
  // a default for the type, zeros set a minimum number of digits without cutting longer numbers
  // (123456 stays whole under "00000"), text ignores a number format, and null gives empty text.
  struct Case {
    TZEKValue Value;
    T Type;
    const char* Format;
    const char* Expected;
  } cases[] = {
      {TZEKValue::Float(380), T::Float, "", "380"},
      {TZEKValue::Float(99.5), T::Float, "0.00", "99.50"},
      {TZEKValue::Float(-2.5), T::Float, "0.0", "-2.5"},
      {TZEKValue::Int(7), T::Integer, "00000", "00007"},
      {TZEKValue::Int(123456), T::Integer, "00000", "123456"},
      {TZEKValue::Int(42), T::SmallInt, "", "42"},
      {TZEKValue::DateTime(ZEKEncodeDateTime(2026, 12, 24, 19, 30)), T::DateTime, "", "2026-12-24 19:30"},
      {TZEKValue::DateTime(ZEKEncodeDateTime(2026, 1, 2, 9, 5, 7)), T::DateTime, "YYYY年MM月DD日 HH:NN:SS",
       "2026年01月02日 09:05:07"},
      {TZEKValue::Text("池座"), T::String, "0.00", "池座"},
      {TZEKValue::Null(), T::Float, "0.00", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TZEKTicketFace::FormatValue(c.Value, c.Type, c.Format), c.Expected) << c.Expected;
}

TEST_F(TicketFaceTest, PrintedDataFieldsUseTheTicketRowsDisplay) {
  // The serial number is shown as five digits wherever the ticket row is shown, so also
  // on a face whose element gives no format of its own; a format of the element wins.
  const auto add = [&](int no, const char* caption, int top, const char* extra) {
    element->AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("P0001"), TZEKValue::Text("1"), TZEKValue::Int(no),
                           TZEKValue::Text("TEDBText"), TZEKValue::Text(caption), TZEKValue::Text("宋体"),
                           TZEKValue::Int(12), TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Text("N"),
                           TZEKValue::Int(0), TZEKValue::Int(300), TZEKValue::Int(top), TZEKValue::Int(100),
                           TZEKValue::Int(30), extra ? TZEKValue::Text(extra) : TZEKValue::Null()});
  };
  add(5, "TICKETSERIAL", 100, nullptr);
  // The lower-case caption must still find the TICKETSERIAL field. Its own format of six zeros
  // turns 7 into 000007, next to element 5, which has no format and shows 00007.
  add(6, "ticketserial", 140, "000000");
  Load();
  const std::string file = tf->Print();
  const std::string text = ZEKShellOutput("pdftotext -layout '" + file + "' -");
  // The blanks around the number matter: "000007" from element 6 contains "00007", so a plain
  // search would succeed even if element 5 printed something else.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"((^|\s)00007(\s|$))"))) << text;
  EXPECT_NE(text.find("000007"), std::string::npos) << text;
  EXPECT_NE(text.find("380.00"), std::string::npos) << text;
}

TEST_F(TicketFaceTest, CodesOfTicketFieldsTheRowLacksStayBlank) {
  // A ticket row without the QR text (as the earlier sale window loads it) must not print
  // the field's name as a code; a caption that names no ticket field is printed as it is.
  TZEKClientDataSet shortTicket{"cdsTicket"};
  // This row has no QRCODE and no ORDERNO field, so nothing can supply the QR element of the face.
  shortTicket.AddField(TZEKFieldDef("BARCODE", T::String, 24));
  shortTicket.AddField(TZEKFieldDef("PARVALUE", T::Float));
  shortTicket.CreateDataSet();
  shortTicket.AppendRecord({TZEKValue::Text("123456"), TZEKValue::Float(380)});
  TZEKDataSource shortSource;
  shortSource.SetDataSet(&shortTicket);
  tf->SetDataSource(&shortSource);
  // Placed at top 110 with height 70, so it ends at 180, between the price text above and the bar
  // code that starts at 200. NO12345 is the name of no ticket field, which makes it fixed text.
  element->AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("P0001"), TZEKValue::Text("1"), TZEKValue::Int(5),
                         TZEKValue::Text("TEBarcod"), TZEKValue::Text("NO12345"), TZEKValue::Null(), TZEKValue::Int(9),
                         TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Int(0),
                         TZEKValue::Int(20), TZEKValue::Int(110), TZEKValue::Int(330), TZEKValue::Int(70),
                         TZEKValue::Null()});
  Load();
  const QImage image = tf->RenderFace(100);
  // Counts the dark pixels of an area. At 100 dots per inch one face unit is one pixel, so the
  // element's own position and size serve as the rectangle. QRect's right and bottom are
  // inclusive, hence the <= in both loops.
  const auto ink = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
  };
  EXPECT_EQ(ink(QRect(420, 40, 220, 220)), 0);   // QRCODE: not in this row
  EXPECT_GT(ink(QRect(20, 200, 330, 70)), 500);  // BARCODE: from the row
  EXPECT_GT(ink(QRect(20, 110, 330, 70)), 500);  // fixed text
  const std::string file = tf->Print();
  const std::string png = home.Path() + "/short";
  const std::string codes = ZEKPdfPageCodes(file, png);
  EXPECT_EQ(codes.find("QR-Code"), std::string::npos) << codes;
  EXPECT_NE(codes.find("CODE-128:NO12345"), std::string::npos) << codes;
  EXPECT_NE(codes.find("CODE-128:123456"), std::string::npos) << codes;
}

TEST_F(TicketFaceTest, DrawsBackgroundPicturesAndText) {
  home.Picture("bg.png", QColor(255, 0, 0));
  home.Picture("A01.png", QColor(0, 0, 255));
  SetFace("BACKPIC", TZEKValue::Text("bg.png"));
  element->AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("P0001"), TZEKValue::Text("1"), TZEKValue::Int(5),
                         TZEKValue::Text("TSImage"), TZEKValue::Null(), TZEKValue::Null(), TZEKValue::Int(9),
                         TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Int(0),
                         TZEKValue::Int(650), TZEKValue::Int(200), TZEKValue::Int(100), TZEKValue::Int(80),
                         TZEKValue::Text("stretch|1|A01.png")});
  element->AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("P0001"), TZEKValue::Text("1"), TZEKValue::Int(6),
                         TZEKValue::Text("TEImage"), TZEKValue::Null(), TZEKValue::Null(), TZEKValue::Int(9),
                         TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Text("N"), TZEKValue::Int(0),
                         TZEKValue::Int(650), TZEKValue::Int(20), TZEKValue::Int(100), TZEKValue::Int(80),
                         TZEKValue::Text("../bg.png")});  // not a plain name: nothing is drawn
  Load();
  QImage image = tf->RenderFace(100);
  ASSERT_EQ(image.size(), QSize(800, 300));
  EXPECT_EQ(image.pixel(790, 290), qRgb(255, 0, 0));  // background
  EXPECT_EQ(image.pixel(700, 240), qRgb(0, 0, 255));  // section picture
  EXPECT_EQ(image.pixel(700, 60), qRgb(255, 0, 0));   // refused picture: background shows
  // The limit is 60 here and not 128 because the background is red. qGray weighs red as 11/32, so
  // pure red gives 255 * 11 / 32 = 87, which a limit of 128 would count as ink. Black text stays
  // well below 60.
  const auto ink = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(image.pixel(x, y)) < 60) ++n;
    return n;
  };
  EXPECT_GT(ink(QRect(20, 20, 250, 40)), 20);  // 演出票
  EXPECT_GT(ink(QRect(20, 70, 200, 30)), 10);  // 380.00
  // Takes effect on the next render without another Load, and the bare sheet is white.
  tf->SetPrintBackground(false);
  image = tf->RenderFace(100);
  EXPECT_EQ(image.pixel(790, 290), qRgb(255, 255, 255));
}

TEST_F(TicketFaceTest, ScreenShowsStubCutLinesThatAreNotPrinted) {
  Load();
  tf->show();
  const QImage shot = tf->grab().toImage();
  const QImage printed = tf->RenderFace(100);
  // The screen picture covers the whole widget, so face positions have to be shifted by the
  // origin. The printed image holds the face alone and needs no shift.
  const QPoint o = tf->FaceOrigin();
  int onScreen = 0, onPaper = 0;
  for (int y = 0; y < 300; ++y) {
    // The QR element spans 420 to 639 across and 40 to 259 down, so its modules could pass for a
    // line at x = 600. Of the 300 rows, 80 remain to be sampled, and more than 20 dark ones are
    // enough, which leaves room for a broken line.
    if (y >= 40 && y < 260) continue;  // the QR code lies across the line there
    if (shot.pixelColor(o.x() + 600, o.y() + y).lightness() < 200) ++onScreen;  // one 2-inch stub at the right
    if (printed.pixelColor(600, y).lightness() < 200) ++onPaper;
  }
  EXPECT_GT(onScreen, 20);
  EXPECT_EQ(onPaper, 0);
}

TEST_F(TicketFaceTest, InsertCopyCutPasteAndDeleteWriteTheElementRows) {
  Load();
  EXPECT_THROW(tf->InsertElement("TEBogus"), EZEKTicketFaceError);
  // The new element takes the next number after the highest, 4 + 1 = 5, and becomes the selected
  // one. Its three other key fields are copied from the face row, so that the element belongs to
  // that face.
  tf->InsertElement("TEQRCod");
  EXPECT_EQ(tf->SelectedElement(), 5);
  EXPECT_EQ(element->RecordCount(), 5);
  EXPECT_EQ(ElementValue(5, "ELEMENTTYPE").AsString(), "TEQRCod");
  EXPECT_EQ(ElementValue(5, "NODECODE").AsString(), "01");
  EXPECT_EQ(ElementValue(5, "PRODUCTCODE").AsString(), "P0001");
  EXPECT_EQ(ElementValue(5, "TICKETSTYLE").AsString(), "1");
  EXPECT_EQ(ElementValue(5, "CAPTION").AsString(), "QRCODE");

  EXPECT_FALSE(tf->CanPaste());
  tf->SelectElement(2);
  tf->CopyElement();
  EXPECT_TRUE(tf->CanPaste());
  // The copy gets number 6 and moves by 10 units each way, from (20, 70) to (30, 80), so it does
  // not hide the element it came from.
  tf->PasteElement();  // over its original: moved a little
  EXPECT_EQ(tf->SelectedElement(), 6);
  EXPECT_EQ(ElementValue(6, "CAPTION").AsString(), "PARVALUE");
  EXPECT_EQ(ElementValue(6, "EXTRASTRING").AsString(), "0.00");
  EXPECT_EQ(ElementValue(6, "ELM_LEFT").AsInteger(), 30);
  EXPECT_EQ(ElementValue(6, "ELM_TOP").AsInteger(), 80);

  tf->SelectElement(1);
  tf->CutElement();
  EXPECT_EQ(tf->SelectedElement(), -1);
  EXPECT_TRUE(ElementValue(1, "CAPTION").IsNull());  // row gone
  // Numbers keep growing and the freed number 1 is not used again: the highest is 6, so the pasted
  // element becomes 7.
  tf->PasteElement();  // its place is free again: pasted where it was
  EXPECT_EQ(tf->SelectedElement(), 7);
  EXPECT_EQ(ElementValue(7, "CAPTION").AsString(), "演出票");
  EXPECT_EQ(ElementValue(7, "ELM_LEFT").AsInteger(), 20);

  tf->SelectElement(3);
  tf->DeleteElement();
  EXPECT_EQ(element->RecordCount(), 5);  // 2 4 5 6 7
  EXPECT_EQ(tf->Elements().size(), 5u);
  EXPECT_GT(face.ChangeCount(), 0);  // the changes travel with the face rows

  // Nothing selected: the operations change nothing.
  tf->SelectElement(-1);
  tf->DeleteElement();
  tf->CutElement();
  EXPECT_FALSE(tf->ModifyElement());
  EXPECT_EQ(element->RecordCount(), 5);
}

TEST_F(TicketFaceTest, EditsNeedTheShownFaceToBeCurrent) {
  Load();
  face.Last();  // face "3" is current, face "1" is on the screen
  // New rows go to the current face row. Inserting now would put an element into face "3" while
  // the user looks at face "1", so the widget refuses until it has read the current face.
  EXPECT_THROW(tf->InsertElement("TEText"), EZEKTicketFaceError);
  tf->UpdateFace();
  tf->UpdateElements();
  EXPECT_TRUE(tf->Elements().empty());
  tf->InsertElement("TEText");
  EXPECT_EQ(ElementValue(1, "TICKETSTYLE").AsString(), "3");  // numbering starts per face
}

TEST_F(TicketFaceTest, MouseMovesAndResizesElementsInDesignMode) {
  Load();
  tf->show();
  // The rectangle is in widget coordinates, as the mouse events need them, while the rows hold
  // face units. Here one pixel corresponds to one unit.
  const QRect r = tf->ElementRect(1);
  // Not in design mode: the mouse changes nothing.
  QTest::mousePress(tf.get(), Qt::LeftButton, {}, r.center());
  QTest::mouseMove(tf.get(), r.center() + QPoint(30, 0));
  QTest::mouseRelease(tf.get(), Qt::LeftButton, {}, r.center() + QPoint(30, 0));
  EXPECT_EQ(ElementValue(1, "ELM_LEFT").AsInteger(), 20);
  EXPECT_EQ(tf->SelectedElement(), -1);

  tf->SetInDesign(true);
  QTest::mousePress(tf.get(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(tf->SelectedElement(), 1);
  // The drag of (30, 15) is added to the old position: 20 + 30 = 50 and 20 + 15 = 35.
  QTest::mouseMove(tf.get(), r.center() + QPoint(30, 15));
  QTest::mouseRelease(tf.get(), Qt::LeftButton, {}, r.center() + QPoint(30, 15));
  EXPECT_EQ(ElementValue(1, "ELM_LEFT").AsInteger(), 50);
  EXPECT_EQ(ElementValue(1, "ELM_TOP").AsInteger(), 35);

  // Read again because the element has moved, so the old rectangle would miss the corner. Pressing
  // 2 pixels inside the bottom right corner resizes instead of moving: 250 + 40 = 290 wide and 40
  // + 10 = 50 high, with the left edge still at 50.
  const QRect moved = tf->ElementRect(1);
  const QPoint handle = moved.bottomRight() - QPoint(2, 2);
  QTest::mousePress(tf.get(), Qt::LeftButton, {}, handle);
  QTest::mouseMove(tf.get(), handle + QPoint(40, 10));
  QTest::mouseRelease(tf.get(), Qt::LeftButton, {}, handle + QPoint(40, 10));
  EXPECT_EQ(ElementValue(1, "ELM_WIDTH").AsInteger(), 290);
  EXPECT_EQ(ElementValue(1, "ELM_HEIGHT").AsInteger(), 50);
  EXPECT_EQ(ElementValue(1, "ELM_LEFT").AsInteger(), 50);

  // A click on the empty face clears the selection and writes nothing.
  const int changes = face.ChangeCount();
  QTest::mouseClick(tf.get(), Qt::LeftButton, {}, tf->FaceOrigin() + QPoint(790, 290));
  EXPECT_EQ(tf->SelectedElement(), -1);
  EXPECT_EQ(face.ChangeCount(), changes);
}

TEST_F(TicketFaceTest, ModifyElementWritesTheDialogBack) {
  Load();
  tf->SelectElement(2);
  {
    zek::testing::TZEKTestModals modals;
    // Must be set up before ModifyElement, which does not return until its dialog is closed. The
    // callback plays the user: it edits the boxes and then accepts.
    modals.Expect<TZEKTicketElementDialog>([](TZEKTicketElementDialog& d) {
      EXPECT_EQ(d.CaptionBox()->currentText(), QStringLiteral("PARVALUE"));
      EXPECT_GE(d.CaptionBox()->findText(QStringLiteral("HAPPENTIME")), 0);  // ticket-data fields offered
      d.CaptionBox()->setCurrentText(QStringLiteral("HAPPENTIME"));
      d.ExtraEdit()->setText(QStringLiteral("mm-dd hh:nn"));
      d.BorderEdit()->setValue(2);
      d.WidthEdit()->setValue(300);
      d.accept();
    });
    EXPECT_TRUE(tf->ModifyElement());
  }
  EXPECT_EQ(ElementValue(2, "CAPTION").AsString(), "HAPPENTIME");
  EXPECT_EQ(ElementValue(2, "EXTRASTRING").AsString(), "mm-dd hh:nn");
  EXPECT_EQ(ElementValue(2, "BORDER").AsInteger(), 2);
  EXPECT_EQ(ElementValue(2, "ELM_WIDTH").AsInteger(), 300);
  EXPECT_EQ(ElementValue(2, "ELEMENTTYPE").AsString(), "TEDBText");
  // The element in memory follows the row without another Load.
  EXPECT_EQ(tf->Elements()[1].Caption, "HAPPENTIME");
  {
    // A second dialog on the same element is cancelled after its width was set to 10. The row must
    // keep the 300 from the accepted dialog.
    zek::testing::TZEKTestModals modals;
    modals.Expect<TZEKTicketElementDialog>([](TZEKTicketElementDialog& d) {
      d.WidthEdit()->setValue(10);
      d.reject();
    });
    EXPECT_FALSE(tf->ModifyElement());
  }
  EXPECT_EQ(ElementValue(2, "ELM_WIDTH").AsInteger(), 300);
}

TEST_F(TicketFaceTest, ElementDialogKeepsTextsTheElementRowCanHold) {
  Load();
  tf->SelectElement(1);
  // Limits are code page 936 bytes: FONTNAME 16, CAPTION and EXTRASTRING 255.
  struct Case {
    const char* What;
    QString FontName, Caption, Extra;
    bool Accepted;
  } cases[] = {
      {"font name of 17 letters", QString(17, QChar('a')), "演出票", "", false},
      {"font name of 9 Chinese characters", QString(9, QChar(0x5B8B)), "演出票", "", false},
      {"caption of 128 Chinese characters", "宋体", QString(128, QChar(0x7968)), "", false},
      {"extra text of 256 letters", "宋体", "演出票", QString(256, QChar('x')), false},
      {"caption outside code page 936", "宋体", QString::fromUtf8("\xF0\x9F\x98\x80"), "", false},
      {"texts at their limits", QString(8, QChar(0x5B8B)), QString(127, QChar(0x7968)) + "x", QString(255, QChar('x')),
       true},
  };
  for (const Case& c : cases) {
    bool okEnabled = true, closedByOk = false;
    {
      zek::testing::TZEKTestModals modals;
      modals.Expect<TZEKTicketElementDialog>([&](TZEKTicketElementDialog& d) {
        d.FontNameEdit()->setText(c.FontName);
        d.CaptionBox()->setCurrentText(c.Caption);
        d.ExtraEdit()->setText(c.Extra);
        QAbstractButton* ok = d.findChild<QDialogButtonBox*>()->buttons().at(0);
        // Read before the click, because an accepted dialog is closed afterwards. The two flags
        // are checked apart: the button must be disabled for refused texts, and clicking it must
        // not close the dialog.
        okEnabled = ok->isEnabled();
        ok->click();  // refused texts keep the dialog open
        closedByOk = !d.isVisible();
        // A dialog that stayed open has to be closed here, or ModifyElement would never return.
        // Rejecting also makes it answer false, as expected for a refused case.
        if (!closedByOk) d.reject();
      });
      // The inner check compares the answer, the outer one catches an exception from writing a
      // text that is too long for its field.
      EXPECT_NO_THROW(EXPECT_EQ(tf->ModifyElement(), c.Accepted)) << c.What;
    }
    EXPECT_EQ(okEnabled, c.Accepted) << c.What;
    EXPECT_EQ(closedByOk, c.Accepted) << c.What;
  }
  // Only the last case was accepted, so the row holds its texts in full: nothing was cut at the
  // limit. FONTNAME is measured in code page 936 bytes because its string size would differ, while
  // EXTRASTRING has only single-byte letters.
  EXPECT_EQ(ZEKCp936Length(ElementValue(1, "FONTNAME").AsString()), 16u);
  EXPECT_EQ(ElementValue(1, "EXTRASTRING").AsString().size(), 255u);
  // The row must not be left in edit mode after the refused and accepted dialogs.
  EXPECT_EQ(element->State(), TZEKDataSetState::Browse);
}

}  // namespace

// Settling and printing a sale, registering its clients, and saving a booking, through the
// windows the seat window opens, against the server over loopback. Tickets go to
// the PDF printer; their codes are read back from the pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MemberSoapTestServer.h"
#include "zek/data/ZEKMoney.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/support/printer.h"
#include "zek/testing/cutting_relay.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ticketoffice/uCDTicketOfficeBookShow.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uCDTicketOfficeShow.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderSettlement.h"
#include "zek/ticketoffice/uUIClientInfoShow.h"
#include "zek/ticketoffice/uUITicketOfficeBookShow.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/message_dialogs.h"

#include "open_seat_window.h"

namespace zek {
namespace {

namespace fs = std::filesystem;
using Kind = TZEKMessageKind;

const std::vector<std::int64_t> kSeats{1003001, 1003002, 1003003};

testing::TZEKWorkstationOptions SaleOptions() {
  testing::TZEKWorkstationOptions options;
  options.Now = QDateTime::currentDateTime();  // the demo's classes run up to the performance
  return options;
}

std::vector<std::string> SpoolFiles() {
  std::vector<std::string> files;
  if (fs::is_directory(ZEKSpoolFolder()))
    for (const auto& entry : fs::directory_iterator(ZEKSpoolFolder()))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  return files;
}

std::vector<std::string> Texts(const std::vector<TZEKMessageRecord>& records) {
  std::vector<std::string> texts;
  for (const auto& r : records) texts.push_back(r.Text + " (" + r.Title + ")");
  return texts;
}

// As the clerk types: ASCII key by key (so a length limit holds), other text as one edit.
void Type(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  const QString q = QString::fromStdString(text);
  if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    QTest::keyClicks(edit, q);
    return;
  }
  edit->setText(q);
  Q_EMIT edit->textEdited(q);
}

// Types into a field and leaves it with Tab, as the clerk does.
void TypeAndTab(QLineEdit* edit, const std::string& text) {
  Type(edit, text);
  QTest::keyClick(edit, Qt::Key_Tab);
}

// The demo clerk with the seat window open on the first product's section 01.
struct TSaleDesk {
  testing::TZEKWorkstation ws{SaleOptions()};
  TZEKPackageScope packages{{ZEKUITicketOfficeShow_Package()}};
  std::unique_ptr<TUITicketOfficeShow> seatWindow;
  TCDTicketOfficeShow* seats = nullptr;

  explicit TSaleDesk(const std::string& userRegType = "",
                     const std::function<void(testing::TZEKTestServer&)>& prepare = {}) {
    if (!userRegType.empty())
      ws.Server().Exec("UPDATE ZEK_PRODUCT SET USERREGTYPE = '" + userRegType + "' WHERE PRODUCTCODE = '00000001'");
    if (prepare) prepare(ws.Server());
    seatWindow = OpenSeatWindow(ws, "00000001", "01");
    seats = seatWindow->DataModule();
  }
  ~TSaleDesk() {
    seatWindow.reset();
    ZEKFreeTicketOfficeSearchDialog();
  }

  // Selects the seats and sells (or books) them; `window` handles the modal window.
  template <class TWindow>
  void Run(bool booking, std::function<void(TWindow&)> window, const std::vector<std::int64_t>& codes = kSeats) {
    for (std::int64_t seat : codes) ASSERT_TRUE(seatWindow->SeatMap->SelectSeat(seat));
    ws.Modals().Expect<TWindow>(std::move(window));
    (booking ? seats->actBook : seats->actSale)->Execute();
    EXPECT_EQ(ws.Modals().Pending(), 0u);
  }

  // An expression over the order's row on the server.
  std::string OrderText(const std::string& order, const std::string& expression) {
    return ws.Server().QueryText("SELECT " + expression + " FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + order + "'", "?");
  }
  std::string OrderStatus(const std::string& order) { return OrderText(order, "ORDERSTATUS"); }
  std::int64_t Tickets(const std::string& order) {
    return ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET WHERE ORDERCODE = '" + order + "'");
  }
  std::int64_t FreeSeats() {
    return ws.Server().QueryInt(
        "SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS = 'F' AND SEATCODE IN (1003001, 1003002, 1003003)");
  }
};

// 收款出票 pressed with less paid than due: told, and nothing settled.
void PressPayingTooLittle(TSaleDesk& desk, TUITicketOfficeOrderShow& ui, const std::string& order) {
  ui.btnAccountPrint->click();
  EXPECT_TRUE(ui.isVisible());
  EXPECT_EQ(Texts(desk.ws.Messages().Records()),
            std::vector<std::string>{"实收金额不足应收金额，请重新输入实收金额！ (Message)"});
  EXPECT_EQ(desk.OrderStatus(order), "B");
  EXPECT_EQ(ui.DataModule()->AccountState, TAccountOption::OptNotAccount);
  // Nothing is under way any more: no bar at 10 %, no "正在计算应收款...".
  EXPECT_FALSE(ui.pbProgress->isVisibleTo(&ui));
  EXPECT_EQ(ui.pbProgress->value(), 0);
  EXPECT_EQ(ui.lblProgress->text().toStdString(), "");
  desk.ws.Messages().Clear();
}

struct TPrinted {
  std::string Seat, BarCode, QrCode;
};

// Records what each ticket printed with.
void Watch(TTicketOfficeOrderSettlement& s, std::vector<TPrinted>& printed) {
  s.OnBeforePrintATicket = [&s, &printed](const std::string&) {
    printed.push_back({s.cdsSeat.FieldByName("SEATCODE").AsString(), s.cdsTicket.FieldByName("BARCODE").AsString(),
                       s.cdsTicket.FieldByName("QRCODE").AsString()});
  };
}

TEST(Settlement, AWholeSalePrintsOneTicketPerSeatWithItsCodes) {
  TSaleDesk desk;
  std::string order;
  std::vector<TPrinted> printed;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    order = dm.OrderCode;
    TTicketOfficeOrderSettlement& s = *ZEKOrderSettlement(dm);
    Watch(s, printed);
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());  // closed itself after the run
    EXPECT_EQ(dm.AccountState, TAccountOption::OptAccountSuccess);
    EXPECT_EQ(ui.pbProgress->value(), 3);
    s.cdsSeat.SetFiltered(false);
    EXPECT_EQ(s.cdsSeat.RecordCount(), 3);
    for (s.cdsSeat.First(); !s.cdsSeat.Eof(); s.cdsSeat.Next()) EXPECT_EQ(s.cdsSeat.FieldByName("STATUS").AsString(), "O");
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  EXPECT_EQ(desk.OrderStatus(order), "O");
  EXPECT_EQ(desk.Tickets(order), 3);
  // Printed in price level, row, then map order, as the server lists the order's seats.
  std::vector<std::string> expected;
  for (std::int64_t seat : kSeats) expected.push_back(std::to_string(seat));
  ASSERT_EQ(printed.size(), 3u);
  std::vector<std::string> seatsPrinted;
  for (const auto& p : printed) seatsPrinted.push_back(p.Seat);
  EXPECT_EQ(seatsPrinted, expected);

  std::vector<std::string> files = SpoolFiles();
  ASSERT_EQ(files.size(), 3u);
  std::string codes;
  for (const auto& f : files) codes += testing::ZEKPdfPageCodes(f, f + "-page");
  for (const auto& p : printed) {
    ASSERT_FALSE(p.BarCode.empty());
    EXPECT_EQ(p.QrCode.substr(p.QrCode.find('+') + 1), p.BarCode);
    EXPECT_NE(codes.find("CODE-128:" + p.BarCode), std::string::npos) << codes;
    EXPECT_NE(codes.find("QR-Code:" + p.QrCode), std::string::npos) << codes;
  }
}

// Faces 3 and 4 carry the section picture. A single-section row wins over later faces, a
// group row is taken when its face comes first, no match prints on style 1; the picture is
// fitted on the face chosen.
TEST(Settlement, TheOrdersSectionChoosesItsFaceAndThePictureIsFittedThere) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;  // style, type ("1": the group)
    std::string chosen;
  };
  const std::vector<TCase> cases{
      {"single section", {{"4", "2"}}, "4"},
      {"group first", {{"3", "1"}, {"4", "2"}}, "3"},
      {"no match", {}, "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string group;
    TSaleDesk desk("", [&](testing::TZEKTestServer& server) {
      const std::string section = " WHERE PRODUCTCODE = '00000001' AND SECTIONCODE = '01'";
      server.Exec("UPDATE ZEK_SECTION_SHOW SET BACKPIC = 'pic01', TTC_SECTIONGROUPCODE = 'G0101'" + section);
      group = "G0101";
      for (const auto& [style, type] : c.rows)
        server.Exec("INSERT INTO ZEK_TICKETFACE_SECTION (NODECODE, PRODUCTCODE, TICKETSTYLE, SECTIONTYPE, SECTIONCODE) "
                    "VALUES ('01', '00000001', '" + style + "', '" + type + "', '" + (type == "2" ? "01" : group) +
                    "')");
    });
    desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
      ui.btnAccountPrint->click();
      EXPECT_FALSE(ui.isVisible());
      TZEKClientDataSet& faces = desk.seats->cdsFace;
      EXPECT_EQ(faces.FieldByName("TICKETSTYLE").AsString(), c.chosen);
      for (faces.First(); !faces.Eof(); faces.Next()) {
        TZEKClientDataSet& elements = faces.FieldByName("qryElement").NestedDataSet();
        for (elements.First(); !elements.Eof(); elements.Next()) {
          if (elements.FieldByName("ELEMENTTYPE").AsString() != "TSImage") continue;
          const bool chosen = faces.FieldByName("TICKETSTYLE").AsString() == c.chosen;
          EXPECT_EQ(elements.FieldByName("EXTRASTRING").AsString(), chosen ? "||pic01" : "||")
              << faces.FieldByName("TICKETSTYLE").AsString();
        }
      }
    });
    EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  }
}

TEST(Settlement, APrinterFailureLeavesTheRestForTheNextPressWithoutASecondSettlement) {
  TSaleDesk desk;
  std::string order;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    order = dm.OrderCode;
    TTicketOfficeOrderSettlement& s = *ZEKOrderSettlement(dm);
    std::vector<TPrinted> printed;
    Watch(s, printed);
    int done = 0;
    // After the first ticket the printer's folder turns into a file: the next job fails.
    s.OnAfterPrintATicket = [&](const std::string&) {
      if (++done != 1) return;
      fs::remove_all(ZEKSpoolFolder());
      std::ofstream(ZEKSpoolFolder()) << "x";
    };
    ui.btnAccountPrint->click();
    ASSERT_TRUE(ui.isVisible());
    EXPECT_EQ(desk.ws.Messages().Records(Kind::Error).size(), 1u);
    EXPECT_TRUE(desk.ws.Messages().Records(Kind::Prompt).empty());
    EXPECT_EQ(dm.AccountState, TAccountOption::OptAccountSuccess);
    EXPECT_EQ(desk.OrderStatus(order), "A");
    EXPECT_EQ(s.cdsSeat.RecordCount(), 2);  // the failed seat is still to print
    ASSERT_EQ(printed.size(), 2u);
    const TPrinted failed = printed[1];
    EXPECT_EQ(s.cdsSeat.FieldByName("SEATCODE").AsString(), failed.Seat);
    EXPECT_TRUE(ui.btnAccountPrint->isEnabled());

    fs::remove(ZEKSpoolFolder());
    fs::create_directories(ZEKSpoolFolder());
    desk.ws.Messages().Clear();
    printed.clear();
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
    // No second settlement (the server refuses one) and the same ticket for the failed seat.
    EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].Seat, failed.Seat);
    EXPECT_EQ(printed[0].BarCode, failed.BarCode);
  });
  EXPECT_EQ(desk.OrderStatus(order), "O");
  EXPECT_EQ(desk.Tickets(order), 3);
  EXPECT_EQ(SpoolFiles().size(), 2u);  // the second run's; the first went with the folder
}

TEST(Settlement, APaymentBelowTheAmountDueIsToldAndAnEqualOneSettlesEverySeat) {
  TSaleDesk desk;
  std::string order;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    order = dm.OrderCode;
    EXPECT_EQ(dm.cdsOrder.FieldByName("RECEIVABLES").AsCurrency(), 3 * 380 * 10000);
    TypeAndTab(ui.DBERealPrice, "1139.99");  // one cent short
    PressPayingTooLittle(desk, ui, order);
    // The seat window's seats were taken as they are, so choosing the class again leaves
    // no seat in the window's list; the seats to print are the server's. Choosing the
    // class also takes the amount due as paid.
    ui.lcbSaleClassClick();
    EXPECT_EQ(dm.cdsSeatInfo.RecordCount(), 0);
    EXPECT_EQ(dm.cdsOrderAccount.FieldByName("RELACCEPTABLES").AsCurrency(),
              dm.cdsOrder.FieldByName("RECEIVABLES").AsCurrency());
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  EXPECT_EQ(desk.Tickets(order), 3);
}

// Per seat: three rows, the seats' codes in the order's seat order, the caption counting
// up; "no" to the confirmation keeps the window open for corrections. Per order: one row
// on the first seat, after the prompt for the missing document number.
TEST(Settlement, RegistrationPerSeatAndPerOrderTravelsWithTheSettlement) {
  struct TCase {
    std::string regType;
    std::vector<std::string> captions;
    std::vector<std::string> confirms;
  };
  const std::vector<TCase> cases{
      {"S",
       {"对应座位的客户资料登记---共 3 位，已经登记 0 位", "客户资料登记---共 3 位，已经登记 1 位",
        "客户资料登记---共 3 位，已经登记 2 位", "客户资料登记---共 3 位，已经登记 3 位"},
       {"客户信息添加完毕，您确定要保存这些客户信息吗？修改点击'否'",
        "客户信息修改完毕，您确定要保存这些客户信息吗？修改点击'否'"}},
      {"O",
       {"对应订单的客户资料登记", "客户资料登记---共 3 位，已经登记 3 位"},
       {"客户信息添加完毕，您确定要保存这些客户信息吗？修改点击'否'"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.regType);
    TSaleDesk desk(c.regType);
    std::string order;
    std::vector<std::string> seatOrder;
    if (c.regType == "S") desk.ws.Messages().AnswerNo();
    desk.ws.Messages().AnswerYes();
    desk.ws.Modals().Expect<TUITicketOfficeOrderShow>([&](TUITicketOfficeOrderShow& ui) {
      TCDTicketOfficeOrderShow& dm = *ui.DataModule();
      order = dm.OrderCode;
      for (dm.cdsSeatInfo.First(); !dm.cdsSeatInfo.Eof(); dm.cdsSeatInfo.Next())
        seatOrder.push_back(dm.cdsSeatInfo.FieldByName("SEATCODE").AsString());
      ui.btnAccountPrint->click();
      EXPECT_FALSE(ui.isVisible());
    });
    desk.ws.Modals().Expect<TUIClientInfoShow>([&](TUIClientInfoShow& w) {
      std::vector<std::string> captions{w.Caption()};
      const int rows = c.regType == "S" ? 3 : 1;
      for (int i = 0; i < rows; ++i) {
        Type(w.edtName, "客户" + std::to_string(i + 1));
        w.lcbIdentType->ChooseEntry(0);
        if (c.regType == "O") {
          w.btnSave->click();  // no document number yet
          EXPECT_EQ(Texts(desk.ws.Messages().Records(Kind::Prompt)),
                    std::vector<std::string>{"\"证件号码\"不能为空! (提示信息)"});
        }
        Type(w.edtIDNum, "11010119900101000" + std::to_string(i));
        w.rgSex->SetItemIndex(0);  // 男
        w.btnSave->click();
        if (w.isVisible()) captions.push_back(w.Caption());
      }
      if (c.regType == "S") {
        ASSERT_TRUE(w.isVisible());
        EXPECT_TRUE(w.btnPrior->isEnabled());
        EXPECT_TRUE(w.btnNext->isEnabled());
        w.btnSave->click();  // corrections done
      }
      EXPECT_FALSE(w.isVisible());
      if (captions.size() < c.captions.size()) captions.push_back(w.Caption());
      EXPECT_EQ(captions, c.captions);
    });
    for (std::int64_t seat : kSeats) ASSERT_TRUE(desk.seatWindow->SeatMap->SelectSeat(seat));
    desk.seats->actSale->Execute();
    EXPECT_EQ(desk.ws.Modals().Pending(), 0u);
    std::vector<std::string> confirms;
    for (const auto& r : desk.ws.Messages().Records(Kind::Confirm)) confirms.push_back(r.Text);
    EXPECT_EQ(confirms, c.confirms);
    EXPECT_EQ(desk.Tickets(order), 3);

    const std::string where = " FROM ZEK_ORDER_CLIENTINFO WHERE ORDERCODE = '" + order + "'";
    ASSERT_EQ(desk.ws.Server().QueryInt("SELECT COUNT(*)" + where), c.regType == "S" ? 3 : 1);
    for (std::size_t i = 0; i < (c.regType == "S" ? 3u : 1u); ++i) {
      const std::string row = where + " AND PKID = " + std::to_string(i + 1);
      EXPECT_EQ(desk.ws.Server().QueryText("SELECT CAST(SEATCODE AS TEXT)" + row, "?"), seatOrder.at(i));
      EXPECT_EQ(desk.ws.Server().QueryText("SELECT SEX" + row, "?"), "M");
      EXPECT_EQ(desk.ws.Server().QueryText("SELECT USERREGTYPE" + row, "?"), c.regType);
    }
  }
}

TEST(Settlement, ACancelledRegistrationSendsNothingAndClosingReleasesTheSeats) {
  TSaleDesk desk("O");
  std::string order;
  desk.ws.Modals().Expect<TUITicketOfficeOrderShow>([&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    order = dm.OrderCode;
    const double due = dm.cdsOrder.FieldByName("RECEIVABLES").AsFloat();
    ui.btnAccountPrint->click();
    EXPECT_TRUE(ui.isVisible());
    EXPECT_EQ(dm.AccountState, TAccountOption::OptNotAccount);
    EXPECT_EQ(ui.pbProgress->value(), 0);
    EXPECT_EQ(dm.cdsClientInfoBrief.RecordCount(), 0);
    EXPECT_DOUBLE_EQ(dm.cdsOrder.FieldByName("RECEIVABLES").AsFloat(), due);
    EXPECT_EQ(desk.OrderStatus(order), "B");
    ui.btnClose->click();
  });
  desk.ws.Modals().Expect<TUIClientInfoShow>([](TUIClientInfoShow& w) {
    Type(w.edtName, "张三");
    w.btnCancel->click();
  });
  for (std::int64_t seat : kSeats) ASSERT_TRUE(desk.seatWindow->SeatMap->SelectSeat(seat));
  desk.seats->actSale->Execute();
  EXPECT_EQ(desk.ws.Modals().Pending(), 0u);
  EXPECT_EQ(desk.OrderStatus(order), "C");
  EXPECT_EQ(desk.FreeSeats(), 3);
  EXPECT_TRUE(desk.ws.Messages().Records().empty());
}

// The order is cancelled while the clerk registers the client: the server refuses the
// settlement, and closing asks whether it failed before releasing. The same when the
// refusal's answer is lost with the connection: the window asks the server, which has not
// settled, so the clerk hears the broken connection.
TEST(Settlement, ARefusedSettlementIsWarnedAndClosingReleasesOnlyAfterTheServerConfirmsTheFailure) {
  struct TCase {
    bool answerLost;
    Kind kind;
    std::string told;
  };
  for (const TCase& c : {TCase{false, Kind::Warning, "订单已被取消 ！ (警告)"},
                         TCase{true, Kind::Error, "无法连接服务器! (错误)"}}) {
    SCOPED_TRACE(c.told);
    TSaleDesk desk("O");
    std::optional<testing::TZEKCuttingRelay> relay;
    if (c.answerLost) relay.emplace(desk.ws.Server().Port());
    std::string order;
    desk.ws.Messages().AnswerYes();
    desk.ws.Modals().Expect<TUITicketOfficeOrderShow>([&](TUITicketOfficeOrderShow& ui) {
      TCDTicketOfficeOrderShow& dm = *ui.DataModule();
      order = dm.OrderCode;
      if (relay) relay->CutAfter("ITicketOffice.SaleAccount");
      ui.btnAccountPrint->click();
      if (relay) {
        EXPECT_EQ(relay->Cuts(), 1);
      }
      EXPECT_TRUE(ui.isVisible());
      EXPECT_EQ(dm.AccountState, TAccountOption::OptAccountFail);
      EXPECT_EQ(Texts(desk.ws.Messages().Records(c.kind)), std::vector<std::string>{c.told});
      ui.btnClose->click();
      EXPECT_FALSE(ui.isVisible());
    });
    desk.ws.Modals().Expect<TUIClientInfoShow>([&](TUIClientInfoShow& w) {
      Type(w.edtName, "张三");
      w.lcbIdentType->ChooseEntry(0);
      Type(w.edtIDNum, "110101199001010000");
      desk.ws.Server().Exec("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'C' WHERE ORDERCODE = '" + order + "'");
      w.btnSave->click();
    });
    for (std::int64_t seat : kSeats) ASSERT_TRUE(desk.seatWindow->SeatMap->SelectSeat(seat));
    desk.seats->actSale->Execute();
    EXPECT_EQ(desk.ws.Modals().Pending(), 0u);
    EXPECT_EQ(desk.OrderStatus(order), "C");
    EXPECT_EQ(desk.Tickets(order), 0);
    EXPECT_EQ(desk.ws.Messages().Records(Kind::Error).size(), c.answerLost ? 1u : 0u);
  }
}

// With the member switches on, a sale to a member found in the order window is posted to
// the member service after its tickets printed.
TEST(Settlement, AMembersPurchaseIsPostedAfterPrinting) {
  test::TMemberSoapTestServer soap;
  soap.SetReturn("getUserInfo2",
                 "<data><dataitem memberID=\"12\" memberNum=\"C001\" memberValid=\"1\" memberName=\"张三\" "
                 "memberType=\"V\" memberTypeName=\"金卡\" cardType=\"G\" cardTypeName=\"金\" "
                 "sAddress=\"北京东城\"/></data>");
  soap.SetReturn("ComsumeInfoPost", "1");
  TSaleDesk desk("", [&](testing::TZEKTestServer& server) {
    server.Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE IN ('MEMBERSYSENABLE', "
                "'POSTMEMBERPURCHAINFO')");
    server.Exec("UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = '" + soap.Url() + "' WHERE NODECODE = '01'");
  });
  fs::create_directories(desk.ws.Home().Dir() / "MemberPrint_hotq");
  MemberSysPackageFinalize();
  MemberSysPackageInitialize();
  std::string order;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    order = ui.DataModule()->OrderCode;
    Type(ui.etSearchCondition, "C001");
    ui.btnSearchMember->click();
    ASSERT_EQ(ui.VST_MemberInfo->model()->rowCount(), 1);
    EXPECT_EQ(ui.DataModule()->MemberID, 12);
    EXPECT_TRUE(ui.DataModule()->MemberSaleTicket());
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
  });
  MemberSysPackageFinalize();
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  EXPECT_EQ(desk.Tickets(order), 3);
  EXPECT_EQ(desk.ws.Server().QueryText("SELECT CAST(MEMBERID AS TEXT) FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" +
                                           order + "'", "?"), "12");
  const auto calls = soap.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Operation, "ComsumeInfoPost");
  ASSERT_FALSE(calls.back().Params.empty());
  const std::string document = calls.back().Params.front().Value;
  EXPECT_NE(document.find(order), std::string::npos) << document;
  EXPECT_NE(document.find("12"), std::string::npos) << document;
}

// A gold member (the demo's class "01": two characters), granted the class 金卡会员九折.
const char* const kGoldMember =
    "<data><dataitem memberID=\"51\" memberNum=\"C002\" memberValid=\"1\" memberName=\"李四\" memberType=\"01\" "
    "memberTypeName=\"金卡会员\" cardType=\"G\" cardTypeName=\"金\" sAddress=\"北京西城\"/></data>";

// Status, client type, member, class and amount due of an order.
const std::string kMemberOrder =
    "ORDERSTATUS || '/' || CLIENTTYPE || '/' || MEMBERID || '/' || SALECLASSCODE || '/' || printf('%.2f', RECEIVABLES)";

// The demo with its member switches on and the member service answering `member`.
struct TMemberDesk {
  test::TMemberSoapTestServer soap;
  std::unique_ptr<TSaleDesk> desk;

  explicit TMemberDesk(const char* member, const std::string& prepare = "") {
    soap.SetReturn("getUserInfo2", member);
    soap.SetReturn("ComsumeInfoPost", "1");
    desk = std::make_unique<TSaleDesk>("", [&](testing::TZEKTestServer& server) {
      server.Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE IN ('MEMBERSYSENABLE', "
                  "'POSTMEMBERPURCHAINFO')");
      server.Exec("UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = '" + soap.Url() + "' WHERE NODECODE = '01'");
      if (!prepare.empty()) server.Exec(prepare);
    });
    fs::create_directories(desk->ws.Home().Dir() / "MemberPrint_hotq");
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }
  ~TMemberDesk() { MemberSysPackageFinalize(); }
};

void ChoosePayMode(TZEKDBLookupComboBox* list, const std::string& code) {
  for (int i = 0; i < list->EntryCount(); ++i)
    if (list->EntryKey(i).AsString() == code) list->ChooseEntry(i);
  ASSERT_EQ(list->KeyValue().AsString(), code);
}

// The clerk's whole sale, typed: the member found and the member's class offered, a free
// discount of 88 % typed (3 x 334.40 = 1003.20), a payment below the amount due refused with
// its message, then more paid by credit card, the change shown from what was typed; the
// server records the payment typed, the member's class at its full size, and three printed
// tickets with cents.
TEST(Settlement, AClerksTypedSaleToATwoCharacterMemberClassRecordsThePaymentTyped) {
  TMemberDesk member(kGoldMember);
  TSaleDesk& desk = *member.desk;
  std::string order;
  std::vector<TPrinted> printed;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    order = dm.OrderCode;
    Watch(*ZEKOrderSettlement(dm), printed);
    Type(ui.etSearchCondition, "C002");
    ui.btnSearchMember->click();
    ASSERT_EQ(ui.VST_MemberInfo->model()->rowCount(), 1);
    EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "07");
    EXPECT_EQ(dm.cdsOrder.FieldByName("RECEIVABLES").AsCurrency(), 3 * 342 * 10000);
    Type(ui.EdtDiscount, "88");
    EXPECT_EQ(dm.cdsOrder.FieldByName("RECEIVABLES").AsCurrency(), 10032000);

    TypeAndTab(ui.DBERealPrice, "1000");
    EXPECT_EQ(ui.lbChange->text().toStdString(), "-3.2");
    PressPayingTooLittle(desk, ui, order);

    ChoosePayMode(ui.DBLCB_PayMode, "C");
    TypeAndTab(ui.DBERealPrice, "1100");
    EXPECT_EQ(ui.DBERealPrice->text().toStdString(), "1100");
    EXPECT_EQ(ui.lbChange->text().toStdString(), "96.8");
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  EXPECT_EQ(desk.OrderText(order, kMemberOrder + " || '/' || PAYMODECODE"), "O/01/51/07/1003.20/C");
  const std::string a = " FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '" + order + "'";
  EXPECT_EQ(desk.ws.Server().QueryText("SELECT printf('%.2f', SUM(RELACCEPTABLES))" + a, "?"), "1100.00");
  EXPECT_EQ(desk.ws.Server().QueryText("SELECT group_concat(PAYMODECODE)" + a, "?"), "C");
  EXPECT_EQ(desk.ws.Server().QueryText("SELECT group_concat(printf('%.2f', PARVALUE)) FROM ZEK_TICKET WHERE "
                                       "ORDERCODE = '" + order + "'", "?"),
            "334.40,334.40,334.40");
  EXPECT_EQ(printed.size(), 3u);
  EXPECT_EQ(SpoolFiles().size(), 3u);
  // The purchase names the pay mode chosen, not the list's first.
  const auto calls = member.soap.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Operation, "ComsumeInfoPost");
  const std::string document = calls.back().Params.front().Value;
  EXPECT_NE(document.find("信用卡"), std::string::npos) << document;
  EXPECT_EQ(document.find("现金"), std::string::npos) << document;
}

// A class whose member grant was withdrawn is no member class: the member's default is
// 普通票, as for anybody.
TEST(Settlement, AWithdrawnMemberGrantMakesNoMemberDefault) {
  TMemberDesk member(kGoldMember,
                     "UPDATE ZEK_PRIVILEGE_OBJECT SET ISVALID = 'N' WHERE OBJECTTYPE = 'M' AND OBJECTCODE = '01'");
  member.desk->Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    Type(ui.etSearchCondition, "C002");
    ui.btnSearchMember->click();
    ASSERT_EQ(ui.VST_MemberInfo->model()->rowCount(), 1);
    EXPECT_EQ(ui.LB_ValidMember->text().toStdString(), "有效的金卡会员!");
    EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "01");
    ui.btnClose->click();
  });
}

// The same member books, with the same discount typed: the booking saves the member's
// class and type at full size.
TEST(Booking, AMemberOfATwoCharacterClassBooksUnderTheMembersClass) {
  TMemberDesk member(kGoldMember);
  TSaleDesk& desk = *member.desk;
  std::string order;
  desk.Run<TUITicketOfficeBookShow>(true, [&](TUITicketOfficeBookShow& ui) {
    order = ui.DataModule()->OrderCode;
    ui.pcClient->setCurrentWidget(ui.tsMemberBook);
    Type(ui.etSearchCondition, "C002");
    ui.btnSearchMember->click();
    ASSERT_EQ(ui.VST_MemberInfo->model()->rowCount(), 1);
    EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "07");
    Type(ui.EdtDiscount, "88");
    ui.btnExecute->click();
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"订票完毕! (Message)"});
  EXPECT_EQ(desk.OrderText(order, kMemberOrder), "B/01/51/07/1003.20");
  EXPECT_EQ(desk.ws.Server().QueryText(
                "SELECT CNAME FROM ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = '" + order + "'", "?"),
            "李四");
}

TEST(Settlement, ClosingTheOrderWindowAnyWayReleasesAnUnsettledOrder) {
  TSaleDesk desk;
  std::string order;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    order = ui.DataModule()->OrderCode;
    ui.reject();  // Escape, or the shell closing the window
  });
  EXPECT_EQ(desk.OrderStatus(order), "C");
  EXPECT_EQ(desk.FreeSeats(), 3);
}

// ---------------------------------------------------------------- bookings

TEST(Booking, EachFetchWaySavesTheBookingWithItsClient) {
  struct TCase {
    std::string fetchWay, context, address, password;
  };
  const std::vector<TCase> cases{
      {"1", "", "", ""},
      {"2", "北京市朝阳区建国路1号", "北京市朝阳区建国路1号", ""},
      {"D", "pw3456789012X", "", "pw3456789012"},  // the 13th character is refused
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fetchWay);
    TSaleDesk desk;
    std::string order;
    desk.Run<TUITicketOfficeBookShow>(true, [&](TUITicketOfficeBookShow& ui) {
      TCDTicketOfficeBookShow& dm = *ui.DataModule();
      order = dm.OrderCode;
      EXPECT_EQ(ui.Caption(), "演出售票-预订");
      EXPECT_EQ(dm.cdsFetchWay.RecordCount(), 2);
      if (c.fetchWay == "D") {  // as a clerk of the partner's group sees the list
        dm.cdsFetchWay.AppendRecord({TZEKValue::Text("D"), TZEKValue::Text("Pelto取票")});
      }
      EXPECT_EQ(ui.DBCB_IdentType->Text(), "身份证");
      EXPECT_EQ(ui.lcbClientLevel->KeyValue().AsString(), "3");
      Type(ui.Edt_Name, "张三");
      ui.rb_Men->setChecked(true);
      Type(ui.Edt_Tel, "010-88888888");
      Type(ui.Edt_InvoiceHead, "某公司");
      for (int i = 0; i < ui.lcbFetchWay->EntryCount(); ++i) {
        if (ui.lcbFetchWay->EntryKey(i).AsString() == c.fetchWay) ui.lcbFetchWay->ChooseEntry(i);
      }
      ui.lcbFetchWayClick();
      EXPECT_EQ(ui.Edt_FetchContext->isVisibleTo(&ui), c.fetchWay != "1");
      if (c.fetchWay == "D") {
        EXPECT_EQ(ui.lblFetchContext->text().toStdString(), "订单密码：");
      }
      if (!c.context.empty()) Type(ui.Edt_FetchContext, c.context);
      ui.btnExecute->click();
      EXPECT_FALSE(ui.isVisible());
    });
    EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"订票完毕! (Message)"});
    const std::string o = " FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + order + "'";
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT ORDERSTATUS" + o, "?"), "B");
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT FETCHWAY" + o, "?"), c.fetchWay);
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT COALESCE(ORDERPASSWORD, '')" + o, "?"), c.password);
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT INVOICEHEAD" + o, "?"), "某公司");
    const std::string cl = " FROM ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = '" + order + "'";
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT CNAME" + cl, "?"), "张三");
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT SEX" + cl, "?"), "M");
    EXPECT_EQ(desk.ws.Server().QueryText("SELECT COALESCE(CADDRESS, '')" + cl, "?"), c.address);
    EXPECT_EQ(desk.FreeSeats(), 0);  // the booking keeps its seats
  }
}

TEST(Booking, OnlyThePartnersGroupIsOfferedItsFetchWayAndEscapeReleasesTheSeats) {
  TSaleDesk desk;
  desk.Run<TUITicketOfficeBookShow>(true, [&](TUITicketOfficeBookShow& ui) {
    TCDTicketOfficeBookShow& dm = *ui.DataModule();
    EXPECT_EQ(dm.cdsFetchWay.RecordCount(), 2);
    TZEKContext partner;
    partner.SetAsString(dm.ContextText);
    partner.SetLoginGroupCode("QUVAN");
    dm.SetContext(partner.AsString());
    dm.GetFetchWay();
    ASSERT_EQ(dm.cdsFetchWay.RecordCount(), 3);
    dm.cdsFetchWay.Last();
    EXPECT_EQ(dm.cdsFetchWay.FieldByName("FetchType").AsString(), "D");
    dm.SetContext(ClientRuntime().LoginContext().AsString());
    ui.reject();  // Escape: the close handler lets the seats go
  });
  EXPECT_EQ(desk.FreeSeats(), 3);
}

// A client needs a name or a telephone, a delivery its address; "关闭" lets the seats go.
TEST(Booking, MissingClientDataKeepsTheWindowAndClosingReleasesTheSeats) {
  TSaleDesk desk;
  std::string order;
  desk.Run<TUITicketOfficeBookShow>(true, [&](TUITicketOfficeBookShow& ui) {
    order = ui.DataModule()->OrderCode;
    ui.btnExecute->click();
    EXPECT_TRUE(ui.isVisible());
    Type(ui.Edt_Tel, "13800000000");  // a telephone without a name is enough
    for (int i = 0; i < ui.lcbFetchWay->EntryCount(); ++i) {
      if (ui.lcbFetchWay->EntryKey(i).AsString() == "2") ui.lcbFetchWay->ChooseEntry(i);
    }
    ui.lcbFetchWayClick();
    ui.btnExecute->click();
    EXPECT_TRUE(ui.isVisible());
    EXPECT_EQ(Texts(desk.ws.Messages().Records()),
              (std::vector<std::string>{"客户信息不能为空! (提示信息)", "配送地址不能为空! (提示信息)"}));
    EXPECT_EQ(desk.OrderStatus(order), "B");
    ui.btnClose->click();
  });
  EXPECT_EQ(desk.OrderStatus(order), "C");
  EXPECT_EQ(desk.FreeSeats(), 3);
}

// The order window's two buttons are of one size; its progress bar shows once printing has
// begun, and its status then says where the tickets went.
TEST(Settlement, ProgressShowsWhilePrintingAndTheStatusNamesWhereTheTicketsWent) {
  TSaleDesk desk;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    EXPECT_EQ(ui.btnAccountPrint->size(), ui.btnClose->size());
    EXPECT_FALSE(ui.pbProgress->isVisible());
    ui.btnAccountPrint->click();
    EXPECT_EQ(ui.pbProgress->value(), 3);
    EXPECT_TRUE(ui.pbProgress->isVisibleTo(&ui));
    EXPECT_EQ(ui.lblProgress->text().toStdString(), "已出票 3 张，送到文件夹 " + ZEKSpoolFolder());
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  // The order window is gone; the seat window still says where the tickets went.
  const auto* output = desk.seatWindow->findChild<QLabel*>("lblOutput");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->text().toStdString(), "已出票 3 张，送到文件夹 " + ZEKSpoolFolder());
  EXPECT_TRUE(output->isVisible());
}

// With the member system on, Enter in 自由折扣 and 实收金额 keeps what was typed there; only
// Enter in the search edit searches. The server records what was typed, and the sale
// point's money grows by the amount due, not by the amount paid.
TEST(Settlement, EnterKeepsTheTypedDiscountAndPaymentAndSearchesOnlyFromItsEdit) {
  TMemberDesk member(kGoldMember);
  TSaleDesk& desk = *member.desk;
  const auto saleMoney = [&] {
    return desk.ws.Server().QueryText(
        "SELECT printf('%.2f', ACTUALSALEMONEY) FROM ZEK_GROUP_MAXSALEMONEY WHERE NODECODE = '01' AND "
        "GROUPCODE = '00001' AND CREATEGROUP = (SELECT PRODUCTOWNERGROUP FROM ZEK_PRODUCT WHERE PRODUCTCODE = "
        "'00000001')", "?");
  };
  const std::string moneyBefore = saleMoney();
  ASSERT_NE(moneyBefore, "?");
  std::string order;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    order = dm.OrderCode;
    Type(ui.etSearchCondition, "C002");
    QTest::keyClick(ui.etSearchCondition, Qt::Key_Return);
    ASSERT_EQ(ui.VST_MemberInfo->model()->rowCount(), 1);
    EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "07");
    const std::size_t searches = member.soap.Calls().size();

    Type(ui.EdtDiscount, "88");
    QTest::keyClick(ui.EdtDiscount, Qt::Key_Return);
    EXPECT_EQ(ui.EdtDiscount->text().toStdString(), "88");
    EXPECT_EQ(dm.cdsOrder.FieldByName("RECEIVABLES").AsCurrency(), 10032000);
    Type(ui.DBERealPrice, "1100");
    QTest::keyClick(ui.DBERealPrice, Qt::Key_Return);
    EXPECT_EQ(ui.DBERealPrice->text().toStdString(), "1100");
    EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "07");
    EXPECT_EQ(member.soap.Calls().size(), searches) << "Enter outside the search edit searched";
    EXPECT_TRUE(desk.ws.Messages().Records().empty()) << Texts(desk.ws.Messages().Records()).front();
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(desk.OrderText(order, kMemberOrder), "O/01/51/07/1003.20");
  EXPECT_EQ(desk.ws.Server().QueryText(
                "SELECT printf('%.2f', SUM(RELACCEPTABLES)) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '" + order + "'",
                "?"),
            "1100.00");
  EXPECT_EQ(saleMoney(), ZEKMoneyText(ZEKMoneyOf(std::stod(moneyBefore) + 1003.20)));
}

// A face price with cents (330.6) shows and prints with both decimals: the seat's hover in
// the seat window, 应收金额 in the order window, and the face value on each printed ticket.
TEST(Settlement, APriceWithCentsShowsAndPrintsWithTwoDecimals) {
  TSaleDesk desk("", [](testing::TZEKTestServer& server) {
    server.Exec("UPDATE ZEK_PRODUCTPRICE SET PRICE = 330.6 WHERE PRODUCTCODE = '00000001' AND PRICELEVEL = 'A'");
  });
  EXPECT_NE(desk.seatWindow->SeatMap->SeatDescription(kSeats[0]).find("票价：330.60 元"), std::string::npos)
      << desk.seatWindow->SeatMap->SeatDescription(kSeats[0]);
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    EXPECT_EQ(ui.lblReceivables->text().toStdString(), "991.80");
    const int price = ui.grdSeats->FindColumn("Price");
    ASSERT_GE(price, 0);
    EXPECT_EQ(ui.grdSeats->CellText(0, price).toStdString(), "330.60");
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  const std::vector<std::string> files = SpoolFiles();
  ASSERT_EQ(files.size(), 3u);
  for (const std::string& file : files) {
    const std::string text = testing::ZEKPdfText(file);
    EXPECT_NE(text.find("330.60"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// ---------------------------------------------------------------- answers lost on the way

// The order code a message names after "订单 ".
std::string OrderNamed(const std::string& text) {
  const std::string mark = "订单 ";
  const std::size_t at = text.find(mark);
  if (at == std::string::npos) return {};
  const std::size_t from = at + mark.size();
  return text.substr(from, text.find("，", from) - from);
}

// The connection breaks after the server made the order and before its answer reached the
// workstation: the clerk hears so, the order nobody saw is released (its seats free again),
// and the same seats then sell.
TEST(LostAnswer, AnOrderTheWindowNeverSawIsReleasedAndTheSeatsSellAgain) {
  TSaleDesk desk;
  testing::TZEKCuttingRelay relay(desk.ws.Server().Port());
  relay.CutAfter("ITicketOffice.CreateOrderAndBooking");
  for (std::int64_t seat : kSeats) ASSERT_TRUE(desk.seatWindow->SeatMap->SelectSeat(seat));
  desk.seats->actSale->Execute();
  EXPECT_EQ(relay.Cuts(), 1);
  const std::vector<TZEKMessageRecord> told = desk.ws.Messages().Records();
  ASSERT_EQ(told.size(), 1u) << Texts(told).front();
  const std::string order = OrderNamed(told.front().Text);
  ASSERT_FALSE(order.empty()) << told.front().Text;
  EXPECT_EQ(told.front().Text, "无法连接服务器!\n服务器已建立订单 " + order + "，但售票窗口未收到。\n订单的座位已释放。");
  EXPECT_EQ(desk.OrderStatus(order), "C");
  EXPECT_EQ(desk.FreeSeats(), 3);
  EXPECT_EQ(desk.seatWindow->SeatMap->GetSelectedCellCount(), 0);
  desk.ws.Messages().Clear();

  std::string sold;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    sold = ui.DataModule()->OrderCode;
    ui.btnAccountPrint->click();
  });
  EXPECT_NE(sold, order);
  EXPECT_EQ(desk.OrderStatus(sold), "O");
  EXPECT_EQ(desk.Tickets(sold), 3);
}

// The connection breaks after the server settled the order: the window asks the server,
// finds the order settled and prints its tickets, without settling again.
TEST(LostAnswer, ASettlementTheWindowNeverHeardOfGoesOnToItsTickets) {
  TSaleDesk desk;
  testing::TZEKCuttingRelay relay(desk.ws.Server().Port());
  std::string order;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    order = ui.DataModule()->OrderCode;
    relay.CutAfter("ITicketOffice.SaleAccount");
    ui.btnAccountPrint->click();
    EXPECT_EQ(relay.Cuts(), 1);
    EXPECT_EQ(ui.DataModule()->AccountState, TAccountOption::OptAccountSuccess);
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(Texts(desk.ws.Messages().Records()), std::vector<std::string>{"出票完毕! (Message)"});
  EXPECT_EQ(desk.OrderStatus(order), "O");
  EXPECT_EQ(desk.Tickets(order), 3);
  EXPECT_EQ(desk.ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '" + order + "'"), 1);
}

// A ticket's answer is lost: the clerk hears the broken connection, and the next 收款出票
// prints every seat once, the lost one with the ticket the server had already made.
TEST(LostAnswer, ATicketTheWindowNeverHeardOfPrintsOnTheNextPress) {
  TSaleDesk desk;
  testing::TZEKCuttingRelay relay(desk.ws.Server().Port());
  std::string order;
  std::vector<TPrinted> printed;
  desk.Run<TUITicketOfficeOrderShow>(false, [&](TUITicketOfficeOrderShow& ui) {
    order = ui.DataModule()->OrderCode;
    Watch(*ZEKOrderSettlement(*ui.DataModule()), printed);
    relay.CutAfter("ITicketOffice.OutputTicket");
    ui.btnAccountPrint->click();
    EXPECT_EQ(relay.Cuts(), 1);
    EXPECT_TRUE(ui.isVisible());
    EXPECT_EQ(Texts(desk.ws.Messages().Records(Kind::Error)), std::vector<std::string>{"无法连接服务器! (错误)"});
    ui.btnAccountPrint->click();
    EXPECT_FALSE(ui.isVisible());
  });
  EXPECT_EQ(desk.OrderStatus(order), "O");
  EXPECT_EQ(desk.Tickets(order), 3);
  EXPECT_EQ(desk.ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '" + order + "'"), 1);
  std::vector<std::string> seats;
  for (const TPrinted& p : printed) seats.push_back(p.Seat);
  EXPECT_EQ(seats, (std::vector<std::string>{"1003001", "1003002", "1003003"}));
  EXPECT_EQ(SpoolFiles().size(), 3u);
}

}  // namespace
}  // namespace zek

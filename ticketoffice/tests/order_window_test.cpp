// The order window on an order created through the sale services of the demo box office,
// handed over as the seat window does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "MemberSoapTestServer.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

const char* const kProduct = "00000001";  // 话剧《雷雨》: A 380, B 280, C 180, D 80
const char* const kSection = "01";

// The seat window as far as the order window uses it: its data sets loaded from the sale
// services, and its seat map's calls counted.
struct TSeatWindowStandIn {
  TZEKClientDataSet seat{"cdsSeat"}, price{"cdsPrice"}, section{"cdsSection"}, floor{"cdsFloor"}, row{"cdsRow"};
  TZEKClientDataSet saleClass{"cdsSaleClass"}, levels{"cdsSaleClassLevel"}, privileges{"cdsSaleClassPrivileges"};
  TZEKClientDataSet unused;
  int cleared = 0, locked = 0;

  explicit TSeatWindowStandIn(TTicketOfficeShowImpl& impl) {
    floor.SetDataSetField(&section, "qryFloor");
    row.SetDataSetField(&floor, "qryRow");
    section.SetData(impl.GetSection(kProduct, kSection));
    price.SetData(impl.GetPrice(kProduct));
    seat.SetData(impl.RefreshSeat(kSection, kProduct));
    ZEKPrepareSaleClassSets(saleClass, levels, privileges);
    impl.GetSaleClassAndPrivileges(kProduct, saleClass, unused);
  }

  // Selects the first free seats of these levels, creates the order and marks its seats, as
  // the seat window's sale button does.
  void Sell(TTicketOfficeShowImpl& impl, const std::map<std::string, int>& wanted) {
    std::map<std::string, int> left = wanted;
    int count = 0;
    for (seat.First(); !seat.Eof(); seat.Next()) {
      const std::string level = seat.FieldByName("PRICELEVEL").AsString();
      if (seat.FieldByName("STATUS").AsString() != "F" || seat.FieldByName("KIND").AsString() == "X" ||
          left[level] <= 0)
        continue;
      --left[level];
      ++count;
      seat.Edit();
      seat.FieldByName("SELECTED").SetAsString("Y");
      seat.FieldByName("ORDERCODE").SetAsString("TempCode");
      seat.FieldByName("STATUS").SetAsString("B");
      seat.Post();
    }
    std::string counts;
    for (const char* level : FPriceLevel) {
      auto it = wanted.find(level);
      counts += std::string(level) + "=" + std::to_string(it == wanted.end() ? 0 : it->second) + "\r\n";
    }
    ASSERT_TRUE(impl.SaleClassApply(counts, saleClass, levels, privileges));
    ASSERT_TRUE(impl.CreateOrderAndBooking(false, kProduct, kSection, count, seat.Delta()));
    for (seat.First(); !seat.Eof(); seat.Next()) {
      if (seat.FieldByName("ORDERCODE").AsString() != "TempCode") continue;
      seat.Edit();
      seat.FieldByName("ORDERCODE").SetAsString(impl.OrderCode);
      seat.FieldByName("SELECTED").SetAsString("N");
      seat.Post();
    }
  }

  TZEKSeatWindowData Data() {
    TZEKSeatWindowData d;
    d.Seat = &seat;
    d.Price = &price;
    d.SaleClass = &saleClass;
    d.Section = &section;
    d.Floor = &floor;
    d.Row = &row;
    d.ClearSelection = [this] { ++cleared; };
    d.LockSelectedCells = [this] { ++locked; };
    return d;
  }
};

// Three members: a gold member (type 01, granted the member class), and an invalid one.
const char* const kMembers =
    "<data><dataitem memberID=\"41\" memberValid=\"1\" memberName=\"赵六\" memberType=\"01\" "
    "memberTypeName=\"金卡会员\" certificateType=\"01\" certificateNum=\"110\"/>"
    "<dataitem memberID=\"42\" memberValid=\"0\" memberName=\"钱七\" memberType=\"01\" memberTypeName=\"金卡会员\"/>"
    "</data>";

class OrderWindowTest : public ::testing::Test {
protected:
  explicit OrderWindowTest(const std::string& user = "clerk") : ws(Options(user)) {}

  void SetUp() override {
    std::filesystem::create_directories(ws.Home().Dir() / "MemberPrint_hotq");
    ws.Server().Exec("UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = '" + soap.Url() + "' WHERE NODECODE = '01'");
    soap.SetReturn("getUserInfo2", kMembers);
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
    impl.SetContext(ClientRuntime().LoginContext().AsString());
    seats = std::make_unique<TSeatWindowStandIn>(impl);
  }
  void TearDown() override {
    window.reset();
    shared.reset();
    MemberSysPackageFinalize();
  }

  // The hand-over of the seat window, then the order and its classes.
  TUITicketOfficeOrderShow& Open(const std::map<std::string, int>& wanted, const char* memberSys = "Y",
                                 int priceSort = 0) {
    seats->Sell(impl, wanted);
    shared.reset();  // one shared module at a time, as the seat window makes it per sale
    shared = std::make_unique<TTicketOfficeShowDM>();
    TZEKSaleHandOver sale;
    sale.ProductCode = kProduct;
    sale.SectionCode = kSection;
    sale.FullProductName = "话剧《雷雨》 2024-05-17 19:30";
    sale.ProductName = "话剧《雷雨》";
    sale.HappenTime = "2024-05-17 19:30";
    sale.PlaceName = "星光大剧院";
    sale.CanGift = sale.CanChangeDiscount = sale.CanFreeDiscount = sale.CanTicketPrice = sale.CanPrintOriginal =
        sale.CanGiftPrice = true;
    sale.UserRegType = "N";
    sale.MemberSysEnabled = memberSys;
    sale.PostMemberPurchaInfo = "N";
    sale.PostTicketPrice_Sort = priceSort;
    sale.ProductOwnerGroup = "00001";
    sale.OrderCode = impl.OrderCode;
    sale.CreateOrderTime = 1500;
    // No seat window here: its data sets are handed over directly.
    TZEKSeatWindowData seatWindow = seats->Data();
    seatWindow.Impl = &impl;
    impl.SetSharedModule(shared.get());
    window = std::make_unique<TUITicketOfficeOrderShow>(sale, seatWindow);
    window->SnapIn()->SetContext(impl.ContextText);
    window->OrderGather();
    window->GetSalePolicy();
    TUITicketOfficeOrderShow& ui = *window;
    ui.show();  // the seat window shows it modally; the tests drive it shown
    QApplication::processEvents();
    return ui;
  }

  TCDTicketOfficeOrderShow& DM() { return *window->DataModule(); }
  std::vector<std::string> Offered() { return testing::ZEKDataSetTexts(shared->cdsSaleClass, "SALECLASSCODE"); }
  double Receivables() { return DM().cdsOrder.FieldByName("RECEIVABLES").AsFloat(); }
  // Chooses a class in the list as the clerk does.
  void Choose(TUITicketOfficeOrderShow& ui, const std::string& code) {
    for (int i = 0; i < ui.lcbSaleClass->EntryCount(); ++i)
      if (ui.lcbSaleClass->EntryKey(i).AsString() == code) {
        ui.lcbSaleClass->ChooseEntry(i);
        return;
      }
    ADD_FAILURE() << "class " << code << " is not offered";
  }
  std::string SeatStatus() {
    return ws.Server().QueryText("SELECT group_concat(STATUS, '') FROM (SELECT STATUS FROM ZEK_SEAT_SHOW WHERE "
                                 "ORDERCODE = '" + impl.OrderCode + "' ORDER BY SEATCODE)",
                                 "");
  }

  static testing::TZEKWorkstationOptions Options(const std::string& user) {
    testing::TZEKWorkstationOptions o;
    o.LoginUser = user;
    o.Now = std::nullopt;  // the demo's classes run from a month ago to the performance
    return o;
  }

  testing::TZEKWorkstation ws;
  test::TMemberSoapTestServer soap;
  TTicketOfficeShowImpl impl;
  std::unique_ptr<TSeatWindowStandIn> seats;
  std::unique_ptr<TTicketOfficeShowDM> shared;
  std::unique_ptr<TUITicketOfficeOrderShow> window;
};

TEST_F(OrderWindowTest, TheWindowShowsTheHandedOverOrder) {
  TUITicketOfficeOrderShow& ui = Open({{"A", 4}, {"C", 1}});
  EXPECT_EQ(ui.Caption(), "演出售票 - 售票");
  EXPECT_FALSE(ui.windowFlags() & Qt::WindowCloseButtonHint);
  TCDTicketOfficeOrderShow& dm = DM();
  EXPECT_EQ(dm.OrderCode, impl.OrderCode);
  // Twelve levels always; a level without seats has nothing to pay.
  EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsDiscount, "PRICELEVEL"),
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "M", "N"}));
  EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsDiscount, "SEATAMOUNT"),
            (std::vector<std::string>{"4", "0", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsDiscount, "PRICE"),
            (std::vector<std::string>{"380", "280", "180", "80", "0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(dm.cdsOrder.FieldByName("SEATCOUNT").AsInteger(), 5);
  EXPECT_EQ(dm.cdsOrder.FieldByName("STATUSNAME").AsString(), "已定座");
  EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsClientLevel, "LevelName"), (std::vector<std::string>{"大客户", "重要", "普通"}));
  EXPECT_EQ(ui.lblSeatCount->Caption(), "5");
  EXPECT_EQ(ui.lblOrderCode->Caption(), impl.OrderCode);
  EXPECT_EQ(ui.lblProductName->text().toStdString(), "话剧《雷雨》 2024-05-17 19:30");
  EXPECT_EQ(ui.lblTime->text().toStdString(), "耗时 1.5秒.");
  // The seat window's own view of its seats is as it was.
  EXPECT_FALSE(seats->seat.Filtered());
  EXPECT_EQ(seats->seat.ChangeCount(), 5);

  // 5 seats: the four-ticket package and the two-plus-one gift do not fit; the group
  // pick-up needs ten; the gift class is the managers'; the member class waits for a member.
  EXPECT_EQ(Offered(), (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "01") << "普通票 is the default";
  EXPECT_DOUBLE_EQ(Receivables(), 4 * 380 + 180);
  EXPECT_EQ(ui.lbPrice->text().toStdString(), "1700");
  EXPECT_EQ(ui.EdtDiscount->text().toStdString(), "100");
  EXPECT_FALSE(ui.EdtDiscount->isEnabled()) << "a clerk may not change the discount";
  EXPECT_FALSE(ui.cbPrintPrice->isEnabled());
  EXPECT_TRUE(ui.cbPrintPrice->isChecked());
  EXPECT_TRUE(ui.rbDiscountPrice->isChecked());
  EXPECT_EQ(ui.DBLCB_PayMode->KeyValue().AsString(), "X");
  EXPECT_EQ(ui.DBERealPrice->Text(), "1700");
  EXPECT_EQ(ui.lbChange->text().toStdString(), "0");
  // The order's seats, named from the seat window's section, floors and rows.
  EXPECT_EQ(dm.cdsSeatInfo.RecordCount(), 5);
  EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsSeatInfo, "PRICELEVEL"), (std::vector<std::string>{"A", "A", "A", "A", "C"}));
  dm.cdsSeatInfo.First();
  EXPECT_EQ(dm.cdsSeatInfo.FieldByName("SectionName").AsString(), "池座");
  EXPECT_EQ(dm.cdsSeatInfo.FieldByName("FloorName").AsString(), "一层");
  EXPECT_FALSE(dm.cdsSeatInfo.FieldByName("RowName").AsString().empty());
  EXPECT_DOUBLE_EQ(dm.cdsSeatInfo.FieldByName("Price").AsFloat(), 380);
  // 加座 shows as a check mark like the other grids' flags, its letter kept.
  const int extra = ui.grdSeats->FindColumn("ISADDITION");
  ASSERT_GE(extra, 0);
  EXPECT_EQ(ui.grdSeats->ColumnTitle(extra), "加座");
  EXPECT_TRUE(ui.grdSeats->ShowsAsCheckMark(extra));
  EXPECT_EQ(ui.grdSeats->CellText(0, extra), "N");
  EXPECT_TRUE(ws.Messages().Records().empty());
}

TEST_F(OrderWindowTest, EachClassPricesTheOrderAndThePaymentFollows) {
  TUITicketOfficeOrderShow& ui = Open({{"A", 4}});
  EXPECT_EQ(Offered(), (std::vector<std::string>{"01", "03", "02"}));
  const struct {
    const char* code;
    double due;
    const char* discountEdit;
  } cases[] = {
      {"02", 4 * 304, "80"},
      // The package's price is the class's, not the discount edit's: no level row DISCOUNT,
      // so the edit is emptied and nothing is spread over the levels.
      {"03", 1140, ""},
      {"01", 1520, "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Choose(ui, c.code);
    EXPECT_DOUBLE_EQ(Receivables(), c.due);
    EXPECT_EQ(ui.lbPrice->text().toDouble(), c.due);
    EXPECT_EQ(ui.EdtDiscount->text().toStdString(), c.discountEdit);
    EXPECT_EQ(DM().AppliedSaleClassCode, c.code);
    EXPECT_EQ(DM().cdsOrder.FieldByName("SALECLASSCODE").AsString(), c.code);
    DM().cdsOrderAccount.First();
    EXPECT_EQ(DM().cdsOrderAccount.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(DM().cdsOrderAccount.FieldByName("RELACCEPTABLES").AsFloat(), c.due);
    EXPECT_EQ(DM().cdsOrderAccount.FieldByName("PKID").AsInteger(), 1);
    EXPECT_EQ(DM().cdsOrderAccount.FieldByName("ORDERCODE").AsString(), impl.OrderCode);
  }
  // The amount paid, typed: the change due follows.
  ui.DBERealPrice->setFocus();
  ui.DBERealPrice->selectAll();
  QTest::keyClicks(ui.DBERealPrice, "1600.5");
  EXPECT_DOUBLE_EQ(DM().cdsOrderAccount.FieldByName("RELACCEPTABLES").AsFloat(), 1600.5);
  EXPECT_EQ(ui.lbChange->text().toStdString(), "80.5");
  EXPECT_TRUE(ws.Messages().Records().empty());
}

class ManagerOrderWindowTest : public OrderWindowTest {
protected:
  ManagerOrderWindowTest() : OrderWindowTest("manager") {}
};

// A manager may change the discount: only typing recomputes the order, over every level.
TEST_F(ManagerOrderWindowTest, TheFreeDiscountRecomputesOnlyWhenTyped) {
  TUITicketOfficeOrderShow& ui = Open({{"A", 2}, {"C", 1}}, "Y", 1);
  Choose(ui, "02");
  EXPECT_TRUE(ui.EdtDiscount->isEnabled());
  EXPECT_EQ(ui.EdtDiscount->text().toStdString(), "80");
  EXPECT_DOUBLE_EQ(Receivables(), 2 * 304 + 144);
  // Filling the edit from the class did not spread 80 over the levels without seats.
  ASSERT_TRUE(DM().cdsDiscount.Locate("PRICELEVEL", TZEKValue::Text("B")));
  EXPECT_EQ(DM().cdsDiscount.FieldByName("DISCOUNT").AsInteger(), 100);

  ui.EdtDiscount->setFocus();
  ui.EdtDiscount->selectAll();
  QTest::keyClicks(ui.EdtDiscount, "-+85");  // signs are discarded
  EXPECT_EQ(ui.EdtDiscount->text().toStdString(), "85");
  // Whole-number mode: 380 x 0.85 = 323, 180 x 0.85 = 153.
  EXPECT_DOUBLE_EQ(Receivables(), 2 * 323 + 153);
  EXPECT_EQ(testing::ZEKDataSetTexts(DM().cdsDiscount, "DISCOUNT"),
            std::vector<std::string>(12, "85"));
  EXPECT_EQ(ui.lbPrice->text().toStdString(), "799");
  DM().cdsOrderAccount.First();
  EXPECT_DOUBLE_EQ(DM().cdsOrderAccount.FieldByName("RELACCEPTABLES").AsFloat(), 799);

  QTest::keyClicks(ui.EdtDiscount, "123");  // a fifth character goes again
  EXPECT_EQ(ui.EdtDiscount->text().toStdString(), "8512");
  EXPECT_DOUBLE_EQ(Receivables(), 2 * 32346 + 15322);  // 32345.6 and 15321.6 rounded

  ws.Messages().Clear();
  ui.EdtDiscount->selectAll();
  QTest::keyClicks(ui.EdtDiscount, "9x");
  ASSERT_EQ(ws.Messages().Records().size(), 1u) << "no whole number: the conversion error";
  EXPECT_EQ(ws.Messages().Records()[0].Kind, TZEKMessageKind::Error);
  // "9" was taken (380 x 0.09 = 34.2 -> 34, 180 x 0.09 = 16.2 -> 16); "9x" changed nothing.
  EXPECT_DOUBLE_EQ(Receivables(), 2 * 34 + 16);
}

// Every way out of an unsettled order releases its seats: "关闭", Escape and closing.
TEST_F(OrderWindowTest, EveryCloseReleasesTheSeats) {
  const struct {
    const char* name;
    std::function<void(TUITicketOfficeOrderShow&)> close;
  } cases[] = {
      {"关闭", [](TUITicketOfficeOrderShow& ui) { ui.btnClose->click(); }},
      {"Escape", [](TUITicketOfficeOrderShow& ui) { QTest::keyClick(&ui, Qt::Key_Escape); }},
      {"close()", [](TUITicketOfficeOrderShow& ui) { ui.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    seats = std::make_unique<TSeatWindowStandIn>(impl);
    TUITicketOfficeOrderShow& ui = Open({{"B", 2}});
    EXPECT_EQ(SeatStatus(), "BB");
    c.close(ui);
    QApplication::processEvents();
    EXPECT_FALSE(ui.isVisible());
    EXPECT_EQ(SeatStatus(), "") << "the seats left the order";
    EXPECT_EQ(seats->seat.ChangeCount(), 0) << "the seat window's marks are cancelled";
    EXPECT_GE(seats->cleared, 1);
  }
  EXPECT_TRUE(ws.Messages().Records().empty());
}

// A settled order keeps its seats when the window closes.
TEST_F(OrderWindowTest, ASettledOrderIsNotReleased) {
  TUITicketOfficeOrderShow& ui = Open({{"B", 1}});
  int settlements = 0;
  DM().SaleAccountPrint = [&] {
    ++settlements;
    EXPECT_FALSE(DM().actReleaseSeat->Enabled()) << "no closing while it runs";
    DM().AccountState = TAccountOption::OptAccountSuccess;
    return true;
  };
  ui.btnAccountPrint->click();
  EXPECT_EQ(settlements, 1);
  EXPECT_TRUE(DM().actReleaseSeat->Enabled());
  ui.btnClose->click();
  EXPECT_EQ(SeatStatus(), "B");
  EXPECT_EQ(seats->cleared, 0);
}

TEST_F(OrderWindowTest, AMemberUnlocksTheMemberClassAndAFailedSearchHidesItAgain) {
  TUITicketOfficeOrderShow& ui = Open({{"A", 2}});
  EXPECT_EQ(Offered(), (std::vector<std::string>{"01", "02"}));
  ASSERT_EQ(ui.VST_MemberInfo->model()->columnCount(), 9);
  ui.etSearchCondition->setText("110");
  ui.btnSearchMember->click();
  EXPECT_EQ(ui.VST_MemberInfo->model()->rowCount(), 2);
  EXPECT_EQ(ui.LB_ValidMember->text().toStdString(), "有效的金卡会员!");
  EXPECT_EQ(Offered(), (std::vector<std::string>{"07", "01", "02"}));
  EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "07") << "the member class is the default";
  EXPECT_DOUBLE_EQ(Receivables(), 2 * 342);
  EXPECT_TRUE(DM().MemberSaleTicket());
  EXPECT_EQ(DM().MemberID, 41);
  EXPECT_EQ(impl.GetClientType(DM().MemberSaleTicket()), "01");

  // The same search again: the tree picks its first member anew.
  ui.btnSearchMember->click();
  EXPECT_EQ(ui.VST_MemberInfo->currentIndex().row(), 0);
  EXPECT_EQ(ui.LB_ValidMember->text().toStdString(), "有效的金卡会员!");
  EXPECT_EQ(Offered(), (std::vector<std::string>{"07", "01", "02"}));
  EXPECT_EQ(DM().MemberID, 41);

  // The invalid member: only the ordinary classes.
  ui.VST_MemberInfo->setCurrentIndex(ui.VST_MemberInfo->model()->index(1, 0));
  EXPECT_EQ(ui.LB_ValidMember->text().toStdString(), "无效的金卡会员!");
  EXPECT_EQ(Offered(), (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "01");
  EXPECT_DOUBLE_EQ(Receivables(), 2 * 380);

  ui.VST_MemberInfo->setCurrentIndex(ui.VST_MemberInfo->model()->index(0, 0));
  EXPECT_EQ(Offered(), (std::vector<std::string>{"07", "01", "02"}));
  soap.SetReturn("getUserInfo2", "<data/>");
  ui.btnSearchMember->click();
  EXPECT_EQ(ui.VST_MemberInfo->model()->rowCount(), 0);
  EXPECT_EQ(ui.LB_ValidMember->text().toStdString(), "");
  EXPECT_FALSE(DM().MemberSaleTicket());
  EXPECT_EQ(Offered(), (std::vector<std::string>{"01", "02"})) << "the member class is hidden again";
  EXPECT_TRUE(DM().actSearchMember->Enabled());

  // The identity-document kind needs a document type first.
  ui.DBLCB_SearchIndex->SetKeyValue(TZEKValue::Text("IdentTypeID"));
  ui.DBLCB_SearchIndexClick();
  EXPECT_TRUE(ui.DBLookupComboBox4->isVisibleTo(&ui));
  EXPECT_EQ(ui.etSearchCondition->text().toStdString(), "");
  ui.etSearchCondition->setText("110");
  soap.ClearCalls();
  ui.btnSearchMember->click();
  ASSERT_EQ(ws.Messages().Records().size(), 1u);
  EXPECT_EQ(ws.Messages().Records()[0].Text, "请选择证件类型！");
  EXPECT_EQ(ws.Messages().Records()[0].Title, "Message");
  EXPECT_TRUE(soap.Calls().empty());
}

TEST_F(OrderWindowTest, WithoutTheMemberSystemTheMemberPanelIsHidden) {
  const int full = [&] {
    TUITicketOfficeOrderShow& ui = Open({{"C", 1}}, "Y");
    const int h = ui.height();
    EXPECT_TRUE(ui.gbClient->isVisible());
    ui.btnClose->click();
    return h;
  }();
  window.reset();
  seats = std::make_unique<TSeatWindowStandIn>(impl);
  TUITicketOfficeOrderShow& ui = Open({{"C", 1}}, "N");
  EXPECT_FALSE(ui.gbClient->isVisible());
  EXPECT_EQ(ui.height(), full - 100);
}

}  // namespace
}  // namespace zek

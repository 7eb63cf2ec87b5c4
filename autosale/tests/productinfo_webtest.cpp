// The test sale's search window shows a performance's introduction: the clerk picks a row of
// the demo's products, presses "演出介绍" and reads its web pages, served by a local HTTP server.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <string>

#include "zek/autosale/uCDTicketOfficeSearchShowTest.h"
#include "zek/autosale/uUIProductInfoShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/testing/web_pages.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek::autosale {
namespace {

using zek::testing::PageBodyText;
using zek::testing::PageLoaded;
using zek::testing::TZEKIntroductionPages;

zek::testing::TZEKWorkstationOptions Options() {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.Now = QDateTime(QDate::currentDate(), QTime(10, 0, 0));  // the demo's performances lie ahead
  return o;
}

class TestSaleIntroduction : public ::testing::Test {
protected:
  TestSaleIntroduction() {
    // The concert has both pages (the English one with an upper-case scheme); the play none.
    ws_.Server().Exec("UPDATE ZEK_PRODUCT SET CHINESEURL = '" + pages_.Address("/zh") + "', ENGLISHURL = 'HTTP://" +
                      pages_.Address("/en") + "' WHERE CNAME = '新年音乐会'");
    dialog_.SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    dialog_.ActionCode = "1";
    dialog_.ActionName = "售票和预定";
  }

  // The clerk clicks the product's row in the list.
  void ClickRow(TUITicketOfficeSearchShowTest& d, const std::string& name) {
    TZEKClientDataSet& products = d.DataModule()->cdsProduct;
    int row = 0;
    for (products.First(); !products.Eof(); products.Next(), ++row)
      if (products.FieldByName("CNAME").AsString() == name) break;
    ASSERT_FALSE(products.Eof()) << name;
    const QRect cell = d.dbgProduct->visualRect(d.dbgProduct->model()->index(row, 0));
    QTest::mouseClick(d.dbgProduct->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(products.FieldByName("CNAME").AsString(), name);
  }

  bool ReadOnly(const char* field) { return dialog_.DataModule()->cdsProduct.FieldByName(field).ReadOnly(); }

  TZEKIntroductionPages pages_;
  zek::testing::TZEKWorkstation ws_{Options()};
  TUITicketOfficeSearchShowTest dialog_;
};

TEST_F(TestSaleIntroduction, TheChosenPerformancesPagesOpenFromTheSearchWindow) {
  TUIProductInfoShowTest* window = nullptr;
  ws_.Modals().Expect<TUITicketOfficeSearchShowTest>([&](TUITicketOfficeSearchShowTest& d) {
    EXPECT_EQ(d.btnProductInfo->text().toStdString(), "演出介绍");
    EXPECT_TRUE(d.btnProductInfo->isVisible());
    EXPECT_TRUE(d.btnProductInfo->isEnabled());
    ClickRow(d, "新年音乐会");

    ws_.Modals().Expect<TUIProductInfoShowTest>([&](TUIProductInfoShowTest& w) {
      window = &w;
      EXPECT_EQ(w.windowHandle()->transientParent(), d.windowHandle());
      EXPECT_TRUE(w.isMaximized());
      EXPECT_EQ(w.Caption(), "演出介绍(中文)");
      EXPECT_EQ(w.lblURL->text().toStdString(), "中文网址：");
      EXPECT_EQ(w.edtName->Text(), "新年音乐会");
      EXPECT_EQ(w.edtURL->Text(), pages_.Address("/zh"));
      EXPECT_EQ(w.ShownAddress(), "http://" + pages_.Address("/zh"));
      EXPECT_TRUE(PageLoaded(*w.WebBrowser1, TZEKIntroductionPages::kChineseTitle));
      EXPECT_EQ(PageBodyText(*w.WebBrowser1), TZEKIntroductionPages::kChineseText);
      for (const char* field : {"CNAME", "CHINESEURL", "ENGLISHURL"}) EXPECT_TRUE(ReadOnly(field)) << field;

      w.btnEnglish->click();
      EXPECT_EQ(w.Caption(), "演出介绍(英文)");
      EXPECT_EQ(w.lblURL->text().toStdString(), "英文网址:");
      EXPECT_EQ(w.ShownAddress(), "HTTP://" + pages_.Address("/en"));
      EXPECT_TRUE(PageLoaded(*w.WebBrowser1, TZEKIntroductionPages::kEnglishTitle));
      EXPECT_EQ(PageBodyText(*w.WebBrowser1), TZEKIntroductionPages::kEnglishText);
      w.btnClose->click();
    });
    d.btnProductInfo->click();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(UIProductInfoShowTest, window);
    for (const char* field : {"CNAME", "CHINESEURL", "ENGLISHURL"}) EXPECT_FALSE(ReadOnly(field)) << field;

    // The window is kept: it opens again on the row now current, still on the English
    // address, which the play has not got.
    ClickRow(d, "话剧《雷雨》");
    ws_.Modals().Expect<TUIProductInfoShowTest>([&](TUIProductInfoShowTest& w) {
      EXPECT_EQ(&w, window);
      EXPECT_EQ(w.Caption(), "演出介绍(英文)");
      EXPECT_EQ(w.edtName->Text(), "话剧《雷雨》");
      EXPECT_EQ(w.ShownAddress(), "about:blank");
      EXPECT_TRUE(zek::testing::IdleUntil([&] { return w.WebBrowser1->url() == QUrl("about:blank"); },
                                          zek::testing::kPageWait));
      w.btnChinese->click();
      EXPECT_EQ(w.ShownAddress(), "about:blank");
      w.actCancel->Execute();
    });
    d.btnProductInfo->click();

    // The introduction changes nothing of the choice: 确定 takes the row the clerk reads.
    ClickRow(d, "新年音乐会");
    d.Button3->click();
  });
  ASSERT_EQ(dialog_.ShowModal(), QDialog::Accepted);
  EXPECT_EQ(dialog_.FullProductName.substr(0, std::string("新年音乐会 - ").size()), "新年音乐会 - ");
  EXPECT_EQ(ws_.Modals().Shown().size(), 3u);
}

TEST_F(TestSaleIntroduction, WithNoProductListedTheWindowShowsABlankPage) {
  ws_.Modals().Expect<TUITicketOfficeSearchShowTest>([&](TUITicketOfficeSearchShowTest& d) {
    // The reset closes the list; nothing is chosen, yet the introduction opens on nothing.
    ws_.Messages().AnswerYes();
    d.Button2->click();
    ASSERT_FALSE(d.DataModule()->cdsProduct.Active());
    ws_.Modals().Expect<TUIProductInfoShowTest>([&](TUIProductInfoShowTest& w) {
      EXPECT_EQ(w.edtName->Text(), "");
      EXPECT_EQ(w.ShownAddress(), "about:blank");
      w.btnClose->click();
    });
    d.btnProductInfo->click();
    EXPECT_TRUE(ws_.Messages().Records(TZEKMessageKind::Error).empty());
    d.Button4->click();
  });
  EXPECT_EQ(dialog_.ShowModal(), QDialog::Rejected);
}

}  // namespace
}  // namespace zek::autosale

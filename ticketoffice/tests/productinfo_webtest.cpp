// The introduction window shows the product's web pages, served here by a local HTTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <string>

#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/web_pages.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uUIProductInfoShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using testing::kPageWait;
using testing::TZEKIntroductionPages;

// Takes the text from the window's own browser, so a check covers what the page holds as well as
// its address. The tests first wait for the title or the address; read earlier, the text could
// still be that of the page before.
std::string BodyText(TUIProductInfoShow& window) { return testing::PageBodyText(*window.WebBrowser1); }
bool LoadedTitle(TUIProductInfoShow& window, const std::string& title) {
  return testing::PageLoaded(*window.WebBrowser1, title);
}

// A product list of one row, as the search dialog's.
struct TProductRow {
  // The record's values follow the order in which the loop adds the fields: name, Chinese address,
  // English address. A change to one order needs the same change in the other.
  TProductRow(const std::string& chinese, const std::string& english) {
    for (const char* name : {"CNAME", "CHINESEURL", "ENGLISHURL"})
      products.AddField(TZEKFieldDef(name, TZEKFieldType::String, 256));
    products.CreateDataSet();
    products.AppendRecord({TZEKValue::Text("话剧《雷雨》"), TZEKValue::Text(chinese), TZEKValue::Text(english)});
  }
  // Detaches the data set while both members are still alive.
  ~TProductRow() { source.SetDataSet(nullptr); }
  // Declared before the source, which takes its address when it is built.
  TZEKClientDataSet products{"cdsProduct"};
  TZEKDataSource source{&products};
};

TEST(ProductInfoShow, ShowsTheChineseAndEnglishPages) {
  testing::TZEKTestModals modals;
  TZEKIntroductionPages pages;
  // Chinese without a scheme, English with an upper-case one: both are found.
  TProductRow row(pages.Address("/zh"), "HTTP://" + pages.Address("/en"));
  // The window works on the row's data source, so the row is declared first and outlives it.
  TUIProductInfoShow window(&row.source);
  ASSERT_EQ(UIProductInfoShow, &window);
  // Maximised from its first showing; restored, most of the screen, centred, inside it.
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  const QRect avail = window.screen()->availableGeometry();
  const QRect normal = window.normalGeometry();
  // Twice the width must reach the available width: on a screen 1920 wide, 960 or more passes.
  EXPECT_TRUE(avail.contains(normal)) << normal.width() << "x" << normal.height();
  EXPECT_NE(normal.size(), avail.size()) << "room left for its frame";
  EXPECT_GE(normal.width() * 2, avail.width());
  EXPECT_GE(normal.height() * 2, avail.height());
  // Two pixels in all are allowed, since centring an odd size in an even one has to round.
  EXPECT_LE((normal.center() - avail.center()).manhattanLength(), 2);

  // Registered before ShowModal, which returns after the window has closed; these checks run in
  // between.
  modals.Expect<TUIProductInfoShow>([&](TUIProductInfoShow& w) {
    EXPECT_TRUE(w.isMaximized());
    EXPECT_TRUE(avail.contains(w.geometry()));
    EXPECT_GE(w.width(), normal.width());
    EXPECT_GE(w.height(), normal.height());
    EXPECT_EQ(w.Caption(), "演出介绍(中文)");
    EXPECT_EQ(w.lblURL->text().toStdString(), "中文网址：");
    EXPECT_EQ(w.edtName->Text(), "话剧《雷雨》");
    EXPECT_EQ(w.ShownAddress(), "http://" + pages.Address("/zh"));
    EXPECT_TRUE(LoadedTitle(w, "中文介绍"));
    EXPECT_EQ(BodyText(w), "话剧《雷雨》，星光大剧院演出。");
    // The fields are locked while the window shows them, and the loop after ShowModal checks that
    // they can be edited again.
    for (const char* field : {"CNAME", "CHINESEURL", "ENGLISHURL"})
      EXPECT_TRUE(row.products.FieldByName(field).ReadOnly()) << field;

    w.btnEnglish->click();
    EXPECT_EQ(w.Caption(), "演出介绍(英文)");
    EXPECT_EQ(w.lblURL->text().toStdString(), "英文网址:");
    EXPECT_EQ(w.ShownAddress(), "HTTP://" + pages.Address("/en"));
    EXPECT_TRUE(LoadedTitle(w, "English introduction"));
    EXPECT_EQ(BodyText(w), "Thunderstorm at the Starlight Theatre.");

    w.btnChinese->click();
    EXPECT_EQ(w.Caption(), "演出介绍(中文)");
    // This label ends in an ASCII colon after a click, while the text at opening has a full-width
    // one; the two strings differ.
    EXPECT_EQ(w.lblURL->text().toStdString(), "中文网址:");
    EXPECT_TRUE(LoadedTitle(w, "中文介绍"));
    w.btnClose->click();
  });
  EXPECT_EQ(window.ShowModal(), QDialog::Rejected);
  for (const char* field : {"CNAME", "CHINESEURL", "ENGLISHURL"})
    EXPECT_FALSE(row.products.FieldByName(field).ReadOnly()) << field;
}

TEST(ProductInfoShow, NoAddressShowsABlankPage) {
  testing::TZEKTestModals modals;
  TProductRow row("", "");
  TUIProductInfoShow window(&row.source);
  modals.Expect<TUIProductInfoShow>([&](TUIProductInfoShow& w) {
    EXPECT_EQ(w.ShownAddress(), "about:blank");
    // Checks the browser's own address besides the one the window reports, and gives it up to
    // kPageWait to get there.
    EXPECT_TRUE(testing::IdleUntil([&] { return w.WebBrowser1->url() == QUrl("about:blank"); }, kPageWait));
    EXPECT_EQ(BodyText(w), "");
    w.reject();
  });
  window.ShowModal();
}

TEST(ProductInfoShow, OpensFromTheSearchDialogOnceAndKeepsIt) {
  TZEKIntroductionPages pages;
  testing::TZEKWorkstationOptions options;
  options.LoginUser = "clerk";
  options.Now = QDateTime::currentDateTime();
  testing::TZEKWorkstation station(options);
  // The address is stored before the dialog exists, so the product list it fetches already carries
  // it.
  station.Server().Exec("UPDATE ZEK_PRODUCT SET CHINESEURL = '" + pages.Address("/zh") +
                        "' WHERE PRODUCTCODE = '00000001'");
  TUITicketOfficeSearchShow dialog;
  dialog.SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  TUIProductInfoShow* first = nullptr;
  station.Modals().Expect<TUITicketOfficeSearchShow>([&](TUITicketOfficeSearchShow& d) {
    TCDTicketOfficeSearchShow& dm = *d.DataModule();
    ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000001")));
    // Two rounds tell creation from reuse. The first stores the window's pointer, so its
    // comparison is bound to hold; the second fails if another window was made. Each round
    // registers its own expectation before the click that opens the window.
    for (int i = 0; i < 2; ++i) {
      station.Modals().Expect<TUIProductInfoShow>([&](TUIProductInfoShow& w) {
        EXPECT_EQ(w.edtName->Text(), "话剧《雷雨》");
        // In front of the search dialog, maximised.
        EXPECT_EQ(w.windowHandle()->transientParent(), d.windowHandle());
        EXPECT_TRUE(w.isMaximized());
        EXPECT_TRUE(LoadedTitle(w, "中文介绍"));
        // Still so once the page is up (the browser's drawing surface came with it), and the
        // front window: it takes the keys, and Escape closes it, not the dialog under it.
        EXPECT_EQ(w.windowHandle()->transientParent(), d.windowHandle());
        EXPECT_TRUE(w.isMaximized());
        EXPECT_EQ(QApplication::activeModalWidget(), &w);
        EXPECT_TRUE(testing::IdleUntil([&] { return QApplication::activeWindow() == &w; }, kPageWait));
        // The key goes to the widget that has the focus, which may be a child of the window, hence
        // the check on its window().
        QWidget* keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys->window(), &w);
        QTest::keyClick(keys, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(d.isVisible());
        // If Escape did not close the window, this does, so the test reports a failure and does
        // not hang in the modal loop.
        if (w.isVisible()) w.actCancel->Execute();
      });
      d.btnProductInfo->click();
      ASSERT_NE(UIProductInfoShow, nullptr);
      if (first == nullptr) first = UIProductInfoShow;
      EXPECT_EQ(UIProductInfoShow, first);
    }
    d.actCancel->Execute();
  });
  EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected);
  // One showing of the search dialog and two of the introduction window.
  EXPECT_EQ(station.Modals().Shown().size(), 3u);
}

}  // namespace
}  // namespace zek

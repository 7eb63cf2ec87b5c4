/*
 * Checks that the zek UI start-up call turns Qt's own texts Chinese: standard buttons, calendars,
 * folder type names and the file dialog's dates. Each test that installs the translations first
 * builds a TranslatorGuard, whose destructor removes the translators and puts the default locale
 * back, so the tests do not depend on their order. The last test installs nothing and reads only
 * the state of logging categories. Widgets under test are created after the call, because they
 * take texts and locale when they are built.
 */
#include "zek/testing/scripts.h"
#include "zek/testing/tempfolder.h"
#include "zek/ui/ZEKFileDialog.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTreeView>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Removes the translators and the locale again, so the other tests of this binary see Qt's own.
struct TranslatorGuard {
  // A default-built QLocale copies the default of that moment, so the guard must be built before
  // anything changes it.
  QLocale locale;
  ~TranslatorGuard() {
    QLocale::setDefault(locale);
    // Only translators that hang under qApp with this object name are found; one installed under
    // another name would stay for the next test.
    for (auto* translator : qApp->findChildren<QTranslator*>(QStringLiteral("zekQtTranslations"))) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

// The bracketed mnemonics go before the lone "&"; the other way round "是(&Y)" would become "是(Y)"
// and no longer match. "&Yes" becomes "Yes".
QString Plain(QString text) {
  // "是(&Y)" -> "是": the mnemonic is Qt's business, the word is ours to check.
  text.remove(QStringLiteral("(&Y)")).remove(QStringLiteral("(&N)")).remove(QLatin1Char('&'));
  return text;
}

TEST(QtTranslations, StandardButtonsReadChineseAfterTheStartCall) {
  TranslatorGuard guard;
  {
    // Proves the starting point: with Chinese buttons already here, the checks after the
    // installation would show nothing.
    QMessageBox before;
    before.setStandardButtons(QMessageBox::Yes | QMessageBox::Ok);
    ASSERT_EQ(Plain(before.button(QMessageBox::Yes)->text()), QStringLiteral("Yes")) << "already translated";
  }

  ASSERT_TRUE(zek::InstallQtTranslations()) << "qt6-translations-l10n is not installed";
  // The count is compared, not fixed, since how many translation files get loaded is the
  // function's own matter; a second call must add none.
  const auto installed = qApp->findChildren<QTranslator*>(QStringLiteral("zekQtTranslations")).size();
  EXPECT_TRUE(zek::InstallQtTranslations()) << "a second call is harmless";
  EXPECT_EQ(qApp->findChildren<QTranslator*>(QStringLiteral("zekQtTranslations")).size(), installed);

  // Qt 6 takes the standard buttons' texts from the QPlatformTheme context.
  EXPECT_EQ(Plain(QCoreApplication::translate("QPlatformTheme", "&Yes")), QStringLiteral("是"));

  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } cases[] = {
      {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Stops the test before the next line would use a null button.
    ASSERT_NE(box.button(c.button), nullptr);
    EXPECT_EQ(Plain(box.button(c.button)->text()), QString::fromUtf8(c.text));
  }

  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(Plain(buttons.button(QDialogButtonBox::Ok)->text()), QStringLiteral("确定"));
  EXPECT_EQ(Plain(buttons.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("取消"));
}

TEST(QtTranslations, CalendarsAndFileDialogsAreChineseWhateverTheSystemLocale) {
  TranslatorGuard guard;
  // Set after the guard has saved the locale, so the guard brings back the earlier default, not
  // this English one.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ASSERT_TRUE(zek::InstallQtTranslations());
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
  QCalendarWidget calendar;
  EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
  // QLocale counts months and days from 1, with Monday as day 1.
  EXPECT_EQ(calendar.locale().monthName(1), QStringLiteral("一月"));
  EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));

  QAbstractFileIconProvider icons;
  EXPECT_EQ(icons.type(QFileInfo(QDir::tempPath())), QStringLiteral("文件夹"));
}

// The file dialog's date column is written in Chinese too, though Qt writes it in the
// system's locale ("18 Dec" under "C").
TEST(QtTranslations, FileDialogDatesAreChinese) {
  TranslatorGuard guard;
  ASSERT_TRUE(zek::InstallQtTranslations());
  zek::testing::TZEKTempFolder folder;
  folder.Write("报表.pdf", "%PDF");
  zek::TZEKFileDialog dialog(nullptr, QStringLiteral("导出PDF"));
  dialog.setDirectory(QString::fromStdString(folder.path()));
  dialog.show();
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  QModelIndex file;
  // Qt's file model reads folders in the background, so the row appears only after events have
  // run; the root is fetched anew on each try.
  ASSERT_TRUE(zek::testing::IdleUntil([&] {
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
      if (model->index(row, 0, root).data().toString() == QStringLiteral("报表.pdf")) file = model->index(row, 0, root);
    return file.isValid();
  }));
  // Column 3 is the modification date, after name, size and type.
  const QString date = model->index(file.row(), 3, file.parent()).data().toString();
  const QDateTime changed = QFileInfo(QString::fromStdString(folder.File("报表.pdf"))).lastModified();
  EXPECT_EQ(date, QLocale(QLocale::Chinese, QLocale::China).toString(changed, QLocale::ShortFormat));
  // Catches month names such as "Dec" and an "AM" or "PM" left over from another locale.
  EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << date.toStdString();
  dialog.reject();
}

// The browser engine's context report and the pages' console messages stay off the terminal.
TEST(WebEngineLogging, EngineReportAndPageConsoleAreQuiet) {
  for (const char* name : {"qt.webenginecontext", "js", "js.console"}) {
    // A category built here gets the filter rules in force for its name, so no browser engine has
    // to start. Warnings are on by default, so only a rule can turn them off.
    const QLoggingCategory category(name);
    EXPECT_FALSE(category.isDebugEnabled()) << name;
    EXPECT_FALSE(category.isInfoEnabled()) << name;
    EXPECT_FALSE(category.isWarningEnabled()) << name;
  }
  EXPECT_TRUE(QLoggingCategory("zek").isWarningEnabled()) << "our own warnings still show";
}

}  // namespace

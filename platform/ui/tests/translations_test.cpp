#include "zek/testing/scripts.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Removes the translator again, so the other tests of this binary see Qt's own texts.
struct TranslatorGuard {
  ~TranslatorGuard() {
    for (auto* translator : qApp->findChildren<QTranslator*>(QStringLiteral("zekQtTranslations"))) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

QString Plain(QString text) {
  // "是(&Y)" -> "是": the mnemonic is Qt's business, the word is ours to check.
  text.remove(QStringLiteral("(&Y)")).remove(QStringLiteral("(&N)")).remove(QLatin1Char('&'));
  return text;
}

TEST(QtTranslations, StandardButtonsReadChineseAfterTheStartCall) {
  TranslatorGuard guard;
  {
    QMessageBox before;
    before.setStandardButtons(QMessageBox::Yes | QMessageBox::Ok);
    ASSERT_EQ(Plain(before.button(QMessageBox::Yes)->text()), QStringLiteral("Yes")) << "already translated";
  }

  ASSERT_TRUE(zek::InstallQtTranslations()) << "qt6-translations-l10n is not installed";
  EXPECT_TRUE(zek::InstallQtTranslations()) << "a second call is harmless";
  EXPECT_EQ(qApp->findChildren<QTranslator*>(QStringLiteral("zekQtTranslations")).size(), 1);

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
    ASSERT_NE(box.button(c.button), nullptr);
    EXPECT_EQ(Plain(box.button(c.button)->text()), QString::fromUtf8(c.text));
  }

  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(Plain(buttons.button(QDialogButtonBox::Ok)->text()), QStringLiteral("确定"));
  EXPECT_EQ(Plain(buttons.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("取消"));
}

}  // namespace

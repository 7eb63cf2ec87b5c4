/*
 * Exercises the message functions in two modes. While a seam object lives, a box becomes a record
 * and a confirmation takes the next scripted answer; with no seam, a real modal box opens and the
 * call returns only once something closes it. Tests with real boxes therefore start a 20 ms timer
 * before the call, because its callback is the test code that gets to run inside the box's loop.
 * What they want to know about the box is copied out in that callback, as the box can no longer be
 * found afterwards.
 */
#include "zek/ui/message_dialogs.h"
#include "zek/testing/scripts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zek;
using zek::testing::TZEKTestMessages;

TEST(MessageSeam, RecordsEveryBoxWithKindTextAndTitle) {
  TZEKTestMessages seam;
  // Answers are used up in the order they are queued: the first confirmation below gets Yes, the
  // second No, and the third the plain number 2, which comes back unchanged.
  seam.AnswerYes();
  seam.AnswerNo();
  seam.AnswerConfirm(2);
  ShowPromptMessage("请选择要删除的对象！", "Message");
  ShowWarningMessage("订单已被取消 ！", "警告");
  ShowErrorMessage("无法连接", "错误");
  EXPECT_EQ(ShowConfirmMessage("您确定要删除这个演出计划吗？", "请确认"), kIdYes);
  EXPECT_EQ(ShowConfirmMessage("第二次", "请确认"), kIdNo);
  EXPECT_EQ(ShowConfirmMessage("第三次", "请确认"), 2);
  ShowHelpWindow("UIProductShow");

  // Boxes that ask nothing are recorded with answer 0, and a help call is recorded with its topic
  // as the text and an empty title.
  struct Want { TZEKMessageKind kind; const char* text; const char* title; int answer; };
  const Want want[] = {
      {TZEKMessageKind::Prompt, "请选择要删除的对象！", "Message", 0},
      {TZEKMessageKind::Warning, "订单已被取消 ！", "警告", 0},
      {TZEKMessageKind::Error, "无法连接", "错误", 0},
      {TZEKMessageKind::Confirm, "您确定要删除这个演出计划吗？", "请确认", kIdYes},
      {TZEKMessageKind::Confirm, "第二次", "请确认", kIdNo},
      {TZEKMessageKind::Confirm, "第三次", "请确认", 2},
      {TZEKMessageKind::Help, "UIProductShow", "", 0},
  };
  // Fatal on a mismatch, because the loop indexes the records by the length of want.
  ASSERT_EQ(seam.Records().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seam.Records()[i].Kind, want[i].kind);
    EXPECT_EQ(seam.Records()[i].Text, want[i].text);
    EXPECT_EQ(seam.Records()[i].Title, want[i].title);
    EXPECT_EQ(seam.Records()[i].Answer, want[i].answer);
  }
  EXPECT_EQ(seam.Records(TZEKMessageKind::Confirm).size(), 3u);
  EXPECT_EQ(seam.PendingAnswers(), 0u);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
              FindPromptBox("Message") == nullptr);
}

TEST(MessageSeam, UnscriptedConfirmationFailsAndAnswersNo) {
  // Declared outside the block because the seam still reports into it while being destroyed.
  std::vector<std::string> failures;
  {
    TZEKMessageSeam seam([&](const std::string& m) { failures.push_back(m); });
    EXPECT_EQ(ShowConfirmMessage("确定吗？", "请确认"), kIdNo);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("确定吗？"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("请确认"), std::string::npos) << failures[0];
    // A leftover answer is a failure too, reported when the seam ends.
    seam.AnswerYes();
  }
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[1].find("never used"), std::string::npos) << failures[1];
}

TEST(MessageSeam, InnermostSeamWinsAndOuterComesBack) {
  TZEKTestMessages outer;
  {
    TZEKTestMessages inner;
    ShowPromptMessage("inner", "提示");
    EXPECT_EQ(inner.Records().size(), 1u);
  }
  ShowPromptMessage("outer", "提示");
  // One record, not two: the box shown under the inner seam was not passed on to the outer one.
  ASSERT_EQ(outer.Records().size(), 1u);
  EXPECT_EQ(outer.Records()[0].Text, "outer");
}

TEST(MessageSeam, ExceptionsBecomeErrorBoxesWithTheirText) {
  TZEKTestMessages seam;
  EXPECT_FALSE(CallShowingErrors([] { throw std::runtime_error("连接已断开"); }));
  // An int carries no message, so the box falls back to a fixed text. The call that throws nothing
  // adds no record, which leaves two for three calls.
  EXPECT_FALSE(CallShowingErrors([] { throw 42; }));
  EXPECT_TRUE(CallShowingErrors([] {}));
  ASSERT_EQ(seam.Records().size(), 2u);
  EXPECT_EQ(seam.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(seam.Records()[0].Text, "连接已断开");
  EXPECT_EQ(seam.Records()[0].Title, kZEKDefaultErrorTitle);
  EXPECT_EQ(seam.Records()[1].Text, "未知错误");
}

TEST(MessageSeam, ExceptionOutOfATimerSlotReachesTheDefaultErrorDisplay) {
  TZEKTestMessages seam;
  // Nothing is thrown yet: the slot runs once IdleUntil turns the event loop, so no caller in this
  // test could catch the exception. It has to arrive as an error record instead.
  QTimer::singleShot(0, [] { throw std::runtime_error("timer failed"); });
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return !seam.Records().empty(); }));
  EXPECT_EQ(seam.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(seam.Records()[0].Text, "timer failed");
}

// Real boxes: the unattended sale run finds a prompt box by its caption from a timer
// that ticks inside the box's own modal loop and closes it as if it were dismissed.
TEST(PromptBox, RealBoxIsFoundByCaptionAndClosedFromATimer) {
  ASSERT_EQ(TZEKMessageSeam::Active(), nullptr);
  int ticks = 0;
  bool closed = false;
  std::string foundText;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    // A tick may come before the box is up; it then does nothing and the next one tries again.
    if (QWidget* box = FindPromptBox("操作提示")) {
      EXPECT_TRUE(box->isWindow());
      EXPECT_TRUE(box->isVisible());
      if (auto* mb = qobject_cast<QMessageBox*>(box)) foundText = mb->text().toStdString();
      closed = ClosePromptBox(box);
    }
  });
  timer.start();
  ShowPromptMessage("出票完毕!", "操作提示");  // returns only once the timer closed it
  timer.stop();
  EXPECT_TRUE(closed);
  EXPECT_EQ(foundText, "出票完毕!");
  EXPECT_GE(ticks, 1);
  EXPECT_EQ(FindPromptBox("操作提示"), nullptr);
}

// A short text under a long title: the box is wide enough for the title, whatever its kind.
TEST(PromptBox, IsWideEnoughForItsTitle) {
  ASSERT_EQ(TZEKMessageSeam::Active(), nullptr);
  const std::string title = "通用密码修改工具（节点参数设置与密码更新）";
  EXPECT_GT(MessageBoxMinimumWidth(title), QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(title)));
  EXPECT_GT(MessageBoxMinimumWidth(title), MessageBoxMinimumWidth("提示"));
  // Holds the functions that take just text and title. ShowConfirmMessage also takes a default
  // answer and returns a result, so it has its own test below.
  struct Case {
    void (*show)(const std::string&, const std::string&);
    QMessageBox::Icon icon;
  };
  for (const Case& c : {Case{ShowPromptMessage, QMessageBox::Information}, Case{ShowWarningMessage, QMessageBox::Warning},
                        Case{ShowErrorMessage, QMessageBox::Critical}}) {
    int width = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // The cast gives null both when no box is found and when the widget is not a QMessageBox, so
      // either way the timer simply tries again.
      if (auto* box = qobject_cast<QMessageBox*>(FindPromptBox(title))) {
        width = box->width();
        icon = box->icon();
        ClosePromptBox(box);
      }
    });
    timer.start();
    c.show("好", title);
    timer.stop();
    EXPECT_EQ(icon, c.icon);
    EXPECT_GE(width, MessageBoxMinimumWidth(title));
  }
}

// A confirmation's lines are long and have no spaces: the box is wide enough to show each
// line whole, and Enter gives the default answer, which an irreversible step makes 否.
TEST(PromptBox, ConfirmationShowsItsLinesWholeAndEnterGivesItsDefault) {
  ASSERT_EQ(TZEKMessageSeam::Active(), nullptr);
  const char* cancelStep = "确定要取消演出“新年音乐会”吗？\n取消后它停止销售，不能再发布，也不能恢复。";
  const char* permitStep =
      "确定要许可修改演出“新年音乐会”吗？\n修改期间它停止销售；只有它的创建人能修改它，并用“修改完成”重新发布。";
  const struct {
    const char* text;
    int defaultAnswer;
  } cases[] = {{cancelStep, kIdNo}, {permitStep, kIdYes}, {"确定吗？", kIdYes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int narrowest = 0;
    // Starts as true so that a callback that never got to measure the label fails the test.
    bool cut = true;
    bool defaultIsNo = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(FindPromptBox("请确认"));
      if (box == nullptr) return;
      // Stopped before anything else, so that no later tick measures or presses Enter a second
      // time while the box closes.
      timer.stop();
      // This is the object name Qt itself gives the text label inside a QMessageBox.
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (label == nullptr) {
        ADD_FAILURE() << "no text label";
        // Without this the modal call would never return, since the timer is already stopped.
        ClosePromptBox(box);
        return;
      }
      const QFontMetrics metrics(label->font());
      const int room = label->contentsRect().width();
      narrowest = room;
      cut = false;
      // Text can be cut in two ways. Each line is measured alone against the label's inner width,
      // so cancelStep, with one line break, gives two measurements; after that the height the text
      // needs at the label's width is compared with the height it has.
      for (const QString& line : label->text().split(QLatin1Char('\n')))
        if (metrics.horizontalAdvance(line) > room) cut = true;
      cut = cut || label->heightForWidth(label->width()) > label->height();
      defaultIsNo = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
      // Sent to the box and not to a button, so the box's own default decides the answer. The call
      // below must then return c.defaultAnswer.
      QTest::keyClick(box, Qt::Key_Return);
    });
    timer.start();
    EXPECT_EQ(ShowConfirmMessage(c.text, "请确认", c.defaultAnswer), c.defaultAnswer);
    EXPECT_FALSE(cut) << "label " << narrowest << " px wide";
    EXPECT_EQ(defaultIsNo, c.defaultAnswer == kIdNo);
  }

  // The seam records which answer was the default.
  TZEKTestMessages seam;
  // The scripted answers are the opposite of the defaults: Yes to the question defaulting to No,
  // and No to the one defaulting to Yes. A record that confused answer and default would fail
  // below.
  seam.AnswerYes();
  seam.AnswerNo();
  ShowConfirmMessage("删除吗？", "请确认", kIdNo);
  ShowConfirmMessage("重置吗？", "请确认");
  ASSERT_EQ(seam.Records().size(), 2u);
  EXPECT_EQ(seam.Records()[0].DefaultAnswer, kIdNo);
  // The second question named no default, which means Yes.
  EXPECT_EQ(seam.Records()[1].DefaultAnswer, kIdYes);
}

TEST(PromptBox, OtherCaptionsAreNotFoundAndConfirmationsClosedAnswerNo) {
  // An error box titled "错误" must wait: a finder for "操作提示" sees nothing, so the
  // test's own fallback closes it after a few ticks.
  int misses = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (FindPromptBox("操作提示") != nullptr) {
      ADD_FAILURE() << "found a box with another caption";
    } else if (++misses == 5) {
      // Reached once, on the fifth tick, about 100 ms after the start. If the box were not found,
      // ClosePromptBox would get null and return false, so the test would fail without a crash,
      // though the error box would stay open.
      QWidget* box = FindPromptBox("错误");
      EXPECT_NE(box, nullptr);
      EXPECT_TRUE(ClosePromptBox(box));
    }
  });
  timer.start();
  ShowErrorMessage("无法获取分区的数据", "错误");
  timer.stop();
  EXPECT_GE(misses, 5);

  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* box = FindPromptBox("请确认")) ClosePromptBox(box);
  });
  closer.start();
  // No default is named, so Enter would have meant Yes; closing the box without choosing a button
  // still counts as No.
  EXPECT_EQ(ShowConfirmMessage("确定吗？", "请确认"), kIdNo);
  closer.stop();
}

TEST(PromptBox, ClosePromptBoxRefusesOtherWidgets) {
  QWidget plain;
  EXPECT_FALSE(ClosePromptBox(&plain));
  EXPECT_FALSE(ClosePromptBox(nullptr));
  QMessageBox foreign;  // not one of ours: no class marker
  EXPECT_FALSE(ClosePromptBox(&foreign));
}

TEST(HelpWindow, GoesToTheShellsHandlerWhenOneIsSet) {
  std::string topic;
  SetHelpHandler([&](const std::string& t) { topic = t; });
  ShowHelpWindow("UITerminal");
  // The handler refers to the local topic, so it is taken out before the test ends.
  SetHelpHandler({});
  EXPECT_EQ(topic, "UITerminal");
}

/*
 * Shows prompts, warnings, errors, confirmations and help, and turns exceptions into error boxes.
 * The message calls meet in ShowBox, which opens a modal box unless a test seam is active; then
 * the message is only recorded, and a confirmation takes its answer from the seam's script.
 * CallShowingErrors is the wrapper that runs a callback and routes whatever it throws through
 * ShowException to the same place.
 */
#include "zek/ui/message_dialogs.h"

#include "zek/ui/modal_runner.h"
#include "zek/ui/qstring_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zek {

namespace {

// The innermost active seam; each seam links to the one it replaced through FOuter.
TZEKMessageSeam* gSeam = nullptr;
std::function<void(const std::string&)> gHelpHandler;


// Room the title bar takes besides the title: the window icon and the three buttons.
constexpr int kTitleBarChrome = 140;
// A line measured to the pixel still wraps on rounding; a little room keeps it whole.
constexpr int kTextSlack = 4;

// A message box sizes itself to its text when shown (and fixes that size), but may wrap a
// line that has no spaces where it likes and, under a longer title, cut the title; so the
// width is raised after it has done so, to the title and to the text's longest line.
class TZEKMessageBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  // The box fixes its size again whenever it lays itself out, so each new size is checked.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    KeepWidth();
  }
  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    KeepWidth();
  }

private:
  // Only ever widens the box. Setting the size causes another resizeEvent and so another call,
  // which ends at the width check below once the box is wide enough.
  void KeepWidth() {
    int wanted = MessageBoxMinimumWidth(windowTitle().toStdString());
    if (const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); label != nullptr && label->isVisible()) {
      const QFontMetrics metrics(label->font());
      int longest = 0;
      for (const QString& line : label->text().split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
      // The box's width outside the label plus the longest line: a 300 wide box with a 200 wide
      // label and a 260 wide line needs 300 - 200 + 260 + 4 = 364.
      const int textWidth = width() - label->contentsRect().width() + longest + kTextSlack;
      wanted = std::max(wanted, textWidth);
    }
    // The screen's width wins over the text, so a very long line still wraps.
    if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
    if (width() >= wanted) return;
    // Wider, the text wraps into fewer lines: the height follows the label's.
    setFixedWidth(wanted);
    // Never lowers the height; this also covers a layout that reports -1 because its height does
    // not depend on width.
    if (layout() != nullptr) setFixedHeight(std::max(height(), layout()->heightForWidth(wanted)));
  }
};

// Returns kIdYes or kIdNo for a confirmation and 0 for the other kinds when a box is shown. It
// blocks until the box is closed.
int ShowBox(TZEKMessageKind kind, const std::string& text, const std::string& title, int defaultAnswer = 0) {
  if (TZEKMessageSeam* seam = TZEKMessageSeam::Active()) return seam->Record(kind, text, title, defaultAnswer);

  QWidget* opener = ZEKOpeningWindow();
  // Declared before the box, so it is destroyed after the box is gone.
  TZEKFocusReturn back(opener);
  const TZEKOpenerScope ownLoop(nullptr);
  TZEKMessageBox box(opener);
  box.setObjectName(QString::fromLatin1(kZEKMessageBoxClass));
  box.setWindowTitle(ZEKQString(title));
  box.setText(ZEKQString(text));
  box.setWindowModality(Qt::ApplicationModal);

  switch (kind) {
    case TZEKMessageKind::Confirm: {
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(defaultAnswer == kIdNo ? QMessageBox::No : QMessageBox::Yes);
      // Escape or closing the box counts as No, even when Yes is the default button.
      box.setEscapeButton(QMessageBox::No);
      return box.exec() == QMessageBox::Yes ? kIdYes : kIdNo;
    }
    case TZEKMessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TZEKMessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    default: box.setIcon(QMessageBox::Information); break;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  return 0;
}

}  // namespace

const char* MessageKindName(TZEKMessageKind kind) {
  switch (kind) {
    case TZEKMessageKind::Prompt: return "prompt";
    case TZEKMessageKind::Warning: return "warning";
    case TZEKMessageKind::Error: return "error";
    case TZEKMessageKind::Confirm: return "confirmation";
    case TZEKMessageKind::Help: return "help";
  }
  return "?";
}

void ShowPromptMessage(const std::string& text, const std::string& title) {
  ShowBox(TZEKMessageKind::Prompt, text, title);
}

void ShowWarningMessage(const std::string& text, const std::string& title) {
  ShowBox(TZEKMessageKind::Warning, text, title);
}

void ShowErrorMessage(const std::string& text, const std::string& title) {
  ShowBox(TZEKMessageKind::Error, text, title);
}

int ShowConfirmMessage(const std::string& text, const std::string& title, int defaultAnswer) {
  // Any default other than kIdNo becomes kIdYes, so ShowBox and the seam see one of the two.
  return ShowBox(TZEKMessageKind::Confirm, text, title, defaultAnswer == kIdNo ? kIdNo : kIdYes);
}

void SetHelpHandler(std::function<void(const std::string& topic)> handler) {
  gHelpHandler = std::move(handler);
}

// An active seam comes first, then an installed handler; the built-in window is used only when
// there is neither.
void ShowHelpWindow(const std::string& topic) {
  if (TZEKMessageSeam* seam = TZEKMessageSeam::Active()) {
    seam->Record(TZEKMessageKind::Help, topic, {});
    return;
  }
  if (gHelpHandler) {
    gHelpHandler(topic);
    return;
  }
  // One help window for the whole session, brought forward on each request.
  static QPointer<QDialog> window;
  // Closing the window deletes it and clears the QPointer, so the next request builds a new one.
  if (!window) {
    window = new QDialog(nullptr);
    window->setObjectName(QStringLiteral("TZEKHelpWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("HelpText"));
    layout->addWidget(browser);
    window->resize(480, 360);
  }
  window->setWindowTitle(QStringLiteral("帮助 - ") + ZEKQString(topic));
  if (auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("HelpText")))
    browser->setPlainText(QStringLiteral("帮助主题：") + ZEKQString(topic));
  window->show();
  window->raise();
}

// The width that shows the title uncut, measured in bold: a 200 pixel title gives 200 + 140 = 340.
int MessageBoxMinimumWidth(const std::string& title) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(ZEKQString(title)) + kTitleBarChrome;
}

// Finds a visible box of ShowBox by its exact title, or null; with several matches the first one
// listed is returned.
QWidget* FindPromptBox(const std::string& caption) {
  const QString wanted = ZEKQString(caption);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->objectName() == QLatin1String(kZEKMessageBoxClass) &&
        w->windowTitle() == wanted)
      return w;
  }
  return nullptr;
}

// Clicks the escape button, so a confirmation is answered No and the other kinds OK. A widget that
// is not a box of ShowBox is left alone and gives false.
bool ClosePromptBox(QWidget* box) {
  auto* mb = qobject_cast<QMessageBox*>(box);
  if (mb == nullptr || mb->objectName() != QLatin1String(kZEKMessageBoxClass)) return false;
  if (QAbstractButton* button = mb->escapeButton()) {
    button->click();
  } else {
    mb->reject();
  }
  return true;
}

// The pointer must hold an exception: rethrowing a null one is undefined. Anything not derived
// from std::exception gets a fixed text.
void ShowException(std::exception_ptr error) {
  std::string text;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "未知错误";
  }
  ShowErrorMessage(text, kZEKDefaultErrorTitle);
}

// Returns true only when fn ran to its end; after an exception it returns false once the error has
// been shown or recorded.
bool CallShowingErrors(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

// ---- test seam ----

TZEKMessageSeam::TZEKMessageSeam(TFailureHandler onFailure)
    : FOnFailure(std::move(onFailure)), FOuter(gSeam) {
  gSeam = this;
}

TZEKMessageSeam::~TZEKMessageSeam() {
  // Unused answers mean that an expected confirmation never came, which counts as a failure.
  if (!FAnswers.empty())
    Fail(std::to_string(FAnswers.size()) + " scripted confirmation answer(s) were never used");
  // Seams end in reverse order of their start; unlink wherever this one sits.
  if (gSeam == this) {
    gSeam = FOuter;
  } else {
    // If A, B and C are nested and B ends first, C is linked to A.
    for (TZEKMessageSeam* s = gSeam; s != nullptr; s = s->FOuter) {
      if (s->FOuter == this) {
        s->FOuter = FOuter;
        break;
      }
    }
  }
}

TZEKMessageSeam* TZEKMessageSeam::Active() { return gSeam; }

// Answers are used in the order they were added, one per confirmation.
void TZEKMessageSeam::AnswerConfirm(int answer) { FAnswers.push_back(answer); }

std::vector<TZEKMessageRecord> TZEKMessageSeam::Records(TZEKMessageKind kind) const {
  std::vector<TZEKMessageRecord> out;
  for (const auto& r : FRecords)
    if (r.Kind == kind) out.push_back(r);
  return out;
}

// Only confirmations use up an answer; other kinds are recorded with 0. The default answer is kept
// in the record but never stands in for a scripted one.
int TZEKMessageSeam::Record(TZEKMessageKind kind, const std::string& text, const std::string& title,
                            int defaultAnswer) {
  TZEKMessageRecord record{kind, text, title, 0, defaultAnswer};
  if (kind == TZEKMessageKind::Confirm) {
    if (FAnswers.empty()) {
      record.Answer = kIdNo;
      // Recorded before Fail, so a failure handler that reads the records finds this message too.
      FRecords.push_back(record);
      Fail("unexpected confirmation without a scripted answer: [" + title + "] " + text);
      return kIdNo;
    }
    record.Answer = FAnswers.front();
    FAnswers.pop_front();
  }
  FRecords.push_back(record);
  return record.Answer;
}

void TZEKMessageSeam::Fail(const std::string& message) {
  // Kept in the list whether or not a handler is set; stderr is used only without one.
  FFailures.push_back(message);
  if (FOnFailure) {
    FOnFailure(message);
  } else {
    std::fprintf(stderr, "TZEKMessageSeam: %s\n", message.c_str());
  }
}

}  // namespace zek

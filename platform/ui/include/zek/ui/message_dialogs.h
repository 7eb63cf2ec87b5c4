#pragma once
// The shell's message boxes. Every box is modal and returns only when it is closed.
// While a TZEKMessageSeam is alive no box is shown: each one is recorded and
// confirmations are answered from the seam's script.
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace zek {

// Answers of ShowConfirmMessage; callers go on only on kIdYes.
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Window class marker (objectName) of every message box, so a box can be found like a
// window of a known class.
inline constexpr const char* kZEKMessageBoxClass = "TZEKMessageBox";

// Title of the application's default error display.
inline constexpr const char* kZEKDefaultErrorTitle = "错误";

void ShowPromptMessage(const std::string& text, const std::string& title);
void ShowWarningMessage(const std::string& text, const std::string& title);
void ShowErrorMessage(const std::string& text, const std::string& title);
// 6 (kIdYes) means yes; every other value means no. Closing the box answers no.
// defaultAnswer is the button Enter presses: kIdNo for a step that cannot be undone.
int ShowConfirmMessage(const std::string& text, const std::string& title, int defaultAnswer = kIdYes);
// Opens the help topic of a window ("UIProductShow"). Not modal.
void ShowHelpWindow(const std::string& topic);

// The help system is the shell's; it may route topics elsewhere (empty: built-in window).
void SetHelpHandler(std::function<void(const std::string& topic)> handler);

// The least width of a message box titled `title`: the title as the title bar draws it
// (bold), plus the bar's icon and buttons, so the title is never cut short.
int MessageBoxMinimumWidth(const std::string& title);

// A visible top-level message box with this caption, or nullptr.
QWidget* FindPromptBox(const std::string& caption);
// Closes a message box as if its (cancel-side) button had been pressed; its Show…
// call then returns (a confirmation closed this way answers no). False when the
// widget is not one of our message boxes.
bool ClosePromptBox(QWidget* box);

// The application's default error handling: the exception's text in an error box
// titled kZEKDefaultErrorTitle.
void ShowException(std::exception_ptr error);
// Runs fn; an exception out of it goes to ShowException. True when fn completed.
bool CallShowingErrors(const std::function<void()>& fn);

enum class TZEKMessageKind { Prompt, Warning, Error, Confirm, Help };
const char* MessageKindName(TZEKMessageKind kind);

struct TZEKMessageRecord {
  TZEKMessageKind Kind;
  std::string Text;   // the topic for Help
  std::string Title;  // empty for Help
  int Answer = 0;     // what a confirmation returned
  int DefaultAnswer = 0;  // a confirmation's default button (kIdYes or kIdNo)
};

// Test seam. While alive (innermost one wins) boxes are recorded instead of shown.
// A confirmation takes the next scripted answer; one without a scripted answer is a
// failure (reported through onFailure, answered no), and so are answers still unused
// when the seam ends.
class TZEKMessageSeam {
public:
  using TFailureHandler = std::function<void(const std::string& message)>;
  explicit TZEKMessageSeam(TFailureHandler onFailure = {});
  ~TZEKMessageSeam();
  TZEKMessageSeam(const TZEKMessageSeam&) = delete;
  TZEKMessageSeam& operator=(const TZEKMessageSeam&) = delete;

  void AnswerConfirm(int answer);
  void AnswerYes() { AnswerConfirm(kIdYes); }
  void AnswerNo() { AnswerConfirm(kIdNo); }
  std::size_t PendingAnswers() const { return FAnswers.size(); }

  const std::vector<TZEKMessageRecord>& Records() const { return FRecords; }
  // Records of one kind, in order.
  std::vector<TZEKMessageRecord> Records(TZEKMessageKind kind) const;
  void Clear() { FRecords.clear(); }
  // Failures seen so far (also passed to onFailure when given).
  const std::vector<std::string>& Failures() const { return FFailures; }

  // Used by the message functions.
  static TZEKMessageSeam* Active();
  int Record(TZEKMessageKind kind, const std::string& text, const std::string& title, int defaultAnswer = 0);

private:
  void Fail(const std::string& message);

  TFailureHandler FOnFailure;
  std::deque<int> FAnswers;
  std::vector<TZEKMessageRecord> FRecords;
  std::vector<std::string> FFailures;
  TZEKMessageSeam* FOuter = nullptr;
};

}  // namespace zek

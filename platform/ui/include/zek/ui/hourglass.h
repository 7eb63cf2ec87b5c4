#pragma once
// The hourglass cursor for long operations, as a scope: on while the object lives,
// back to the previous cursor when it ends, also when an exception leaves the scope.
// Scopes nest.
#include <functional>
#include <string>

class QLabel;

namespace zek {

class TZEKHourglass {
public:
  TZEKHourglass();
  ~TZEKHourglass();
  TZEKHourglass(const TZEKHourglass&) = delete;
  TZEKHourglass& operator=(const TZEKHourglass&) = delete;

  // Back to the previous cursor before the scope ends (once).
  void Restore();

  // Hourglass scopes now open in the program.
  static int Depth();

private:
  bool FActive = true;
};

// Writes a progress text ("正在出票...") into a window's label and repaints it at once,
// since the work that follows blocks the window thread. The observer, when set, sees
// every text (tests record them).
void ShowProgressText(QLabel* label, const std::string& text);
void SetProgressObserver(std::function<void(const std::string& text)> observer);

}  // namespace zek

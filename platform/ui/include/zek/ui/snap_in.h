#pragma once
// The snap-in component that carries the login context text into a window. A window
// that opens another window sets the context on the other window's component before
// showing it; the window copies it into its data module in its change handler.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace zek {

class TZEKCSnapIn : public QObject {
  Q_OBJECT
public:
  explicit TZEKCSnapIn(QObject* parent = nullptr);

  const std::string& Context() const { return FContext; }
  // Stores the text and raises the change handler and signal, every time (also when the
  // text is unchanged).
  void SetContext(const std::string& text);

  // Raised whenever the context is set, with the new text.
  std::function<void(const std::string& context)> OnContextChange;

signals:
  void ContextChanged(const QString& context);

private:
  std::string FContext;
};

}  // namespace zek

#pragma once
// The registry's form of a window the seat window hands a sale to (the order window, the
// booking window): it makes the modal window with the first hand-over and passes its
// context on; shown on its own (from the shell's list) there is no sale, and it closes again.
#include <QMetaObject>
#include <QPointer>

#include <stdexcept>
#include <string>

#include "zek/ticketoffice/uTicketOfficeHandOver.h"
#include "zek/ui/form.h"

namespace zek {

template <typename TWindow>
class TTicketOfficeHandOverForm : public TZEKForm, public ITicketOfficeHandOver {
public:
  TTicketOfficeHandOverForm(QWidget* parent, const char* name, const char* caption, const char* goneMessage)
      : TZEKForm(parent), FParent(parent), FGoneMessage(goneMessage) {
    SetName(name);
    SetCaption(caption);
    // The context the seat window gives this form is the window's.
    SnapIn()->OnContextChange = [this](const std::string& context) {
      if (TWindow* window = FWindow.data()) window->SnapIn()->SetContext(context);
    };
  }
  ~TTicketOfficeHandOverForm() override { delete FWindow.data(); }

  // Raises once the window is gone with the seat window.
  TWindow& Window() {
    // Made with the first hand-over, so a form opened without one asks the server nothing.
    if (!FCreated) {
      FCreated = true;
      auto* window = new TWindow(FParent);
      FWindow = window;
      if (!SnapIn()->Context().empty()) window->SnapIn()->SetContext(SnapIn()->Context());
    }
    TWindow* window = FWindow.data();
    if (window == nullptr) throw std::logic_error(FGoneMessage);
    return *window;
  }

protected:
  void FormShow() override { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

private:
  // Freed with this form, or before it with the seat window that is its parent.
  QPointer<TWindow> FWindow;
  QWidget* FParent;
  const char* FGoneMessage;
  bool FCreated = false;
};

}  // namespace zek

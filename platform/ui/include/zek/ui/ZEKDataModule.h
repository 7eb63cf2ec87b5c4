#pragma once
// The data-module seam of a window family: a TUI… form bound to a TCD… data module derived
// from TZEKDataModule. The module owns the data sets and an action list, keeps the login
// context it was given (ctx, the context component) and sends its change sets through one
// helper. BindDataModule copies the form's snap-in context into the module whenever the
// form's context is set. TZEKGlobalInstance keeps a family's global UI…/CD… pointer.
#include <QObject>

#include <functional>
#include <string>

#include "zek/foundation/ZEKContext.h"
#include "zek/ui/actions.h"

namespace zek {

class TCADBPipe;
class TZEKClientDataSet;
class TZEKDialog;
class TZEKForm;

// What ApplyUpdates tells the user. By default a taken change set is merged silently and a
// refused one is cancelled and its message shown as an error.
struct TZEKApplyUpdatesTexts {
  std::string Succeeded;     // prompted after a taken change set, when not empty
  std::string Failed;        // prompted in place of the failure's message, when not empty
  bool KeepRefused = false;  // a refused change set stays in the log instead of being cancelled
  bool FailedIsWarning = false;  // Failed comes with the warning icon instead of the prompt's
};

class TZEKDataModule : public QObject {
public:
  // Owned by its window (or any parent); `caption` titles the messages when the owner is no
  // window.
  explicit TZEKDataModule(QObject* owner = nullptr, const std::string& name = {}, std::string caption = {});

  TZEKActionList* ActionList1;
  TZEKContext ctx;

  // Takes a context text (the form binding calls this); raises EZEKContextError for a text
  // that does not read back, leaving ctx as it was.
  void SetContext(const std::string& text);

  // The title of the module's messages: its window's caption, else the caption given.
  std::string Title() const;

  // Sends the data set's change set by `send`; when it is taken the change log is merged
  // (true), when `send` raises the updates are cancelled and the message shown (false). A
  // data set without changes sends nothing and counts as taken.
  bool ApplyUpdates(TZEKClientDataSet& dataSet, const std::function<void(const std::string& delta)>& send,
                    const TZEKApplyUpdatesTexts& texts = {});
  // The same through the SQL pipe, into one table, with this module's context.
  bool ApplyUpdates(TZEKClientDataSet& dataSet, TCADBPipe& pipe, const std::string& tableName,
                    const TZEKApplyUpdatesTexts& texts = {});

  // A row left half edited by a failed step is dropped, not left open.
  static void CancelOpenEdit(TZEKClientDataSet& dataSet);

protected:
  // Runs after SetContext took a new context.
  virtual void ContextChanged() {}

private:
  std::string FCaption;
};

// Whenever the form's snap-in context is set, the module takes it (SetContext); a context
// already set is copied at once.
void BindDataModule(TZEKForm* form, TZEKDataModule* module);
void BindDataModule(TZEKDialog* dialog, TZEKDataModule* module);

// Keeps a window family's global instance variable: the first instance made sets it, and
// it is cleared when that instance goes. Declare it as a member of the form or module:
//   TZEKGlobalInstance<TUIxxx> FGlobal{UIxxx, this};
template <typename T>
class TZEKGlobalInstance {
public:
  TZEKGlobalInstance(T*& global, T* self) : FGlobal(global), FSelf(self) {
    if (FGlobal == nullptr) FGlobal = FSelf;
  }
  ~TZEKGlobalInstance() {
    if (FGlobal == FSelf) FGlobal = nullptr;
  }
  TZEKGlobalInstance(const TZEKGlobalInstance&) = delete;
  TZEKGlobalInstance& operator=(const TZEKGlobalInstance&) = delete;

private:
  T*& FGlobal;
  T* FSelf;
};

}  // namespace zek

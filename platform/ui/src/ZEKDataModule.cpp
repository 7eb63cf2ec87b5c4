/*
 * Gives a data module its context, a title for its messages and a common way to send a data set's
 * changes. Bind passes a snap-in's context to the module, now and on each later change, and
 * SetContext stores it before calling ContextChanged. ApplyUpdates hands the delta to a sender,
 * merges the change log on success and reports the result under Title().
 */
#include "zek/ui/ZEKDataModule.h"

#include <QWidget>

#include <exception>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/ui/form.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TZEKDataModule::TZEKDataModule(QObject* owner, const std::string& name, std::string caption)
    : QObject(owner), ActionList1(new TZEKActionList(this)), FCaption(std::move(caption)) {
  if (!name.empty()) setObjectName(QString::fromStdString(name));
  ActionList1->setObjectName("ActionList1");
}

void TZEKDataModule::SetContext(const std::string& text) {
  // Parsed into a local first, so text that makes SetAsString throw leaves the previous ctx in
  // place.
  TZEKContext context;
  context.SetAsString(text);
  ctx = context;
  ContextChanged();
}

std::string TZEKDataModule::Title() const {
  if (const auto* window = qobject_cast<const QWidget*>(parent())) return window->windowTitle().toStdString();
  return FCaption;
}

bool TZEKDataModule::ApplyUpdates(TZEKClientDataSet& dataSet, const std::function<void(const std::string& delta)>& send,
                                  const TZEKApplyUpdatesTexts& texts) {
  // With no pending changes nothing is sent, yet the call still counts as a success, shows that
  // message and returns true.
  if (dataSet.ChangeCount() > 0) {
    try {
      send(dataSet.Delta());
    } catch (const std::exception& e) {
      // A refused delta is thrown away unless KeepRefused is set, in which case the user's changes
      // stay pending for another try.
      if (!texts.KeepRefused) dataSet.CancelUpdates();
      if (texts.Failed.empty()) {
        ShowErrorMessage(e.what(), Title());
      } else if (texts.FailedIsWarning) {
        ShowWarningMessage(texts.Failed, Title());
      } else {
        ShowPromptMessage(texts.Failed, Title());
      }
      return false;
    }
  }
  if (!texts.Succeeded.empty()) ShowPromptMessage(texts.Succeeded, Title());
  dataSet.MergeChangeLog();
  return true;
}

bool TZEKDataModule::ApplyUpdates(TZEKClientDataSet& dataSet, TCADBPipe& pipe, const std::string& tableName,
                                  const TZEKApplyUpdatesTexts& texts) {
  const std::string context = ctx.AsString();
  // The lambda borrows its values by reference, which holds because send is called before this
  // call returns.
  return ApplyUpdates(
      dataSet, [&](const std::string& delta) { pipe.SetData(context, delta, tableName); }, texts);
}

void TZEKDataModule::CancelOpenEdit(TZEKClientDataSet& dataSet) {
  if (dataSet.State() == TZEKDataSetState::Edit || dataSet.State() == TZEKDataSetState::Insert) dataSet.Cancel();
}

namespace {

void Bind(TZEKCSnapIn* snapIn, TZEKDataModule* module) {
  // Inside a signal an unreadable context goes to the default error display.
  QObject::connect(snapIn, &TZEKCSnapIn::ContextChanged, module, [snapIn, module](const QString&) {
    CallShowingErrors([&] { module->SetContext(snapIn->Context()); });
  });
  // A context set before binding raises no further signal, so it is applied here; an error at this
  // point goes to the caller.
  if (!snapIn->Context().empty()) module->SetContext(snapIn->Context());
}

}  // namespace

void BindDataModule(TZEKForm* form, TZEKDataModule* module) { Bind(form->SnapIn(), module); }

void BindDataModule(TZEKDialog* dialog, TZEKDataModule* module) { Bind(dialog->SnapIn(), module); }

}  // namespace zek

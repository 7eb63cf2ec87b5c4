/*
 * Gives plain windows and modal dialogs the same life cycle: FormShow on showing, FormCloseQuery
 * to allow closing, then FormClose. Each hook runs under CallShowingErrors, so an exception is
 * shown to the user and does not escape into Qt's event handling.
 */
#include "zek/ui/form.h"

#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace zek {

// Qt::Window makes the form a top-level window even when it has a parent.
TZEKForm::TZEKForm(QWidget* parent) : QWidget(parent, Qt::Window), FSnapIn(new TZEKCSnapIn(this)) {}

std::string TZEKForm::Name() const { return objectName().toStdString(); }
void TZEKForm::SetName(const std::string& name) { setObjectName(QString::fromStdString(name)); }
std::string TZEKForm::Caption() const { return windowTitle().toStdString(); }
void TZEKForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TZEKForm::SetFreeOnClose(bool free) { setAttribute(Qt::WA_DeleteOnClose, free); }
bool TZEKForm::FreeOnClose() const { return testAttribute(Qt::WA_DeleteOnClose); }

void TZEKForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as restoring a minimized window, and must
  // not run FormShow again.
  if (event->spontaneous()) return;
  TZEKOpenerScope opener(this);
  CallShowingErrors([this] { FormShow(); });
}

void TZEKForm::closeEvent(QCloseEvent* event) {
  // Starts false, so a query that throws keeps the window open just as a refusal does.
  bool mayClose = false;
  if (!CallShowingErrors([&] { mayClose = FormCloseQuery(); }) || !mayClose) {
    event->ignore();
    return;
  }
  // A failure here is shown but no longer stops the close.
  CallShowingErrors([this] { FormClose(); });
  event->accept();
}

TZEKDialog::TZEKDialog(QWidget* parent) : QDialog(parent), FSnapIn(new TZEKCSnapIn(this)) {}

std::string TZEKDialog::Name() const { return objectName().toStdString(); }
void TZEKDialog::SetName(const std::string& name) { setObjectName(QString::fromStdString(name)); }
std::string TZEKDialog::Caption() const { return windowTitle().toStdString(); }
void TZEKDialog::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

int TZEKDialog::ShowModal() { return TZEKModalRunner::Run(*this); }

void TZEKDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  TZEKOpenerScope opener(this);
  CallShowingErrors([this] { FormShow(); });
}

// QDialog's accept and reject both end here, so overriding done puts every such ending through the
// close query.
void TZEKDialog::done(int result) {
  // The close query sees how the dialog is being ended.
  setResult(result);
  bool mayClose = false;
  if (!CallShowingErrors([&] { mayClose = FormCloseQuery(); }) || !mayClose) return;
  CallShowingErrors([this] { FormClose(); });
  QDialog::done(result);
}

}  // namespace zek

#pragma once
// Form bases. Every window derives from TZEKForm (a top-level widget) or, when it is
// shown modally, from TZEKDialog; both carry the window's snap-in component. The
// virtual Form… hooks run inside Qt's event handlers, so an exception out of them is
// shown through the default error display instead of leaving the event loop.
#include "zek/ui/snap_in.h"

#include <QDialog>
#include <QWidget>

#include <string>

namespace zek {

class TZEKForm : public QWidget {
  Q_OBJECT
public:
  explicit TZEKForm(QWidget* parent = nullptr);

  TZEKCSnapIn* SnapIn() const { return FSnapIn; }

  std::string Name() const;  // the objectName
  void SetName(const std::string& name);
  std::string Caption() const;  // the window title
  void SetCaption(const std::string& caption);

  // The shell asks a window it opens to free itself when it is closed.
  void SetFreeOnClose(bool free);
  bool FreeOnClose() const;

protected:
  virtual void FormShow() {}
  // False keeps the window open.
  virtual bool FormCloseQuery() { return true; }
  virtual void FormClose() {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  TZEKCSnapIn* FSnapIn;
};

class TZEKDialog : public QDialog {
  Q_OBJECT
public:
  explicit TZEKDialog(QWidget* parent = nullptr);

  TZEKCSnapIn* SnapIn() const { return FSnapIn; }

  std::string Name() const;
  void SetName(const std::string& name);
  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Shows the dialog modally through TZEKModalRunner; returns the dialog's result
  // (QDialog::Accepted, QDialog::Rejected or the value given to done()).
  int ShowModal();

protected:
  virtual void FormShow() {}
  virtual bool FormCloseQuery() { return true; }
  virtual void FormClose() {}

  void showEvent(QShowEvent* event) override;
  // Every way of ending the dialog (accept, reject, done, the close button, Escape)
  // comes here: it asks FormCloseQuery (result() is already the pending result) and
  // runs FormClose.
  void done(int result) override;

private:
  TZEKCSnapIn* FSnapIn;
};

}  // namespace zek

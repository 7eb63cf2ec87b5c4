#pragma once
// The half both password programs share: the window's parameter group (server address, port,
// node code) and the data module that takes its texts, with the steps every press goes through.
#include <QObject>

#include <initializer_list>
#include <string>

#include "zek/ui/actions.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QGroupBox;
class QLabel;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace zek {

class TZEKAdminDataModule : public TZEKDataModule {
public:
  TZEKAction* actExecute;

  // The trimmed texts of the window's edits.
  const std::string& ServerHost() const { return FServerHost; }
  void SetServerHost(std::string host) { FServerHost = std::move(host); }
  const std::string& PortText() const { return FPortText; }
  void SetPortText(std::string port) { FPortText = std::move(port); }
  const std::string& NodeCode() const { return FNodeCode; }
  void SetNodeCode(std::string nodeCode) { FNodeCode = std::move(nodeCode); }

  virtual void actExecuteExecute(TZEKAction& sender) = 0;

protected:
  // Owned by its window; `caption` titles the messages when there is no window.
  TZEKAdminDataModule(TZEKForm* owner, const char* objectName, const char* caption);

  // Puts the node into the context and gives the context text in `context`; false when the
  // server address or port is blank and the press does nothing more.
  bool BeginExecute(std::string& context);
  // What the programs tell after a press: whether the change set was taken (a taken one is
  // merged into the data); a refused one stays in the log.
  static TZEKApplyUpdatesTexts UpdateTexts();

  std::string FServerHost;
  std::string FPortText;
  std::string FNodeCode;
};

class TZEKAdminForm : public TZEKForm {
public:
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* etIP;
  QLineEdit* etPort;
  QLineEdit* etNodeCode;

protected:
  // Names the window and builds the parameter group; the window lays it out with the rest.
  TZEKAdminForm(QWidget* parent, const char* name, const char* caption);

  // Called once every widget exists: the parameters' tab order, their trimmed texts fed to
  // the data module as they are typed, and the window's context bound to the module.
  void BindParameters(TZEKAdminDataModule* module);

  // Last in the window's constructor: the labels of all its groups get one width, so their
  // edits line up, and the window takes its size and opens in the middle of its screen.
  void FinishLayout(std::initializer_list<QLabel*> labels);

  // The first show centres the window again, now with its frame known.
  void FormShow() override;
  // Enter anywhere in the window presses its one button, as in a dialog.
  void SetEnterButton(QPushButton* button) { FEnterButton = button; }
  void keyPressEvent(QKeyEvent* event) override;

  static QLineEdit* NewEdit(QWidget* parent, const char* name);
  static QLabel* NewLabel(QWidget* parent, const char* name, const char* caption);

private:
  void CentreOnScreen();
  bool FCentred = false;
  QPushButton* FEnterButton = nullptr;
};

}  // namespace zek

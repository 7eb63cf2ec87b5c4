#pragma once
// The half both password programs share: the window's parameter group (server address, port,
// node code) and the data module that takes its texts, with the steps every press goes through.
#include <QObject>

#include <string>

#include "zek/foundation/ZEKContext.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;

namespace zek {

class TZEKClientDataSet;

class TZEKAdminDataModule : public QObject {
public:
  TZEKActionList* ActionList1;
  TZEKAction* actExecute;
  TZEKContext ctx;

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

  std::string Title() const;
  // Puts the node into the context and gives the context text in `context`; false when the
  // server address or port is blank and the press does nothing more.
  bool BeginExecute(std::string& context);
  // A row left half edited by a failed step is dropped, not left open.
  static void CancelOpenEdit(TZEKClientDataSet& dataSet);
  // Tells the user whether the change set was taken; a taken one is merged into the data.
  void ReportUpdate(bool updated, TZEKClientDataSet& dataSet) const;

  std::string FServerHost;
  std::string FPortText;
  std::string FNodeCode;

private:
  TZEKForm* FForm;
  const char* FCaption;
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

  // Called once every widget exists: the parameters' tab order, and their trimmed texts fed to
  // the data module as they are typed.
  void BindParameters(TZEKAdminDataModule* module);

  static QLineEdit* NewEdit(QWidget* parent, const char* name);
  static QLabel* NewLabel(QWidget* parent, const char* name, const char* caption);
};

}  // namespace zek

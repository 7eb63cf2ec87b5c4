#pragma once
// Data module of ZEKUniversal_Password: the action that writes the node's universal password
// digest into ZEK_UNIVERSAL_PASSWORD, creating the node's row when it has none.
#include <QObject>

#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/ui/actions.h"

namespace zek {

class TTPDBPipe;
class TUIUniversal_Password;

class TCDUniversal_Password : public QObject {
public:
  // Created by its window, which owns it.
  explicit TCDUniversal_Password(TUIUniversal_Password* owner);
  ~TCDUniversal_Password() override;

  TZEKActionList* ActionList1;
  TZEKAction* actExecute;
  TZEKContext ctx;
  TZEKClientDataSet cdsUniversal_Password;

  // The trimmed texts of the window's edits.
  const std::string& ServerHost() const { return FServerHost; }
  void SetServerHost(std::string host) { FServerHost = std::move(host); }
  const std::string& PortText() const { return FPortText; }
  void SetPortText(std::string port) { FPortText = std::move(port); }
  const std::string& NodeCode() const { return FNodeCode; }
  void SetNodeCode(std::string nodeCode) { FNodeCode = std::move(nodeCode); }

  void actExecuteExecute(TZEKAction& sender);

private:
  std::string Title() const;
  // Puts the digest into the node's row and sends the change set; false when nothing was sent
  // or the server refused it.
  bool Save(TTPDBPipe& pipe, const std::string& context, const std::string& password);

  TUIUniversal_Password* FOwner;
  std::string FServerHost;
  std::string FPortText;
  std::string FNodeCode;
};

extern TCDUniversal_Password* CDUniversal_Password;

}  // namespace zek

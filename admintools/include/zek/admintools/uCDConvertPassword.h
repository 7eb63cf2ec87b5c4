#pragma once
// Data module of ZEKConvertPassword: the action that replaces every stored user password of a
// node that is not yet a digest by the digest of node, user and old password.
#include <QObject>

#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/ui/actions.h"

namespace zek {

class TUIConvertPassword;

class TCDConvertPassword : public QObject {
public:
  // Created by its window, which owns it.
  explicit TCDConvertPassword(TUIConvertPassword* owner);
  ~TCDConvertPassword() override;

  TZEKActionList* ActionList1;
  TZEKAction* actExecute;
  TZEKContext ctx;
  TZEKClientDataSet cdsUser;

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
  // Digests every row whose password is not 32 bytes long; returns how many were changed.
  int ConvertRows();

  TUIConvertPassword* FOwner;
  std::string FServerHost;
  std::string FPortText;
  std::string FNodeCode;
};

extern TCDConvertPassword* CDConvertPassword;

}  // namespace zek

#include "zek/admintools/uCDConvertPassword.h"

#include <exception>

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uUIConvertPassword.h"
#include "zek/foundation/TPDBPipe.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDConvertPassword* CDConvertPassword = nullptr;

namespace {
constexpr const char* kTable = "ZEK_USER";
}  // namespace

TCDConvertPassword::TCDConvertPassword(TUIConvertPassword* owner)
    : QObject(owner), ActionList1(new TZEKActionList(this)), actExecute(nullptr), FOwner(owner) {
  setObjectName("CDConvertPassword");
  ActionList1->setObjectName("ActionList1");
  actExecute = ActionList1->Add("actExecute", "执行");
  actExecute->OnExecute = [this](TZEKAction& sender) { actExecuteExecute(sender); };

  cdsUser.SetName("cdsUser");
  // The server finds a changed row by node, user and old password, and writes the password
  // only. A stored password longer than 32 is loaded whole (only writes are held to the size):
  // it is digested as it stands and matched by its full old value.
  cdsUser.AddField(TZEKFieldDef("NodeCode", TZEKFieldType::String, 20).Flags(ZEKProviderFlag::InKey));
  cdsUser.AddField(TZEKFieldDef("UserCode", TZEKFieldType::String, 20).Flags(ZEKProviderFlag::InKey));
  cdsUser.AddField(TZEKFieldDef("ZEKPassword", TZEKFieldType::String, 32)
                       .Flags(ZEKProviderFlag::InKey | ZEKProviderFlag::InUpdate));

  if (CDConvertPassword == nullptr) CDConvertPassword = this;
}

TCDConvertPassword::~TCDConvertPassword() {
  if (CDConvertPassword == this) CDConvertPassword = nullptr;
}

std::string TCDConvertPassword::Title() const {
  return FOwner ? FOwner->Caption() : std::string(kConvertPasswordCaption);
}

void TCDConvertPassword::actExecuteExecute(TZEKAction&) {
  ctx.SetLoginNodeCode(FNodeCode);
  const std::string context = ctx.AsString();
  if (FServerHost.empty() || FPortText.empty()) return;

  TZEKAdminLink link(FServerHost, AdminPortNumber(FPortText));
  AdminLoadPacket(cdsUser, link.Pipe().GetData(context, AdminNodeQuery("NodeCode, UserCode, ZEKPASSWORD", "ZEK_User",
                                                                       FNodeCode)));
  if (cdsUser.IsEmpty()) return;

  try {
    ConvertRows();
  } catch (...) {
    if (cdsUser.State() == TZEKDataSetState::Edit || cdsUser.State() == TZEKDataSetState::Insert) cdsUser.Cancel();
    throw;
  }

  bool converted = true;
  if (cdsUser.ChangeCount() > 0) {
    try {
      link.Pipe().SetData(context, TqxVariant::ByteArray(cdsUser.Delta()), kTable);
    } catch (const std::exception&) {
      converted = false;
    }
  }
  if (converted) {
    ShowPromptMessage(kAdminUpdateSucceeded, Title());
    cdsUser.MergeChangeLog();
  } else {
    ShowPromptMessage(kAdminUpdateFailed, Title());
  }
}

int TCDConvertPassword::ConvertRows() {
  int changed = 0;
  TZEKField password = cdsUser.FieldByName("ZEKPassword");
  TZEKField userCode = cdsUser.FieldByName("UserCode");
  for (cdsUser.First(); !cdsUser.Eof(); cdsUser.Next()) {
    const std::string old = password.AsString();
    // 32 bytes in the workstation's code page are taken as a digest already.
    if (AdminCp936Length(old) == kAdminDigestLength) continue;
    const std::string digest = AdminUserPasswordDigest(FNodeCode, userCode.AsString(), old);
    cdsUser.Edit();
    password.SetAsString(digest);
    cdsUser.Post();
    ++changed;
  }
  return changed;
}

}  // namespace zek

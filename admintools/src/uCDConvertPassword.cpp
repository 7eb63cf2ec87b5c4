#include "zek/admintools/uCDConvertPassword.h"
#include "zek/foundation/qxHash.h"
#include "zek/foundation/cp936text.h"

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/services/TPDBPipe.h"

namespace zek {

TCDConvertPassword* CDConvertPassword = nullptr;

namespace {
constexpr const char* kTable = "ZEK_USER";
}  // namespace

TCDConvertPassword::TCDConvertPassword(TZEKForm* owner)
    : TZEKAdminDataModule(owner, "CDConvertPassword", kConvertPasswordCaption), FGlobal(CDConvertPassword, this) {
  cdsUser.SetName("cdsUser");
  // The server finds a changed row by node, user and old password, and writes the password
  // only. A stored password longer than 32 is loaded whole (only writes are held to the size):
  // it is digested as it stands and matched by its full old value.
  cdsUser.AddField(TZEKFieldDef("NodeCode", TZEKFieldType::String, 20).Flags(ZEKProviderFlag::InKey));
  cdsUser.AddField(TZEKFieldDef("UserCode", TZEKFieldType::String, 20).Flags(ZEKProviderFlag::InKey));
  cdsUser.AddField(TZEKFieldDef("ZEKPassword", TZEKFieldType::String, 32)
                       .Flags(ZEKProviderFlag::InKey | ZEKProviderFlag::InUpdate));
}

TCDConvertPassword::~TCDConvertPassword() = default;

void TCDConvertPassword::actExecuteExecute(TZEKAction&) {
  std::string context;
  if (!BeginExecute(context)) return;

  TZEKAdminLink link(FServerHost, AdminPortNumber(FPortText));
  AdminLoadPacket(cdsUser, link.Pipe().GetData(context, AdminNodeQuery("NodeCode, UserCode, ZEKPASSWORD", "ZEK_User",
                                                                       FNodeCode)));
  if (cdsUser.IsEmpty()) return;

  try {
    ConvertRows();
  } catch (...) {
    CancelOpenEdit(cdsUser);
    throw;
  }

  ApplyUpdates(
      cdsUser,
      [&](const std::string& delta) { link.Pipe().SetData(context, TqxVariant::ByteArray(delta), kTable); },
      UpdateTexts());
}

int TCDConvertPassword::ConvertRows() {
  int changed = 0;
  TZEKField password = cdsUser.FieldByName("ZEKPassword");
  TZEKField userCode = cdsUser.FieldByName("UserCode");
  for (cdsUser.First(); !cdsUser.Eof(); cdsUser.Next()) {
    const std::string old = password.AsString();
    // 32 bytes in the workstation's code page are taken as a digest already.
    if (Cp936Length(old) == kAdminDigestLength) continue;
    const std::string digest = TqxHash::UserPasswordDigest(FNodeCode, userCode.AsString(), old);
    cdsUser.Edit();
    password.SetAsString(digest);
    cdsUser.Post();
    ++changed;
  }
  return changed;
}

}  // namespace zek

#include "zek/admintools/uCDUniversal_Password.h"
#include "zek/foundation/qxHash.h"
#include "zek/foundation/cp936text.h"

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/services/TPDBPipe.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDUniversal_Password* CDUniversal_Password = nullptr;

namespace {
constexpr const char* kTable = "ZEK_UNIVERSAL_PASSWORD";
}  // namespace

TCDUniversal_Password::TCDUniversal_Password(TZEKForm* owner)
    : TZEKAdminDataModule(owner, "CDUniversal_Password", kUniversalPasswordCaption),
      FGlobal(CDUniversal_Password, this) {
  cdsUniversal_Password.SetName("cdsUniversal_Password");
  // The digest is 32 characters; a longer value already stored is still loaded whole (only
  // writes are held to the size), so it is never cut into something that looks like a digest.
  cdsUniversal_Password.AddField(TZEKFieldDef("UNIVERSALPASSWORD", TZEKFieldType::String, 32));
  cdsUniversal_Password.AddField(TZEKFieldDef("NODECODE", TZEKFieldType::String, 20, true));
}

TCDUniversal_Password::~TCDUniversal_Password() = default;

void TCDUniversal_Password::actExecuteExecute(TZEKAction&) {
  std::string context;
  if (!BeginExecute(context)) return;

  const std::string password = ZEKTrim(FPassword);
  if (password.empty()) {
    ShowPromptMessage(kUniversalPasswordEmpty, Title());
    return;
  }

  TZEKAdminLink link(FServerHost, AdminPortNumber(FPortText));
  try {
    AdminLoadPacket(cdsUniversal_Password,
                    link.Pipe().GetData(context, AdminNodeQuery("NODECODE, UniversalPassword", kTable, FNodeCode)));
    if (cdsUniversal_Password.IsEmpty()) {
      cdsUniversal_Password.Append();
      cdsUniversal_Password.FieldByName("NODECODE").SetAsString(FNodeCode);
      cdsUniversal_Password.FieldByName("UNIVERSALPASSWORD").SetAsString(kAdminPasswordPlaceholder);
      cdsUniversal_Password.Post();
    }
    Save(link.Pipe(), context, password);
  } catch (...) {
    // A row half edited (a node code too long for its field) is dropped, not left open.
    CancelOpenEdit(cdsUniversal_Password);
    throw;
  }
}

bool TCDUniversal_Password::Save(TTPDBPipe& pipe, const std::string& context, const std::string& password) {
  cdsUniversal_Password.Edit();
  cdsUniversal_Password.FieldByName("UNIVERSALPASSWORD").SetAsString(TqxHash::UniversalPasswordDigest(FNodeCode, password));
  cdsUniversal_Password.Post();
  if (cdsUniversal_Password.ChangeCount() == 0) {
    ShowWarningMessage(kAdminUpdateFailed, Title());
    return false;
  }
  return ApplyUpdates(
      cdsUniversal_Password,
      [&](const std::string& delta) { pipe.SetData(context, TqxVariant::ByteArray(delta), kTable); }, UpdateTexts());
}

}  // namespace zek

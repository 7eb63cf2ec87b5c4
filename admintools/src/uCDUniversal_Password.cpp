#include "zek/admintools/uCDUniversal_Password.h"

#include <exception>

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uUIUniversal_Password.h"
#include "zek/foundation/TPDBPipe.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDUniversal_Password* CDUniversal_Password = nullptr;

namespace {
constexpr const char* kTable = "ZEK_UNIVERSAL_PASSWORD";
}  // namespace

TCDUniversal_Password::TCDUniversal_Password(TUIUniversal_Password* owner)
    : QObject(owner), ActionList1(new TZEKActionList(this)), actExecute(nullptr), FOwner(owner) {
  setObjectName("CDUniversal_Password");
  ActionList1->setObjectName("ActionList1");
  actExecute = ActionList1->Add("actExecute", "执行");
  actExecute->OnExecute = [this](TZEKAction& sender) { actExecuteExecute(sender); };

  cdsUniversal_Password.SetName("cdsUniversal_Password");
  // The digest is 32 characters; a longer value already stored is still loaded whole (only
  // writes are held to the size), so it is never cut into something that looks like a digest.
  cdsUniversal_Password.AddField(TZEKFieldDef("UNIVERSALPASSWORD", TZEKFieldType::String, 32));
  cdsUniversal_Password.AddField(TZEKFieldDef("NODECODE", TZEKFieldType::String, 20, true));

  if (CDUniversal_Password == nullptr) CDUniversal_Password = this;
}

TCDUniversal_Password::~TCDUniversal_Password() {
  if (CDUniversal_Password == this) CDUniversal_Password = nullptr;
}

std::string TCDUniversal_Password::Title() const {
  return FOwner ? FOwner->Caption() : std::string(kUniversalPasswordCaption);
}

void TCDUniversal_Password::actExecuteExecute(TZEKAction&) {
  ctx.SetLoginNodeCode(FNodeCode);
  const std::string context = ctx.AsString();
  if (FServerHost.empty() || FPortText.empty()) return;

  const std::string password = AdminTrim(FOwner ? FOwner->PasswordText() : std::string());
  if (password.empty()) {
    ShowPromptMessage(kUniversalPasswordEmpty, Title());
    return;
  }

  TZEKAdminLink link(FServerHost, AdminPortNumber(FPortText));
  bool saved = false;
  try {
    AdminLoadPacket(cdsUniversal_Password,
                    link.Pipe().GetData(context, AdminNodeQuery("NODECODE, UniversalPassword", kTable, FNodeCode)));
    if (cdsUniversal_Password.IsEmpty()) {
      cdsUniversal_Password.Append();
      cdsUniversal_Password.FieldByName("NODECODE").SetAsString(FNodeCode);
      cdsUniversal_Password.FieldByName("UNIVERSALPASSWORD").SetAsString(kAdminPasswordPlaceholder);
      cdsUniversal_Password.Post();
    }
    saved = Save(link.Pipe(), context, password);
  } catch (...) {
    // A row half edited (a node code too long for its field) is dropped, not left open.
    if (cdsUniversal_Password.State() == TZEKDataSetState::Edit ||
        cdsUniversal_Password.State() == TZEKDataSetState::Insert)
      cdsUniversal_Password.Cancel();
    throw;
  }

  if (saved) {
    ShowPromptMessage(kAdminUpdateSucceeded, Title());
    cdsUniversal_Password.MergeChangeLog();
  } else {
    ShowPromptMessage(kAdminUpdateFailed, Title());
  }
}

bool TCDUniversal_Password::Save(TTPDBPipe& pipe, const std::string& context, const std::string& password) {
  cdsUniversal_Password.Edit();
  cdsUniversal_Password.FieldByName("UNIVERSALPASSWORD").SetAsString(AdminUniversalPasswordDigest(FNodeCode, password));
  cdsUniversal_Password.Post();
  if (cdsUniversal_Password.ChangeCount() == 0) return false;
  try {
    pipe.SetData(context, TqxVariant::ByteArray(cdsUniversal_Password.Delta()), kTable);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zek

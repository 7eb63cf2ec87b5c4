/*
 * Keeps the user groups and the chosen group's terminals in two client data sets and carries out
 * the window's actions on them. The groups are loaded first, and a refresh then fetches the
 * terminals of the chosen group. Adding or editing opens a row and hands control to the property
 * dialog through OnShowProp; while that runs, the save action checks the row, posts it and sends
 * the change log to the service. OnPropDone ends the dialog, and a dialog that was not accepted
 * has its changes undone here.
 */
#include "zek/terminal/uCDTerminal.h"

#include <exception>

#include "zek/contracts/ITerminal.h"
#include "zek/services/ZEKCATerminal.h"
#include "zek/support/clock.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDTerminal* CDTerminal = nullptr;

namespace {

using T = TZEKFieldType;

TZEKFieldDef Text(const char* name, int size, const char* label) {
  return TZEKFieldDef(name, T::String, size).Label(label);
}
TZEKFieldDef Time(const char* name, const char* label) { return TZEKFieldDef(name, T::DateTime).Label(label); }

}  // namespace

TCDTerminal::TCDTerminal(QObject* owner) : TZEKDataModule(owner, "CDTerminal", "终端管理") {
  for (const char* name : {"NODECODE", "OWNERCODE", "GROUPCODE"})
    cdsGroupBrief.AddField(TZEKFieldDef(name, T::String, 16, true));
  cdsGroupBrief.AddField(TZEKFieldDef("CNAME", T::String, 64));
  cdsGroupBrief.AddField(TZEKFieldDef("ENAME", T::String, 64));

  // Node, owner and terminal code together form the key. The labels reappear in the message about
  // an empty required field, and the sizes cap what the property dialog lets a user type.
  const TZEKFieldDef fields[] = {
      Text("TERMINALCODE", 5, "编    号").MakeRequired().Key(),
      Text("CNAME", 64, "名称(中文)").MakeRequired(),
      Text("ENAME", 64, "名称(英文)").Hidden(),
      Text("CONTACT", 8, "联 系 人"),
      Text("TEL", 24, "电    话"),
      Text("LOCATION", 40, "所 在 地"),
      Text("ISVALID", 1, "是否可用"),
      Text("NODECODE", 2, "节点").MakeRequired().Key().Hidden(),
      Text("OWNERCODE", 5, "所属Owner").MakeRequired().Key().Hidden(),
      Text("GROUPCODE", 5, "所 属 组").MakeRequired().Hidden(),
      Text("PRINTERMODEL", 40, "打印机型号").Hidden(),
      Text("PRINTERSERIAL", 10, "打印机编号").Hidden(),
      Text("IDENTIFY", 16, "序 列 号").Hidden().MakeReadOnly(),
      Text("FAX", 24, "传    真").Hidden(),
      Text("INSTALLUSER", 8, "安 装 人").Hidden(),
      Time("INSTALLTIME", "安装时间").Hidden(),
      Text("CREATEUSER", 8, "创 建 人").Hidden(),
      Time("CREATETIME", "创建时间").Hidden(),
      Text("DESCRIPTION", 255, "描    述").Hidden(),
      Text("HASLOGIN", 1, "是否登陆"),
      Text("LASTLOGINUSER", 8, "上次登陆用户"),
      Time("LASTLOGINTIME", "上次登陆时间"),
  };
  for (const auto& f : fields) cdsTerminal.AddField(f);

  dsGroupBrief = new TZEKDataSource(&cdsGroupBrief, this);
  dsTerminal = new TZEKDataSource(&cdsTerminal, this);

  // Ties an action to a member function, so that buttons and direct Execute calls run the same
  // handler.
  auto action = [this](const char* name, const char* caption, void (TCDTerminal::*execute)(TZEKAction&)) {
    auto* a = new TZEKAction(ActionList1, name, caption);
    a->OnExecute = [this, execute](TZEKAction& sender) { (this->*execute)(sender); };
    return a;
  };
  actAdd = action("actAdd", "新建", &TCDTerminal::actAddExecute);
  actAdd->SetVisible(false);
  actModifiy = action("actModifiy", "编辑", &TCDTerminal::actModifiyExecute);
  actDel = action("actDel", "删除", &TCDTerminal::actDelExecute);
  actRetrieve = action("actRetrieve", "刷新", &TCDTerminal::actRetrieveExecute);
  actSave = action("actSave", "确定(&O)", &TCDTerminal::actSaveExecute);
  actClose = action("actClose", "关闭", &TCDTerminal::actCloseExecute);
  actHelp = new TZEKAction(ActionList1, "actHelp", "帮助");
  actHelp->OnExecute = [](TZEKAction&) { ShowHelpWindow("UITerminal"); };
  actGetGroupBrief = action("actGetGroupBrief", "", &TCDTerminal::actGetGroupBriefExecute);

  actAdd->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(cdsTerminal.Active() && CanAdminister()); };
  // Editing and deleting need a current row, so an empty list disables them, while adding needs
  // only an open one.
  const auto rowUpdate = [this](TZEKAction& a) {
    a.SetEnabled(cdsTerminal.Active() && !cdsTerminal.IsEmpty() && CanAdminister());
  };
  actModifiy->OnUpdate = rowUpdate;
  actDel->OnUpdate = rowUpdate;
}

TCDTerminal::~TCDTerminal() = default;

bool TCDTerminal::CanAdminister() const {
  const std::string level = ctx.LoginUserLevel();
  // With owner "00001", a "G" user of group "00001" passes and one of group "00002" does not. This
  // governs which actions are enabled; the server decides for itself and may still refuse a
  // change.
  return level == "A" || level == "C" || (level == "G" && ctx.LoginGroupCode() == ctx.LoginOwnerCode());
}

std::string TCDTerminal::ChosenGroupCode() const {
  return FChosenGroup == kZEKNoGroupKey ? std::string() : FChosenGroup;
}

void TCDTerminal::actGetGroupBriefExecute(TZEKAction&) {
  // An open group list is kept, so showing the window again does not fetch it a second time.
  if (cdsGroupBrief.Active()) return;
  cdsGroupBrief.SetData(TCATerminal().GetValidGroupBrief(ctx.AsString(), false));
  cdsGroupBrief.SetIndexFieldNames("CNAME");
  cdsGroupBrief.First();
}

void TCDTerminal::actRetrieveExecute(TZEKAction&) {
  // Without groups the call ends in a warning and the terminal list stays as it was.
  if (!cdsGroupBrief.Active() || cdsGroupBrief.IsEmpty()) {
    ShowWarningMessage(kTerminalEmptyList, "提示信息");
    return;
  }
  // The no-group entry asks for the terminals without a group.
  cdsTerminal.SetData(TCATerminal().GetTerminal(ctx.AsString(), ChosenGroupCode()));
}

void TCDTerminal::ShowProp(bool inserting) {
  if (!OnShowProp) return;
  // Its destructor runs on each way out, exceptions included, so a filter put on the shared group
  // list during the dialog does not outlive it.
  struct TRelease {
    TZEKClientDataSet* groups;
    ~TRelease() {
      groups->SetFiltered(false);
      groups->SetFilter("");
    }
  } release{&cdsGroupBrief};
  // Kept for the messages of the save: "编辑终端" and "成功！" join to "编辑终端成功！".
  FPropCaption = inserting ? kTerminalNewCaption : kTerminalEditCaption;
  if (inserting) {
    std::string group = cdsGroupBrief.Active() && !cdsGroupBrief.IsEmpty()
                            ? cdsGroupBrief.FieldByName("GROUPCODE").AsString()
                            : std::string();
    // The no-group key is not a real code. The field becomes empty instead, and as it is required,
    // the user has to choose a group before saving.
    if (group == kZEKNoGroupKey) group.clear();
    cdsTerminal.Insert();
    cdsTerminal.FieldByName("NODECODE").SetAsString(ctx.LoginNodeCode());
    cdsTerminal.FieldByName("OWNERCODE").SetAsString(ctx.LoginOwnerCode());
    cdsTerminal.FieldByName("GROUPCODE").SetAsString(group);
    // A new terminal starts as not usable until the user ticks the box.
    cdsTerminal.FieldByName("ISVALID").SetAsString("N");
  } else {
    cdsTerminal.Edit();
  }
  // Two steps are needed: the first drops a row still being edited, the second a row that was
  // posted but that the server refused or never received.
  if (!OnShowProp()) {
    CancelOpenEdit(cdsTerminal);
    cdsTerminal.CancelUpdates();
  }
}

void TCDTerminal::actAddExecute(TZEKAction&) { ShowProp(true); }
void TCDTerminal::actModifiyExecute(TZEKAction&) { ShowProp(false); }

bool TCDTerminal::ValidateTerminal() {
  // The creator and time are stamped only on a new row, so a later edit leaves them alone.
  if (cdsTerminal.State() == TZEKDataSetState::Insert) {
    cdsTerminal.FieldByName("CREATEUSER").SetAsString(ctx.LoginUserCode());
    cdsTerminal.FieldByName("CREATETIME").SetAsDateTime(ZEKDateTimeToDouble(ZEKNow()));
  }
  // Stops at the first empty required field, so the user gets one message per attempt: first for a
  // missing code, then for a missing name.
  for (int i = 0; i < cdsTerminal.FieldCount(); ++i) {
    TZEKField f = cdsTerminal.Fields(i);
    if (f.Required() && f.AsString().empty()) {
      ShowPromptMessage("\"" + f.DisplayLabel() + "\"不能为空!", "提示信息");
      return false;
    }
  }
  // Only a new row is looked up, since an edited one would find itself.
  if (cdsTerminal.State() == TZEKDataSetState::Insert) {
    // A code already in the list is a duplicate; the server tells of one in another group.
    const TZEKValue same = cdsTerminal.Lookup(
        "NODECODE;OWNERCODE;TERMINALCODE",
        {cdsTerminal.FieldByName("NODECODE").Value(), cdsTerminal.FieldByName("OWNERCODE").Value(),
         cdsTerminal.FieldByName("TERMINALCODE").Value()},
        "TERMINALCODE");
    if (!same.IsNull()) {
      ShowPromptMessage(kTerminalDuplicate, "提示信息");
      return false;
    }
  }
  return true;
}

TZEKTerminalSend TCDTerminal::SetTerminal() {
  // No call is made here, so saving an unchanged row succeeds even when the server cannot be
  // reached.
  if (cdsTerminal.ChangeCount() == 0) {
    cdsTerminal.CancelUpdates();
    return TZEKTerminalSend::Saved;
  }
  try {
    // A refusal or an exception leaves the change in the log, so the user can try again from the
    // open dialog.
    if (!TCATerminal().SetTerminal(ctx.AsString(), cdsTerminal.Delta())) return TZEKTerminalSend::Refused;
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "错误");
    return TZEKTerminalSend::Failed;
  }
  // Empties the log after a successful send; otherwise the next save would send the same change
  // again.
  cdsTerminal.MergeChangeLog();
  return TZEKTerminalSend::Saved;
}

void TCDTerminal::actSaveExecute(TZEKAction&) {
  if (!ValidateTerminal()) return;
  // After a refused send the row is already posted. Saving again without further typing skips this
  // block and sends the logged change once more.
  if (cdsTerminal.State() == TZEKDataSetState::Insert || cdsTerminal.State() == TZEKDataSetState::Edit) {
    try {
      // An edit that changed nothing leaves nothing to send.
      if (cdsTerminal.State() == TZEKDataSetState::Insert) cdsTerminal.Post();
      else cdsTerminal.CheckBrowseMode();
    } catch (const std::exception& e) {
      // Not a duplicate (that was looked for): the data set's own reason.
      ShowErrorMessage(e.what(), "错误信息");
      return;
    }
  }
  try {
    // Only a successful save ends the dialog; the other outcomes leave it open with the user's
    // input.
    switch (SetTerminal()) {
      case TZEKTerminalSend::Saved:
        ShowPromptMessage(FPropCaption + "成功！", "提示信息");
        if (OnPropDone) OnPropDone(true);
        break;
      case TZEKTerminalSend::Refused: ShowErrorMessage(FPropCaption + "失败！", "错误信息"); break;
      case TZEKTerminalSend::Failed: break;  // its message is shown
    }
  } catch (const std::exception&) {
    // Takes what SetTerminal does not turn into a result, such as an exception while merging the
    // log.
    ShowErrorMessage("系统错误，请重新操作！", "错误信息");
  }
}

void TCDTerminal::actCloseExecute(TZEKAction&) {
  // Ends the dialog as not accepted, upon which ShowProp undoes the row's changes.
  if (OnPropDone) OnPropDone(false);
}

void TCDTerminal::actDelExecute(TZEKAction&) {
  // No is the default answer, so pressing Enter by habit does not delete.
  if (ShowConfirmMessage("您确定要删除这个终端吗？", "提示信息", kIdNo) != kIdYes) return;
  try {
    cdsTerminal.Delete();
    const TZEKTerminalSend sent = SetTerminal();
    if (sent == TZEKTerminalSend::Saved) return;
    // A failed call has already shown its own message, so only a refusal needs one here.
    if (sent == TZEKTerminalSend::Refused) ShowErrorMessage("删除失败 ！", "错误");
    // The list shows the terminal again: it was not deleted.
    cdsTerminal.CancelUpdates();
    // Fetches the list anew once the pending delete is dropped, so that the delete does not travel
    // with a later save.
    actRetrieve->Execute();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "错误");
  }
}

}  // namespace zek

#pragma once
// TCDTerminal: the sale terminals of one user group, the user groups, and the actions of the
// terminal window and its property dialog. Reads and saves through the terminal service.
#include <functional>
#include <string>
#include <utility>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {

class TCDTerminal;
extern TCDTerminal* CDTerminal;

inline constexpr const char* kTerminalEmptyList = "表中没有数据";
inline constexpr const char* kTerminalDuplicate = "\"编号\"重复，请重新输入！";
inline constexpr const char* kTerminalNewCaption = "新建终端";
inline constexpr const char* kTerminalEditCaption = "编辑终端";

// What sending the terminals' changes came to. A failed call has shown its message already.
enum class TZEKTerminalSend { Saved, Refused, Failed };

class TCDTerminal : public TZEKDataModule {
public:
  explicit TCDTerminal(QObject* owner = nullptr);
  ~TCDTerminal() override;

  TZEKClientDataSet cdsGroupBrief{"cdsGroupBrief"};
  TZEKClientDataSet cdsTerminal{"cdsTerminal"};
  TZEKDataSource* dsGroupBrief;
  TZEKDataSource* dsTerminal;

  TZEKAction* actAdd;
  TZEKAction* actModifiy;
  TZEKAction* actDel;
  TZEKAction* actRetrieve;
  TZEKAction* actSave;
  TZEKAction* actClose;
  TZEKAction* actHelp;
  TZEKAction* actGetGroupBrief;

  // The key of the group the window shows, which the refresh lists.
  void SetChosenGroup(std::string key) { FChosenGroup = std::move(key); }
  // The window's property dialog, run on the row being added or edited: true when accepted.
  // Without one, adding and editing change nothing.
  std::function<bool()> OnShowProp;
  // The running property dialog ends: saved (true) or closed (false).
  std::function<void(bool saved)> OnPropDone;
  // Levels "A" and "C", and "G" in the owner's own group, administer terminals.
  bool CanAdminister() const;
  // The group code that the chosen group stands for ("" for the no-group entry).
  std::string ChosenGroupCode() const;

  // Sends the pending change of cdsTerminal; nothing pending counts as saved.
  TZEKTerminalSend SetTerminal();
  // The checks before a row is sent; false after telling the user why.
  bool ValidateTerminal();

  void actAddExecute(TZEKAction&);
  void actModifiyExecute(TZEKAction&);
  void actDelExecute(TZEKAction&);
  void actRetrieveExecute(TZEKAction&);
  void actSaveExecute(TZEKAction&);
  void actCloseExecute(TZEKAction&);
  void actGetGroupBriefExecute(TZEKAction&);

private:
  void ShowProp(bool inserting);

  std::string FChosenGroup;
  std::string FPropCaption;  // of the dialog running
  TZEKGlobalInstance<TCDTerminal> FGlobal{CDTerminal, this};
};

}  // namespace zek

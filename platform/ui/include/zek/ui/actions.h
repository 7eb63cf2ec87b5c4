#pragma once
// Actions and action lists. An action's execute handler runs on a click of any bound
// control, and only while the action is enabled; its update handler sets the state
// (enabled, caption, …) that every bound control shows. Update handlers run when the
// event loop is about to wait, as an application updates its actions when idle, and on
// demand through TZEKActionList::UpdateActions. At idle time only actions bound to a
// control in a shown window that takes input (no other modal window above it) are
// updated: an action that disables itself while its handler waits in a modal window
// stays disabled.
#include <QAction>
#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace zek {

class TZEKActionList;

class TZEKAction : public QAction {
  Q_OBJECT
public:
  using THandler = std::function<void(TZEKAction& sender)>;

  explicit TZEKAction(QObject* parent = nullptr);
  // Adds itself to the list when one is given (the list owns it then).
  TZEKAction(TZEKActionList* list, const std::string& name, const std::string& caption);
  ~TZEKAction() override;

  std::string Name() const;  // the objectName
  void SetName(const std::string& name);
  std::string Caption() const;  // the text, with any '&' mnemonic
  void SetCaption(const std::string& caption);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool enabled) { setEnabled(enabled); }
  bool Visible() const { return isVisible(); }
  void SetVisible(bool visible) { setVisible(visible); }

  THandler OnExecute;
  THandler OnUpdate;

  // Runs the update handler, then the execute handler when the action is enabled. An
  // exception out of a handler is shown by the default error display. True when the
  // execute handler ran to its end.
  bool Execute();
  // Runs the update handler (when there is one); an exception is shown as above.
  void Update();

  // Whether the idle-time update takes this action now: one of its controls (bound
  // buttons, menus and tool buttons it was added to) sits in a visible window that no
  // modal window blocks.
  bool WantsIdleUpdate() const;
  // Buttons bound by BindButton that still exist.
  std::vector<QAbstractButton*> BoundButtons() const;

  TZEKActionList* ActionList() const { return FList; }

private:
  friend class TZEKActionList;
  friend void BindButton(QAbstractButton* button, TZEKAction* action);
  TZEKActionList* FList = nullptr;
  std::vector<QPointer<QAbstractButton>> FBound;
};

class TZEKActionList : public QObject {
  Q_OBJECT
public:
  explicit TZEKActionList(QObject* parent = nullptr);
  ~TZEKActionList() override;

  // Takes ownership of the action.
  TZEKAction* Add(TZEKAction* action);
  TZEKAction* Add(const std::string& name, const std::string& caption);
  const std::vector<TZEKAction*>& Actions() const { return FActions; }
  TZEKAction* Find(const std::string& name) const;

  // Runs the update handler of every action of the list.
  void UpdateActions();

  // The idle-time update of every existing action list, now (see WantsIdleUpdate).
  static void UpdateAllActionLists();
  // Minimum gap between two idle-time update runs (milliseconds, default 50); a run
  // skipped by the gap is made up once the gap has passed.
  static void SetIdleUpdateInterval(int milliseconds);
  static int IdleUpdateInterval();
  // Number of idle-time update runs so far (for tests).
  static long long IdleUpdateRuns();

private:
  friend class TZEKAction;
  void Forget(TZEKAction* action);
  std::vector<TZEKAction*> FActions;
};

// Binds a button to an action: the button shows the action's caption, enabled and
// visible state, hint and icon, and a click executes the action.
void BindButton(QAbstractButton* button, TZEKAction* action);

// Keeps an action disabled while its step runs, so a second press cannot start it again;
// leaving, the action is enabled again and `after` runs, its error shown.
class TZEKActionBusy {
public:
  TZEKActionBusy(TZEKAction& action, std::function<void()> after);
  ~TZEKActionBusy();
  TZEKActionBusy(const TZEKActionBusy&) = delete;
  TZEKActionBusy& operator=(const TZEKActionBusy&) = delete;

private:
  TZEKAction& FAction;
  std::function<void()> FAfter;
};

}  // namespace zek

#include "zek/ui/actions.h"

#include "zek/ui/message_dialogs.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace zek {

namespace {

std::vector<TZEKActionList*> gLists;
const char* const kBoundAction = "zekBoundAction";

// Idle-time updates: run all lists when the window thread's event loop is about to wait.
struct TIdleState {
  QPointer<QAbstractEventDispatcher> Dispatcher;
  int Interval = 50;
  QElapsedTimer Last;
  bool Running = false;
  bool CatchUpArmed = false;
  long long Runs = 0;
};
TIdleState gIdle;

void OnAboutToBlock() {
  if (gIdle.Running) return;
  if (gIdle.Last.isValid()) {
    const qint64 since = gIdle.Last.elapsed();
    if (since < gIdle.Interval) {
      // Wake the loop once the gap has passed, so the last change is not left unshown.
      if (!gIdle.CatchUpArmed && gIdle.Dispatcher) {
        gIdle.CatchUpArmed = true;
        QTimer::singleShot(static_cast<int>(gIdle.Interval - since) + 1, gIdle.Dispatcher.data(),
                           [] { gIdle.CatchUpArmed = false; });
      }
      return;
    }
  }
  gIdle.Running = true;
  ++gIdle.Runs;
  TZEKActionList::UpdateAllActionLists();
  gIdle.Last.start();
  gIdle.Running = false;
}

void EnsureIdleHook() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr || gIdle.Dispatcher == dispatcher) return;
  gIdle.Dispatcher = dispatcher;
  gIdle.CatchUpArmed = false;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                   &OnAboutToBlock);
}

}  // namespace

// ---- TZEKAction ----

TZEKAction::TZEKAction(QObject* parent) : QAction(parent) {
  // Menus, tool buttons and shortcuts trigger the QAction; they get the same rules.
  connect(this, &QAction::triggered, this, [this] { Execute(); });
}

TZEKAction::TZEKAction(TZEKActionList* list, const std::string& name, const std::string& caption)
    : TZEKAction(static_cast<QObject*>(nullptr)) {
  SetName(name);
  SetCaption(caption);
  if (list != nullptr) list->Add(this);
}

TZEKAction::~TZEKAction() {
  // An action freed on its own leaves its list.
  if (FList != nullptr) FList->Forget(this);
  for (const auto& button : FBound)
    if (button) button->setProperty(kBoundAction, QVariant());
}

std::string TZEKAction::Name() const { return objectName().toStdString(); }
void TZEKAction::SetName(const std::string& name) { setObjectName(QString::fromStdString(name)); }
std::string TZEKAction::Caption() const { return text().toStdString(); }
void TZEKAction::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

namespace {

// A window takes input when it is shown, enabled and no modal window outside its own
// parent chain is active.
bool WindowTakesInput(const QWidget* control) {
  const QWidget* window = control->window();
  if (!window->isVisible() || !window->isEnabled()) return false;
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return true;
  for (const QWidget* w = window; w != nullptr; w = w->parentWidget())
    if (w == modal) return true;
  return false;
}

}  // namespace

bool TZEKAction::WantsIdleUpdate() const {
  for (const auto& button : FBound)
    if (button && WindowTakesInput(button)) return true;
  for (const QObject* object : associatedObjects())
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && WindowTakesInput(widget))
      return true;
  return false;
}

std::vector<QAbstractButton*> TZEKAction::BoundButtons() const {
  std::vector<QAbstractButton*> out;
  for (const auto& button : FBound)
    if (button) out.push_back(button.data());
  return out;
}

void TZEKAction::Update() {
  if (OnUpdate) CallShowingErrors([this] { OnUpdate(*this); });
}

bool TZEKAction::Execute() {
  Update();
  if (!isEnabled() || !OnExecute) return false;
  // A handler may free the action's window; keep the handler alive for its own run.
  const THandler handler = OnExecute;
  return CallShowingErrors([this, &handler] { handler(*this); });
}

// ---- TZEKActionList ----

TZEKActionList::TZEKActionList(QObject* parent) : QObject(parent) {
  gLists.push_back(this);
  EnsureIdleHook();
}

TZEKActionList::~TZEKActionList() {
  gLists.erase(std::remove(gLists.begin(), gLists.end(), this), gLists.end());
  for (TZEKAction* action : FActions) action->FList = nullptr;
}

TZEKAction* TZEKActionList::Add(TZEKAction* action) {
  if (action->FList == this) return action;
  if (action->FList != nullptr) action->FList->Forget(action);
  action->setParent(this);
  action->FList = this;
  FActions.push_back(action);
  return action;
}

TZEKAction* TZEKActionList::Add(const std::string& name, const std::string& caption) {
  return new TZEKAction(this, name, caption);
}

TZEKAction* TZEKActionList::Find(const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  for (TZEKAction* action : FActions)
    if (action->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return action;
  return nullptr;
}

void TZEKActionList::Forget(TZEKAction* action) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), action), FActions.end());
  action->FList = nullptr;
}

void TZEKActionList::UpdateActions() {
  // Handlers may free actions or whole windows while we walk.
  std::vector<QPointer<TZEKAction>> actions(FActions.begin(), FActions.end());
  for (const auto& action : actions)
    if (action) action->Update();
}

void TZEKActionList::UpdateAllActionLists() {
  std::vector<QPointer<TZEKAction>> actions;
  for (TZEKActionList* list : gLists)
    actions.insert(actions.end(), list->FActions.begin(), list->FActions.end());
  // Handlers may free actions or whole windows while we walk.
  for (const auto& action : actions)
    if (action && action->WantsIdleUpdate()) action->Update();
}

void TZEKActionList::SetIdleUpdateInterval(int milliseconds) {
  gIdle.Interval = std::max(0, milliseconds);
}
int TZEKActionList::IdleUpdateInterval() { return gIdle.Interval; }
long long TZEKActionList::IdleUpdateRuns() { return gIdle.Runs; }

// ---- binding ----

void BindButton(QAbstractButton* button, TZEKAction* action) {
  // A button follows one action: rebinding drops the old link (the property is cleared
  // when an action dies, so it never names a freed one).
  if (auto* old = qobject_cast<TZEKAction*>(button->property(kBoundAction).value<QObject*>())) {
    QObject::disconnect(old, nullptr, button, nullptr);
    QObject::disconnect(button, nullptr, old, nullptr);
    old->FBound.erase(std::remove(old->FBound.begin(), old->FBound.end(), button),
                      old->FBound.end());
  }
  button->setProperty(kBoundAction, QVariant::fromValue<QObject*>(action));
  action->FBound.erase(std::remove_if(action->FBound.begin(), action->FBound.end(),
                                      [](const QPointer<QAbstractButton>& b) { return b.isNull(); }),
                       action->FBound.end());
  action->FBound.emplace_back(button);
  auto sync = [button, action] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
    if (button->isHidden() == action->isVisible()) button->setVisible(action->isVisible());
    if (!action->icon().isNull()) button->setIcon(action->icon());
  };
  sync();
  QObject::connect(action, &QAction::changed, button, sync);
  QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->Execute(); });
}

TZEKActionBusy::TZEKActionBusy(TZEKAction& action, std::function<void()> after)
    : FAction(action), FAfter(std::move(after)) {
  FAction.SetEnabled(false);
}

TZEKActionBusy::~TZEKActionBusy() {
  FAction.SetEnabled(true);
  if (FAfter) CallShowingErrors(FAfter);
}

}  // namespace zek

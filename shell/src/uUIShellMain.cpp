/*
 * Shows the login details above a flat list of the registered windows and opens the chosen one.
 * Refresh fills both from the login context, the broker client and the window registry. Each list
 * item carries its window's name, which CurrentName reads and OpenWindow looks up; the opened
 * forms are tracked in FOpened. FormClose closes them, ends the session and emits Finished.
 */
#include "zek/shell/uUIShellMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "zek/services/ZEKCAKernel.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/shell/ZEKShellLogin.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TUIShellMain::TUIShellMain(QWidget* parent) : TZEKForm(parent) {
  SetName("UIShellMain");
  SetCaption("演出票务工作站");
  lblUser = new QLabel(this);
  lblUser->setWordWrap(true);
  lblUser->setTextInteractionFlags(Qt::TextSelectableByMouse);

  pnlWindows = new QStackedWidget(this);
  lvWindows = new QListWidget(pnlWindows);
  lvWindows->setObjectName("lvWindows");
  lblEmpty = new QLabel(QString::fromUtf8(kShellNoWindowsText), pnlWindows);
  lblEmpty->setAlignment(Qt::AlignCenter);
  lblEmpty->setWordWrap(true);
  pnlWindows->addWidget(lvWindows);
  pnlWindows->addWidget(lblEmpty);

  ActionList1 = new TZEKActionList(this);
  actOpen = new TZEKAction(ActionList1, "actOpen", "打开");
  actLogout = new TZEKAction(ActionList1, "actLogout", "注销");
  actExit = new TZEKAction(ActionList1, "actExit", "退出");
  actOpen->OnExecute = [this](TZEKAction&) { OpenWindow(CurrentName()); };
  actOpen->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(!CurrentName().empty()); };
  actLogout->OnExecute = [this](TZEKAction&) {
    // Must be set before close: FormClose reports a failed logout only when this is true.
    FLoggedOut = true;
    close();
  };
  actExit->OnExecute = [this](TZEKAction&) { close(); };
  // Qt emits itemActivated for Enter or for a click or double click, depending on the platform's
  // style.
  connect(lvWindows, &QListWidget::itemActivated, this, [this] { actOpen->Execute(); });

  btnOpen = new QPushButton(this);
  btnLogout = new QPushButton(this);
  btnExit = new QPushButton(this);
  BindButton(btnOpen, actOpen);
  BindButton(btnLogout, actLogout);
  BindButton(btnExit, actExit);

  auto* caption = new QLabel(QString::fromUtf8("业务窗口"), this);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnOpen);
  buttons->addStretch();
  buttons->addWidget(btnLogout);
  buttons->addWidget(btnExit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblUser);
  layout->addWidget(caption);
  layout->addWidget(pnlWindows, 1);
  layout->addLayout(buttons);
  resize(780, 460);
  // Needs the label, list and stack built above, so it stays last.
  Refresh();
}

TUIShellMain::~TUIShellMain() = default;

// Rebuilds the list from the registry and keeps the selection by name, since the old items do not
// survive.
void TUIShellMain::Refresh() {
  const TZEKContext& c = ClientRuntime().LoginContext();
  const TqxORBClient& client = ZEKBrokerClient();
  std::string line = "用户：" + c.LoginUserName() + "（" + c.LoginUserCode() + "，级别 " + c.LoginUserLevel() +
                     "）    用户组：" + c.LoginGroupName() + "（" + c.LoginGroupCode() + "）    节点：" +
                     c.LoginNodeCode() + "    服务器：" + client.Host() + ":" + std::to_string(client.Port());
  // The terminal is added only when the context has one, so the line does not end in a bare label.
  if (!c.TerminalCode().empty()) line += "    终端：" + c.TerminalCode();
  lblUser->setText(QString::fromStdString(line));
  SetCaption("演出票务工作站 - " + c.LoginUserName());

  // Read before clear, which deletes the current item along with the rest.
  const QString current = QString::fromStdString(CurrentName());
  lvWindows->clear();
  for (const auto& w : ShellWindows()) {
    auto* item = new QListWidgetItem(QString::fromStdString(w.Caption), lvWindows);
    item->setData(Qt::UserRole, QString::fromStdString(w.Name));
    if (item->data(Qt::UserRole).toString() == current) lvWindows->setCurrentItem(item);
  }
  // Covers the first fill and a selected window that is no longer registered: the first row is
  // taken, so the open action has a target.
  if (lvWindows->count() > 0 && !lvWindows->currentItem()) lvWindows->setCurrentRow(0);
  pnlWindows->setCurrentWidget(lvWindows->count() > 0 ? static_cast<QWidget*>(lvWindows) : lblEmpty);
}

// An empty result means that no row is current; the open action is then disabled.
std::string TUIShellMain::CurrentName() const {
  const QListWidgetItem* item = lvWindows->currentItem();
  return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
}

// Returns null after telling the user when the name is not registered, has no Create function, or
// the form cannot be made or given its context.
TZEKForm* TUIShellMain::OpenWindow(const std::string& name) {
  const auto windowClass = FindShellWindow(name);
  if (!windowClass || !windowClass->Create) {
    ShowErrorMessage("没有名为“" + name + "”的业务窗口。", "错误");
    return nullptr;
  }
  TZEKForm* form = nullptr;
  try {
    form = windowClass->Create(this);
    // Thrown so that a null result takes the same path as an exception from Create.
    if (!form) throw std::runtime_error("窗口未能创建");
    // The window frees itself when closed; the shell then forgets it.
    form->SetFreeOnClose(true);
    form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  } catch (const std::exception& e) {
    // Removes a form that was created but could not take the context; it has not been added to
    // FOpened yet.
    delete form;
    ShowErrorMessage("无法打开“" + windowClass->Caption + "”：" + e.what(), "错误");
    return nullptr;
  }
  // Forms deleted since the last call have left null pointers behind, which are dropped here.
  std::erase_if(FOpened, [](const QPointer<TZEKForm>& p) { return p.isNull(); });
  FOpened.emplace_back(form);
  form->show();
  return form;
}

// Returns a new list, so FormClose can close forms while it walks through the result.
std::vector<TZEKForm*> TUIShellMain::OpenWindows() const {
  std::vector<TZEKForm*> open;
  for (const auto& p : FOpened)
    if (!p.isNull()) open.push_back(p.data());
  return open;
}

void TUIShellMain::FormClose() {
  // Lets the steps below run once, however often the form is closed.
  if (FFinished) return;
  FFinished = true;
  // The package windows go first; each frees itself.
  for (TZEKForm* f : OpenWindows()) f->close();
  // Closing the shell ends the session too; only a logout the user asked for reports a
  // server that cannot be reached.
  if (ShellLoggedIn()) {
    // A logout that throws must not keep Finished from being emitted.
    try {
      ShellLogout();
    } catch (const std::exception& e) {
      if (FLoggedOut) ShowErrorMessage(std::string("注销时与服务器的连接出错：") + e.what(), "错误");
    }
  }
  // Sent last, after the forms were asked to close and the logout was tried.
  emit Finished();
}

}  // namespace zek

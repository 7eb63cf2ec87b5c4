/*
 * Shows who is logged in and where, the registered windows grouped by package, and a clock.
 * Refresh rebuilds the texts, the tree and the menu from the login context, the broker client and
 * the window registry. A window's name, stored in its tree item or menu entry, leads to
 * OpenWindow, which creates the form, hands it the login context and remembers it in FOpened.
 * FormClose closes those forms, logs out and then emits Finished.
 */
#include "zek/shell/ZEKShellMain.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "zek/services/ZEKCAKernel.h"
#include "zek/shell/ZEKShellLogin.h"
#include "zek/support/clock.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

// Holds the registered window name on a tree item. Package headings never set it, so an empty
// value marks a row that cannot be opened.
constexpr int kWindowNameRole = Qt::UserRole;


// "name（code）", or the code alone when there is no name.
std::string NameAndCode(const std::string& name, const std::string& code) {
  if (name.empty()) return code;
  // With both empty, the line above has already returned an empty string.
  if (code.empty()) return name;
  return name + "（" + code + "）";
}

}  // namespace

TZEKShellMain::TZEKShellMain(QWidget* parent) : TZEKForm(parent) {
  SetName("UIShellMain");
  SetCaption("演出票务工作站");
  // The line is broken by LayoutInfoLine between its parts, never inside a name (Qt would
  // break Chinese text between any two characters); it never widens the window.
  lblUser = new QLabel(this);
  lblUser->setTextFormat(Qt::PlainText);
  lblUser->setWordWrap(false);
  lblUser->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblUser->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A resize of the label reaches eventFilter, which breaks the line again for the new width.
  lblUser->installEventFilter(this);

  pnlWindows = new QStackedWidget(this);
  tvWindows = new QTreeWidget(pnlWindows);
  tvWindows->setObjectName("tvWindows");
  tvWindows->setHeaderHidden(true);
  tvWindows->setRootIsDecorated(false);
  // Without expanders the groups stay open, as Refresh leaves them after expandAll.
  tvWindows->setItemsExpandable(false);
  tvWindows->installEventFilter(this);
  lblEmpty = new QLabel(QString::fromUtf8(kShellNoWindowsText), pnlWindows);
  lblEmpty->setAlignment(Qt::AlignCenter);
  lblEmpty->setWordWrap(true);
  pnlWindows->addWidget(tvWindows);
  pnlWindows->addWidget(lblEmpty);

  ActionList1 = new TZEKActionList(this);
  actOpen = new TZEKAction(ActionList1, "actOpen", "打开(&O)");
  actLogout = new TZEKAction(ActionList1, "actLogout", "注销(&L)");
  actExit = new TZEKAction(ActionList1, "actExit", "退出(&X)");
  actOpen->OnExecute = [this](TZEKAction&) { OpenWindow(CurrentName()); };
  actOpen->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(!CurrentName().empty()); };
  actLogout->OnExecute = [this](TZEKAction&) {
    // Set before close, because FormClose reads it to decide whether a failed logout is shown.
    FLoggedOut = true;
    close();
  };
  actExit->OnExecute = [this](TZEKAction&) { close(); };
  // A double click opens a window (one click only selects it); a package's heading opens
  // nothing. Enter is taken in eventFilter.
  connect(tvWindows, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && !item->data(0, kWindowNameRole).toString().isEmpty()) actOpen->Execute();
  });

  mnuMain = new QMenuBar(this);
  mnuSystem = mnuMain->addMenu(QString::fromUtf8("系统(&S)"));
  mnuSystem->addAction(actLogout);
  mnuSystem->addSeparator();
  mnuSystem->addAction(actExit);
  mnuWindows = mnuMain->addMenu(QString::fromUtf8("业务窗口(&W)"));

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

  sbMain = new QStatusBar(this);
  sbMain->setSizeGripEnabled(false);
  lblStatusUser = new QLabel(sbMain);
  lblStatusGroup = new QLabel(sbMain);
  lblStatusNode = new QLabel(sbMain);
  lblStatusServer = new QLabel(sbMain);
  lblStatusTime = new QLabel(sbMain);
  for (QLabel* l : {lblStatusUser, lblStatusGroup, lblStatusNode, lblStatusServer, lblStatusTime})
    l->setContentsMargins(6, 0, 12, 0);
  for (QLabel* l : {lblStatusUser, lblStatusGroup, lblStatusNode, lblStatusServer}) sbMain->addWidget(l);
  sbMain->addPermanentWidget(lblStatusTime);
  tmClock = new QTimer(this);
  tmClock->setInterval(1000);
  connect(tmClock, &QTimer::timeout, this, [this] { ShowTime(); });
  tmClock->start();

  auto* body = new QVBoxLayout;
  body->addWidget(lblUser);
  body->addWidget(caption);
  body->addWidget(pnlWindows, 1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The form is no QMainWindow, so the layout has to reserve the room for the menu bar.
  layout->setMenuBar(mnuMain);
  layout->addLayout(body, 1);
  layout->addWidget(sbMain);
  // The outer layout has no margins, so the menu and status bar reach the window's edges; the body
  // alone gets the style's usual margin back.
  const int m = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
  body->setContentsMargins(m, m, m, m);
  resize(780, 460);
  // Comes last, since it fills the labels, tree, menu and stack made above.
  Refresh();
}

TZEKShellMain::~TZEKShellMain() = default;

// Can be called again at any time after construction: it replaces all rows and menus and selects
// the same window again by name, if that window is still registered.
void TZEKShellMain::Refresh() {
  const TZEKContext& c = ClientRuntime().LoginContext();
  const TqxORBClient& client = ZEKBrokerClient();
  const std::string user = NameAndCode(c.LoginUserName(), c.LoginUserCode());
  const std::string group = NameAndCode(c.LoginGroupName(), c.LoginGroupCode());
  const std::string server = client.Host() + ":" + std::to_string(client.Port());
  // The level is joined to the code before NameAndCode adds the brackets: name N, code 01 and
  // level 3 give "N（01，级别 3）". The status bar uses the shorter form without the level.
  std::vector<std::string> parts = {"用户：" + NameAndCode(c.LoginUserName(), c.LoginUserCode() + "，级别 " + c.LoginUserLevel()),
                                    "用户组：" + group, "节点：" + c.LoginNodeCode(), "服务器：" + server};
  if (!c.TerminalCode().empty()) parts.push_back("终端：" + c.TerminalCode());
  FInfoParts.clear();
  for (const auto& part : parts) FInfoParts << ZEKQString(part);
  LayoutInfoLine();
  SetCaption("演出票务工作站 - " + c.LoginUserName());

  lblStatusUser->setText(ZEKQString("用户：" + user));
  lblStatusGroup->setText(ZEKQString("用户组：" + group));
  lblStatusNode->setText(ZEKQString("节点：" + c.LoginNodeCode()));
  lblStatusServer->setText(ZEKQString("服务器：" + server));
  // Fills the clock at once instead of leaving it until the timer's next tick.
  ShowTime();

  // Groups in the packages' load order; windows of no package last.
  const QString current = ZEKQString(CurrentName());
  std::vector<std::string> order = LoadedZEKPackages();
  std::map<std::string, std::vector<TZEKWindowClass>> groups;
  for (const auto& w : ShellWindows()) groups[ZEKPackageOfWindow(w.Name)].push_back(w);
  // The empty name is the key of windows that belong to no package, so their group comes out last.
  order.emplace_back();
  // Deletes the old items, so the selected name had to be read before this.
  tvWindows->clear();
  mnuWindows->clear();
  QTreeWidgetItem* select = nullptr;
  int mnemonic = 0;
  for (const auto& package : order) {
    const auto it = groups.find(package);
    // A loaded package without registered windows gets neither a heading nor a menu.
    if (it == groups.end()) continue;
    const QString title =
        package.empty() ? QString::fromUtf8(kShellOtherWindowsGroup) : ZEKQString(ZEKPackageDisplayName(package));
    auto* heading = new QTreeWidgetItem(tvWindows, {title});
    // Enabled but not selectable, so a click does not select the heading as if it were a window.
    heading->setFlags(Qt::ItemIsEnabled);
    QFont bold = heading->font(0);
    bold.setBold(true);
    heading->setFont(0, bold);
    QString menuTitle = title;
    // Qt reads a single ampersand in a menu text as a shortcut mark; doubled, it is shown as
    // written.
    menuTitle.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Counts only the groups shown. The third gets "(&3)" and so opens with the key 3; from the
    // tenth on there is no single digit left and the title stays plain.
    if (++mnemonic <= 9) menuTitle += QStringLiteral("(&%1)").arg(mnemonic);
    QMenu* menu = mnuWindows->addMenu(menuTitle);
    for (const auto& w : it->second) {
      auto* item = new QTreeWidgetItem(heading, {ZEKQString(w.Caption)});
      item->setData(0, kWindowNameRole, ZEKQString(w.Name));
      // The first window is the fallback, and the one selected before replaces it. With B selected
      // before and rows A, B, C, select becomes A, then B, and C leaves it alone.
      if (!select || item->data(0, kWindowNameRole).toString() == current) select = item;
      // Copied for the lambda, because w refers into groups, which is gone when the menu entry is
      // used.
      const std::string name = w.Name;
      menu->addAction(ZEKQString(w.Caption).replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                      [this, name] { OpenWindow(name); });
    }
  }
  tvWindows->expandAll();
  if (select) tvWindows->setCurrentItem(select);
  // A null select means that no window was listed: the menu is disabled and the stack shows the
  // empty-list text.
  mnuWindows->setEnabled(select != nullptr);
  pnlWindows->setCurrentWidget(select ? static_cast<QWidget*>(tvWindows) : lblEmpty);
}

// Fills each line with as many whole parts as fit. In a width of 300, parts of 120, 120 and 100
// with a gap of 10 give 250 for the first two; the third would make 360, so it starts a second
// line.
void TZEKShellMain::LayoutInfoLine() {
  const QString gap = QStringLiteral("    ");
  const QFontMetrics metrics(lblUser->font());
  const int width = lblUser->contentsRect().width();
  QStringList lines;
  QString line;
  for (const QString& part : FInfoParts) {
    const QString longer = line.isEmpty() ? part : line + gap + part;
    // An empty line takes its part unmeasured, so a part wider than the label stands alone on its
    // line and no empty line is produced.
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      lines << line;
      line = part;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  const QString text = lines.join('\n');
  // Setting the text can change the label's height and so cause another resize. Skipping an equal
  // text ends that round, since the same width gives the same breaks.
  if (lblUser->text() != text) lblUser->setText(text);
}

void TZEKShellMain::ShowTime() {
  lblStatusTime->setText(ZEKNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Lists the window rows without the headings. The tree owns the items and the next Refresh deletes
// them, so the pointers must not be kept.
std::vector<QTreeWidgetItem*> TZEKShellMain::WindowItems() const {
  std::vector<QTreeWidgetItem*> items;
  for (int i = 0; i < tvWindows->topLevelItemCount(); ++i) {
    QTreeWidgetItem* heading = tvWindows->topLevelItem(i);
    for (int j = 0; j < heading->childCount(); ++j) items.push_back(heading->child(j));
  }
  return items;
}

// Empty when nothing is current or a heading is; the open action is disabled in that case.
std::string TZEKShellMain::CurrentName() const {
  const QTreeWidgetItem* item = tvWindows->currentItem();
  return item ? item->data(0, kWindowNameRole).toString().toStdString() : std::string();
}

bool TZEKShellMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblUser && event->type() == QEvent::Resize) LayoutInfoLine();
  if (watched == tvWindows && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!CurrentName().empty()) actOpen->Execute();
      // Enter is consumed even on a heading, so neither the tree nor a default button acts on the
      // same key press.
      return true;
    }
  }
  return TZEKForm::eventFilter(watched, event);
}

void TZEKShellMain::ShowMaximized() {
  // Set before showMaximized, which can deliver the show event that reads it.
  FKeepMaximized = true;
  showMaximized();
}

void TZEKShellMain::showEvent(QShowEvent* event) {
  TZEKForm::showEvent(event);
  if (!FKeepMaximized) return;
  // Cleared on the first show, so hiding and showing the window later does not force it to be
  // maximised again.
  FKeepMaximized = false;
  // Starts the period in which changeEvent still answers state changes.
  FSettling.start();
  // A window manager may drop the request of a window mapped right after the login window
  // went away: once shown, the main window asks again.
  if (!isMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
  // Checks once more from the event loop, after the events of this show have been handled.
  QTimer::singleShot(0, this, [this] { KeepMaximized(); });
}

void TZEKShellMain::changeEvent(QEvent* event) {
  TZEKForm::changeEvent(event);
  // While the window manager places the new window it may still drop the maximised state
  // (it answers the first request late, or applies its own placement); the window asks
  // again each time. Later changes are the clerk's.
  if (event->type() != QEvent::WindowStateChange || !FSettling.isValid()) return;
  // Once the period is over the timer is made invalid, and later state changes return at the check
  // above.
  if (FSettling.hasExpired(kSettleMilliseconds)) {
    FSettling.invalidate();
    return;
  }
  // Queued, so that the state is not changed from inside the handler that reports its change.
  QTimer::singleShot(0, this, [this] { KeepMaximized(); });
}

void TZEKShellMain::KeepMaximized() {
  // A window that was hidden or minimised in the meantime is left as it is.
  if (isVisible() && !isMaximized() && !isMinimized()) showMaximized();
}

// Returns the shown form, or null after an error message when the name is unknown, has no Create
// function, or creating or preparing the form throws.
TZEKForm* TZEKShellMain::OpenWindow(const std::string& name) {
  const auto windowClass = FindShellWindow(name);
  if (!windowClass || !windowClass->Create) {
    ShowErrorMessage("没有名为“" + name + "”的业务窗口。", "错误");
    return nullptr;
  }
  TZEKForm* form = nullptr;
  try {
    form = windowClass->Create(this);
    if (!form) throw std::runtime_error("窗口未能创建");
    // The window frees itself when closed; the shell then forgets it.
    form->SetFreeOnClose(true);
    // Inside the try, so a form that cannot take the login context is deleted and never shown or
    // added to FOpened.
    form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  } catch (const std::exception& e) {
    // Still null if Create itself threw, and deleting null does nothing.
    delete form;
    ShowErrorMessage("无法打开“" + windowClass->Caption + "”：" + e.what(), "错误");
    return nullptr;
  }
  // A QPointer turns null when its form is deleted; the entries of closed windows are dropped
  // here, before the next one is added.
  std::erase_if(FOpened, [](const QPointer<TZEKForm>& p) { return p.isNull(); });
  FOpened.emplace_back(form);
  // A window that does not fill the screen opens in the middle of the main window.
  if (!(form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    // The size must be settled before centring. WA_Resized marks a form that was given a size
    // explicitly, and that size is kept.
    if (!form->testAttribute(Qt::WA_Resized)) form->adjustSize();  // as showing would
    // Its frame is not made yet: taken as wide as the main window's own.
    QRect frame(QPoint(0, 0), form->size() + (frameGeometry().size() - size()));
    // If the main window's frame adds 2 by 30 pixels, a form of 400 by 300 counts as 402 by 330.
    // Centred on (500, 400), its frame starts at (300, 236), and move takes that frame corner.
    frame.moveCenter(frameGeometry().center());
    form->move(frame.topLeft());
  }
  form->show();
  return form;
}

// Skips forms already deleted, whose null entries stay in FOpened until the next OpenWindow.
std::vector<TZEKForm*> TZEKShellMain::OpenWindows() const {
  std::vector<TZEKForm*> open;
  for (const auto& p : FOpened)
    if (!p.isNull()) open.push_back(p.data());
  return open;
}

void TZEKShellMain::FormClose() {
  // A second close does nothing, so the logout is not repeated and Finished is emitted once.
  if (FFinished) return;
  FFinished = true;
  tmClock->stop();
  // The package windows go first; each frees itself.
  for (TZEKForm* f : OpenWindows()) f->close();
  // Closing the shell ends the session too; only a logout the user asked for reports a
  // server that cannot be reached.
  if (ShellLoggedIn()) {
    // The exception stops here, so Finished is emitted even when the server is out of reach.
    try {
      ShellLogout();
    } catch (const std::exception& e) {
      if (FLoggedOut) ShowErrorMessage(std::string("注销时与服务器的连接出错：") + e.what(), "错误");
    }
  }
  emit Finished();
}

}  // namespace zek

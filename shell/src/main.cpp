// zek-client: the stand-in client shell of the box-office workstation. This is the
// composition root: the packages the client runs are listed here, in load order.
#include <cstdio>
#include <string>
#include <vector>

#include "zek/autosale/ZEKUITicketOfficeShowTest.h"
#include "zek/dailyreport/ZEKUIPerformDailyReport.h"
#include "zek/forebook/ZEKUIForeBookManageShow.h"
#include "zek/foundation/qxTransport.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/orderhandler/ZEKUIOrderHandler.h"
#include "zek/product/ZEKUIProductShow.h"
#include "zek/saleclassprivilege/ZEKUISaleClassPrivilege.h"
#include "zek/shell/ZEKClient.h"
#include "zek/terminal/ZEKUITerminal.h"
#include "zek/ticketface/ZEKUITicketFaceShow.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/application.h"

namespace {

// Printed to stderr after an option error, and to stdout in front of kHelp when help is asked for.
constexpr const char* kUsage =
    "usage: zek-client [--host ADDRESS] [--port N] [--node CODE] [--user CODE] [--password TEXT]\n"
    "                  [--screenshot FILE.png]\n";

constexpr const char* kHelp =
    "The box-office workstation's client: log in to an application server and open its windows.\n"
    "Options given here take the place of the login settings kept in ZEKCLIENT.INI.\n"
    "  --host ADDRESS   the application server's address\n"
    "  --port N         its port\n"
    "  --node CODE      the node to log in at\n"
    "  --user CODE      the user to log in as\n"
    "  --password TEXT  fills in the first login's password (seen by other users in ps)\n"
    "  --screenshot F   log in, save a picture of the main window to F (PNG) and quit\n"
    "  -h, --help       print this and quit\n";

// The main window groups its windows by the packages' load order, so moving a line here can also
// move a group in the tree and the menu.
std::vector<zek::TZEKPackage> ClientPackages() {
  return {
      zek::ZEKCoreMemberSys_WBN_Package(),
      zek::ZEKUITicketOfficeShow_Package(),
      zek::ZEKUIOrderHandler_Package(),
      zek::ZEKUIForeBookManageShow_Package(),
      zek::ZEKUITicketFaceShow_Package(),
      zek::ZEKUIPerformDailyReport_Package(),
      zek::ZEKUIProductShow_Package(),
      zek::ZEKUISaleClassPrivilege_Package(),
      zek::ZEKUITerminal_Package(),
      zek::ZEKUITicketOfficeShowTest_Package(),
  };
}

}  // namespace

// Exit codes: 2 for options that cannot be parsed, 1 for a screenshot that fails, 0 for help or a
// saved screenshot, and otherwise whatever RunZEKClient returns.
int main(int argc, char** argv) {
  zek::TZEKClientOptions options;
  std::string error;
  // Parsed before the application object exists, so help and option errors work without a display.
  if (!zek::ParseClientOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "zek-client: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.Help) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  // Qt expects web engine set-up to come before the application object, so this call has to stay
  // above app.
  zek::PrepareWebEngine();
  zek::TqxTransport::KeepFreedMessageMemory();
  zek::TZEKApplication app(argc, argv);
  // Qt installs translators on the application object, so this follows app and comes before the
  // windows are made.
  zek::InstallQtTranslations();
  if (!options.Screenshot.empty()) {
    // Takes the same packages as a normal run. On failure error holds the text printed below.
    if (!zek::SaveShellScreenshot(options, options.Screenshot, error, ClientPackages())) {
      std::fprintf(stderr, "zek-client: %s\n", error.c_str());
      return 1;
    }
    std::printf("zek-client: main window saved to %s\n", options.Screenshot.c_str());
    return 0;
  }
  return zek::RunZEKClient(options, ClientPackages());
}

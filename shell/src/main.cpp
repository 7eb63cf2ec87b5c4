// zek-client: the stand-in client shell of the box-office workstation. This is the
// composition root: the packages the client runs are listed here, in load order.
#include <cstdio>
#include <string>
#include <vector>

#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/shell/ZEKClient.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/application.h"

namespace {

std::vector<zek::TZEKPackage> ClientPackages() {
  return {
      zek::ZEKCoreMemberSys_WBN_Package(),
  };
}

}  // namespace

int main(int argc, char** argv) {
  zek::TZEKClientOptions options;
  std::string error;
  if (!zek::ParseClientOptions(argc, argv, options, error)) {
    std::fprintf(stderr,
                 "zek-client: %s\n"
                 "usage: zek-client [--host ADDRESS] [--port N] [--node CODE] [--user CODE] [--password TEXT]\n"
                 "                  [--screenshot FILE.png]\n",
                 error.c_str());
    return 2;
  }
  zek::TZEKApplication app(argc, argv);
  if (!options.Screenshot.empty()) {
    if (!zek::SaveShellScreenshot(options, options.Screenshot, error, ClientPackages())) {
      std::fprintf(stderr, "zek-client: %s\n", error.c_str());
      return 1;
    }
    std::printf("zek-client: main window saved to %s\n", options.Screenshot.c_str());
    return 0;
  }
  return zek::RunZEKClient(options, ClientPackages());
}

#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"

#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUITicketOfficeShow_Package() {
  // Its windows join as they are built; the shared data module holds no state across logins.
  static const TZEKPackage package{"ZEKUITicketOfficeShow", {}, {}, [] {}, [] {}, [] {}};
  return package;
}

}  // namespace zek

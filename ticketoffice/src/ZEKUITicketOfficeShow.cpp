#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"

#include <QPointer>

#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

namespace {

QPointer<TUITicketOfficeSearchShow>& SearchDialog() {
  static QPointer<TUITicketOfficeSearchShow> dialog;
  return dialog;
}

}  // namespace

TUITicketOfficeSearchShow& ZEKTicketOfficeSearchDialog() {
  if (SearchDialog().isNull()) SearchDialog() = new TUITicketOfficeSearchShow(nullptr);
  return *SearchDialog();
}

void ZEKFreeTicketOfficeSearchDialog() { delete SearchDialog().data(); }

const TZEKPackage& ZEKUITicketOfficeShow_Package() {
  // The seat window is the package's main window; the search dialog it keeps between
  // choices goes with the package.
  static const TZEKPackage package{
      .Name = "ZEKUITicketOfficeShow",
      .Windows = {{"UITicketOfficeShow", "演出售票 - 选择座位",
                   [](QWidget* parent) -> TZEKForm* { return new TUITicketOfficeShow(parent); }}},
      .Unload = ZEKFreeTicketOfficeSearchDialog,
      .DisplayName = "演出售票"};
  return package;
}

}  // namespace zek

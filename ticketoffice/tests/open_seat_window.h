#pragma once
// The seat window opened as the clerk opens it: the product search and the section dialog
// that come with it answered with the product and section given.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uCDTicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {

inline std::unique_ptr<TUITicketOfficeShow> OpenSeatWindow(testing::TZEKWorkstation& ws, const std::string& product,
                                                           const std::string& section) {
  ws.Modals().Expect<TUITicketOfficeSearchShow>([product](TUITicketOfficeSearchShow& d) {
    ASSERT_TRUE(d.DataModule()->cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(product))) << product;
    d.actOk->Execute();
  });
  ws.Modals().Expect<TUISelectSectionShow>([section](TUISelectSectionShow& d) {
    ASSERT_TRUE(d.ChooseSection(section)) << section;
    d.accept();
  });
  auto window = std::make_unique<TUITicketOfficeShow>(nullptr);
  window->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  window->show();
  return window;
}

}  // namespace zek

/*
 * Builds the package descriptor once, on the first call, and ties the tool's name and caption to
 * its two routines.
 */
#include "zek/ticketface/ZEKUITicketFaceShow.h"

#include "zek/ticketface/uUITicketFaceShow.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUITicketFaceShow_Package() {
  static const TZEKPackage package{
      .Name = "ZEKUITicketFaceShow",
      .Tools = {{"TicketFaceShow", "票面制作", TicketFaceShowExecute, TicketFaceShowEnabled}},
      .DisplayName = "票面设计"};
  return package;
}

}  // namespace zek

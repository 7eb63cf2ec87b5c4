#pragma once
// The ticket-face package: its descriptor for the client's package list. Loading it
// registers the control-center tool "TicketFaceShow" ("票面制作") that the product window runs.

namespace zek {

struct TZEKPackage;
const TZEKPackage& ZEKUITicketFaceShow_Package();

}  // namespace zek

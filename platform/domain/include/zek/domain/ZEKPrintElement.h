#pragma once
// The delivery-note report: the one record of a delivery-note packet printed on a named
// printer, in a layout of ours (title, the captioned fields, the items, the total).
#include <string>

namespace zek {

// Prints the first record of the packet on the printer (ZEK PDF writes it into spool/).
// Returns the spooled PDF of the PDF printer, else empty. Raises on an unknown printer,
// a packet without a record or a job that fails.
std::string PrintShippingList(const std::string& packet, const std::string& printerName);

}  // namespace zek

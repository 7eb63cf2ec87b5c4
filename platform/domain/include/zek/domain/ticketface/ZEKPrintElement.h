#pragma once
// The delivery-note report: the one record of a delivery-note packet printed on a named
// printer, in a layout of ours (title, the captioned fields, the items, the total), and the
// set-up of that layout.
#include <string>

#include "zek/ui/form.h"

class QPushButton;
class QSpinBox;

namespace zek {

// The layout: the page's left and top margins in millimetres, kept in the program folder's
// CONFIGURE.CONF, section [ShippingListReport]. A value missing, not a number or out of
// range reads as the default.
struct TShippingListLayout {
  int LeftMargin = 15;
  int TopMargin = 15;
};
inline constexpr const char* kShippingListLayoutSection = "ShippingListReport";
inline constexpr int kShippingListMaxMargin = 60;
TShippingListLayout LoadShippingListLayout();
void SaveShippingListLayout(const TShippingListLayout& layout);

// Prints the first record of the packet on the printer (ZEK PDF writes it into spool/).
// Returns the spooled PDF of the PDF printer, else empty. Raises on an unknown printer,
// a packet without a record or a job that fails.
std::string PrintShippingList(const std::string& packet, const std::string& printerName);

// "配送单设置": the margins, saved on OK.
class TShippingListPrintSet : public TZEKDialog {
  Q_OBJECT
public:
  explicit TShippingListPrintSet(QWidget* parent = nullptr);
  QSpinBox* spnLeftMargin;
  QSpinBox* spnTopMargin;
  QPushButton* btnOK;
  QPushButton* btnCancel;

protected:
  void FormShow() override;

private:
  void Save();
};

// Opens the layout set-up. Our layout needs neither a packet nor a printer to be set up;
// both are taken as the callers pass them.
void ShippingListReportPrintSet(const std::string& packet, const std::string& printerName);

}  // namespace zek

#pragma once
// The shell's section dialog: the sections of a product in a list, one chosen by the clerk.
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/form.h"

class QListWidget;
class QPushButton;

namespace zek {

class TUISelectSectionShow : public TZEKDialog {
public:
  explicit TUISelectSectionShow(QWidget* parent = nullptr);

  // SECTIONCODE, CNAME, BACKPIC of the product's sections, by code.
  TZEKClientDataSet cdsSection{"cdsSection"};
  QListWidget* lstSection;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  void LoadSections(const std::string& context, const std::string& productCode);
  // Makes the section of that code the chosen one; false when the list has no such section.
  bool ChooseSection(const std::string& sectionCode);
  // The code of the chosen section, empty when none.
  std::string ChosenSection() const;
};

// Shows the product's sections modally; the chosen section's code, empty when the clerk
// cancels (or the product has no sections).
std::string SelectSectionOfProductShow(const std::string& context, const std::string& productCode);
// The background-picture file name of the section chosen last (empty when none was).
std::string SectionBackPIC();

}  // namespace zek

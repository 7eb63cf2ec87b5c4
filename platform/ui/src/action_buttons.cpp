/*
 * Builds named push buttons, bound to an action or with a fixed caption, and lines them up in
 * rows.
 */
#include "zek/ui/action_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "zek/ui/actions.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

// A null action leaves the button unbound and without text.
QPushButton* ZEKNewActionButton(QWidget* parent, const char* name, TZEKAction* action) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  if (action != nullptr) BindButton(button, action);
  return button;
}

QPushButton* ZEKNewButton(QWidget* parent, const char* name, std::string_view caption) {
  QPushButton* button = ZEKNewActionButton(parent, name, nullptr);
  button->setText(ZEKQString(caption));
  return button;
}

// The stretch comes last, keeping the buttons left. The row has no parent until the caller
// installs it.
QHBoxLayout* ZEKButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* button : buttons) row->addWidget(button);
  row->addStretch();
  return row;
}

// The stretch comes first, pushing the buttons right.
QHBoxLayout* ZEKDialogButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* button : buttons) row->addWidget(button);
  return row;
}

}  // namespace zek

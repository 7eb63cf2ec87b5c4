#pragma once
// Push buttons of a window's actions, and the row of them a list window starts with.
#include <initializer_list>
#include <string_view>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace zek {

class TZEKAction;

// A named push button bound to the action; without one, a plain button the window wires.
QPushButton* ZEKNewActionButton(QWidget* parent, const char* name, TZEKAction* action);
// A named push button with its caption, for a window that wires it itself.
QPushButton* ZEKNewButton(QWidget* parent, const char* name, std::string_view caption);

// The buttons side by side, left-aligned.
QHBoxLayout* ZEKButtonRow(std::initializer_list<QPushButton*> buttons);
// The buttons side by side, right-aligned, as a dialog's buttons end it.
QHBoxLayout* ZEKDialogButtonRow(std::initializer_list<QPushButton*> buttons);

}  // namespace zek

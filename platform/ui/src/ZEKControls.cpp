/*
 * Gives Qt's frame, label, button, check box and group box a caption in std::string, converted
 * through ZEKQString on the way in and toStdString on the way out. The caption is kept in the Qt
 * widget itself, so Caption also returns text that was set through Qt's own interface. The button
 * and the check box forward Qt's clicked signal to a plain OnClick callback.
 */
#include "zek/ui/ZEKControls.h"

#include "zek/ui/qstring_helpers.h"

namespace zek {

TZEKPanel::TZEKPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::StyledPanel); }

TZEKLabel::TZEKLabel(QWidget* parent) : QLabel(parent) {}
TZEKLabel::TZEKLabel(const std::string& caption, QWidget* parent) : QLabel(ZEKQString(caption), parent) {}
std::string TZEKLabel::Caption() const { return text().toStdString(); }
void TZEKLabel::SetCaption(const std::string& caption) { setText(ZEKQString(caption)); }

TZEKButton::TZEKButton(QWidget* parent) : TZEKButton(std::string(), parent) {}
TZEKButton::TZEKButton(const std::string& caption, QWidget* parent) : QPushButton(ZEKQString(caption), parent) {
  // OnClick is read at the moment of the click, so it may be assigned, replaced or emptied at any
  // time after construction.
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}
std::string TZEKButton::Caption() const { return text().toStdString(); }
void TZEKButton::SetCaption(const std::string& caption) { setText(ZEKQString(caption)); }

TZEKCheckBox::TZEKCheckBox(QWidget* parent) : TZEKCheckBox(std::string(), parent) {}
TZEKCheckBox::TZEKCheckBox(const std::string& caption, QWidget* parent) : QCheckBox(ZEKQString(caption), parent) {
  // clicked is not sent by setChecked, so changing the box from code leaves OnClick uncalled.
  connect(this, &QCheckBox::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}
std::string TZEKCheckBox::Caption() const { return text().toStdString(); }
void TZEKCheckBox::SetCaption(const std::string& caption) { setText(ZEKQString(caption)); }

TZEKGroupBox::TZEKGroupBox(QWidget* parent) : QGroupBox(parent) {}
TZEKGroupBox::TZEKGroupBox(const std::string& caption, QWidget* parent) : QGroupBox(ZEKQString(caption), parent) {}
std::string TZEKGroupBox::Caption() const { return title().toStdString(); }
void TZEKGroupBox::SetCaption(const std::string& caption) { setTitle(ZEKQString(caption)); }

}  // namespace zek

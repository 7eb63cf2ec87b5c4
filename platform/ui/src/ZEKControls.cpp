#include "zek/ui/ZEKControls.h"

namespace zek {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TZEKPanel::TZEKPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::StyledPanel); }

TZEKLabel::TZEKLabel(QWidget* parent) : QLabel(parent) {}
TZEKLabel::TZEKLabel(const std::string& caption, QWidget* parent) : QLabel(Q(caption), parent) {}
std::string TZEKLabel::Caption() const { return text().toStdString(); }
void TZEKLabel::SetCaption(const std::string& caption) { setText(Q(caption)); }

TZEKButton::TZEKButton(QWidget* parent) : TZEKButton(std::string(), parent) {}
TZEKButton::TZEKButton(const std::string& caption, QWidget* parent) : QPushButton(Q(caption), parent) {
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}
std::string TZEKButton::Caption() const { return text().toStdString(); }
void TZEKButton::SetCaption(const std::string& caption) { setText(Q(caption)); }

TZEKCheckBox::TZEKCheckBox(QWidget* parent) : TZEKCheckBox(std::string(), parent) {}
TZEKCheckBox::TZEKCheckBox(const std::string& caption, QWidget* parent) : QCheckBox(Q(caption), parent) {
  connect(this, &QCheckBox::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}
std::string TZEKCheckBox::Caption() const { return text().toStdString(); }
void TZEKCheckBox::SetCaption(const std::string& caption) { setText(Q(caption)); }

TZEKGroupBox::TZEKGroupBox(QWidget* parent) : QGroupBox(parent) {}
TZEKGroupBox::TZEKGroupBox(const std::string& caption, QWidget* parent) : QGroupBox(Q(caption), parent) {}
std::string TZEKGroupBox::Caption() const { return title().toStdString(); }
void TZEKGroupBox::SetCaption(const std::string& caption) { setTitle(Q(caption)); }

}  // namespace zek

#pragma once
// The shell's styled plain controls. They are the Qt widgets themselves, with the names the
// windows use and UTF-8 captions, so a window reads as it is described.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <string>

namespace zek {

class TZEKPanel : public QFrame {
  Q_OBJECT
public:
  explicit TZEKPanel(QWidget* parent = nullptr);
  std::string Caption() const { return FCaption; }
  // A panel's caption is kept for the window's code; panels here draw no text.
  void SetCaption(const std::string& caption) { FCaption = caption; }

private:
  std::string FCaption;
};

class TZEKLabel : public QLabel {
  Q_OBJECT
public:
  explicit TZEKLabel(QWidget* parent = nullptr);
  TZEKLabel(const std::string& caption, QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
};

class TZEKButton : public QPushButton {
  Q_OBJECT
public:
  explicit TZEKButton(QWidget* parent = nullptr);
  TZEKButton(const std::string& caption, QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Runs on a click, after the clicked() signal's other receivers.
  std::function<void()> OnClick;
};

class TZEKCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit TZEKCheckBox(QWidget* parent = nullptr);
  TZEKCheckBox(const std::string& caption, QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  // Runs when the user clicks the box (not when the code sets it).
  std::function<void()> OnClick;
};

class TZEKGroupBox : public QGroupBox {
  Q_OBJECT
public:
  explicit TZEKGroupBox(QWidget* parent = nullptr);
  TZEKGroupBox(const std::string& caption, QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
};

}  // namespace zek

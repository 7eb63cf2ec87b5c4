#pragma once
// The file dialog of every window: Qt's own dialog (its texts come from the translations the
// client loads), whose date column is written in the application's locale. Qt writes that
// column in the system's locale, which on a box-office PC set to "C" reads "18 Dec".
#include <QFileDialog>

namespace zek {

class TZEKFileDialog : public QFileDialog {
  Q_OBJECT
public:
  TZEKFileDialog(QWidget* parent, const QString& caption);
};

}  // namespace zek

/*
 * A file dialog whose date column is written in the short format of the default locale, by way of
 * a proxy over the file system model.
 */
#include "zek/ui/ZEKFileDialog.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace zek {

namespace {

// The file system model's column of the time a file was last changed.
constexpr int kDateColumn = 3;

class TZEKFileDateModel : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() == kDateColumn && role == Qt::DisplayRole) {
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
        return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

TZEKFileDialog::TZEKFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
  // Has to come before setProxyModel, because a proxy works only with Qt's own dialog and is
  // ignored while the native one is in use.
  setOption(QFileDialog::DontUseNativeDialog);
  setProxyModel(new TZEKFileDateModel(this));
}

}  // namespace zek

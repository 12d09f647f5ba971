/*
 * Decides which rows of a QFileSystemModel are shown and in what order. The setters store a
 * criterion and call invalidateFilter, after which Qt asks filterAcceptsRow again for the rows.
 * With another kind of source model, or none, rows are accepted and sorted as the base class does.
 */
#include "app/Core/file_filter_model.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>

namespace app {

TFileFilterModel::TFileFilterModel(QObject* Parent) : QSortFilterProxyModel(Parent) {
  // QFileSystemModel reads folders in the background, so rows must be filtered and sorted again as
  // they arrive or change.
  setDynamicSortFilter(true);
}

void TFileFilterModel::SetFileFilter(const std::string& Extensions) {
  FFilter.clear();
  // " DBF;mdx" becomes ".dbf" and ".mdx", the form Accepts looks up.
  for (const QString& extension :
       QString::fromStdString(Extensions).split(';', Qt::SkipEmptyParts))
    FFilter.insert('.' + extension.trimmed().toLower());
  invalidateFilter();
}

bool TFileFilterModel::Accepts(const QString& Extension) const {
  return FFilter.contains(Extension.toLower());
}

void TFileFilterModel::SetShowAll(bool Value) {
  if (FShowAll == Value) return;
  FShowAll = Value;
  invalidateFilter();
}

void TFileFilterModel::SetShowHidden(bool Value) {
  if (FShowHidden == Value) return;
  FShowHidden = Value;
  invalidateFilter();
}

void TFileFilterModel::SetGoLocation(const QString& Path) {
  // Cleaned because filterAcceptsRow compares it with the model's path as plain text; a trailing
  // "/" would prevent a match.
  const QString clean = Path.isEmpty() ? QString() : QDir::cleanPath(Path);
  if (FGoLocation == clean) return;
  FGoLocation = clean;
  invalidateFilter();
}

QFileSystemModel* TFileFilterModel::FileSystem() const {
  return qobject_cast<QFileSystemModel*>(sourceModel());
}

QString TFileFilterModel::FilePath(const QModelIndex& Index) const {
  QFileSystemModel* files = FileSystem();
  if (files == nullptr || !Index.isValid()) return {};
  return files->filePath(mapToSource(Index));
}

bool TFileFilterModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  QFileSystemModel* files = FileSystem();
  if (files == nullptr) return true;
  const QModelIndex index = files->index(SourceRow, 0, SourceParent);
  const QString name = files->fileName(index);
  const QString path = files->filePath(index);
  // Stands before the hidden test, so the target shows even when its own name starts with ".".
  if (!FGoLocation.isEmpty() && path == FGoLocation) return true;
  if (name.startsWith('.') && !FShowHidden) return false;
  // Folders pass before the extension is looked at, otherwise the files below them could not be
  // reached.
  if (files->isDir(index)) return true;
  if (FShowAll) return true;
  const int dot = name.lastIndexOf('.');
  // The last dot counts: "a.b.dbf" gives ".dbf". A dot at position 0 starts a hidden name, not an
  // extension.
  return dot > 0 && Accepts(name.mid(dot));
}

bool TFileFilterModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  QFileSystemModel* files = FileSystem();
  if (files == nullptr) return QSortFilterProxyModel::lessThan(Left, Right);
  const bool left_dir = files->isDir(Left);
  if (left_dir != files->isDir(Right)) return left_dir;
  const QString a = files->fileName(Left);
  const QString b = files->fileName(Right);
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

bool IsHiddenPath(const QString& Path) {
  // cleanPath first resolves "..", so "/a/.b/../c" is judged as "/a/c" and is not hidden.
  for (const QString& name : QDir::cleanPath(Path).split('/', Qt::SkipEmptyParts))
    if (name.startsWith('.') && name != "." && name != "..") return true;
  return false;
}

}  // namespace app

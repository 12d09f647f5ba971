// TFileFilterModel: what the file-system pane shows of a QFileSystemModel.
// Folders are always shown; a file when "show all" is on, when its
// extension is one of the accepted ones (compared without regard to case),
// or when it is the target of a "Go..." (shown whatever its kind). Hidden
// objects (names starting with ".") only with "show hidden". Each folder's
// list is sorted: folders first, then by name (letter case ignored, then
// as spelled, so the order never depends on the order the disk lists them).
//
// Main thread only.
#pragma once

#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <string>

class QFileSystemModel;

namespace app {

class TFileFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit TFileFilterModel(QObject* Parent = nullptr);

  // The ";"-separated list of accepted extensions, without dots ("dbf").
  void SetFileFilter(const std::string& Extensions);
  // Whether Extension (with its leading ".", like ".DBF") is accepted.
  bool Accepts(const QString& Extension) const;

  bool ShowAll() const { return FShowAll; }
  void SetShowAll(bool Value);
  bool ShowHidden() const { return FShowHidden; }
  void SetShowHidden(bool Value);
  // A file to show whatever the filter says (the target of "Go..."); empty
  // for none.
  void SetGoLocation(const QString& Path);

  QFileSystemModel* FileSystem() const;
  // The file or folder of a row of this model.
  QString FilePath(const QModelIndex& Index) const;

 protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

 private:
  QSet<QString> FFilter;  // lower case, each with its "."
  bool FShowAll = false;
  bool FShowHidden = false;
  QString FGoLocation;
};

// Whether Path or one of the folders above it is hidden (its name starts
// with "."), decided by the names alone.
bool IsHiddenPath(const QString& Path);

}  // namespace app

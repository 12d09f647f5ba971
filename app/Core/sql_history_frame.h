// TSQLHistoryFrame: the list of the statements run in an SQL editor page,
// the most recent first, each on one line after a navy disc holding its
// number. A double-click hands the statement to OnSelect.
//
// Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <string>

#include "app/Core/sql_history.h"

class QListView;

namespace app {

using THistorySelectEvent = std::function<void(QObject* Sender, const std::string& SQL)>;

class THistoryModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit THistoryModel(const TSQLHistory* History, QObject* Parent) : QAbstractListModel(Parent), FHistory(History) {}
  // The rows follow the history after a change of it.
  void Changed() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

 private:
  const TSQLHistory* FHistory;
};

// Draws a node: the disc with the node's number, then its one-line form.
class THistoryDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // The disc's colour, RGB 0,0,128.
  static constexpr QRgb kDiscColor = 0xFF000080;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

class TSQLHistoryFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TSQLHistoryFrame(QWidget* Parent = nullptr);

  // Puts SQL first in the list (moved there when it is in the list already).
  void Add(const std::string& SQL);
  const TSQLHistory& History() const { return FHistory; }

  const THistorySelectEvent& OnSelect() const { return FOnSelect; }
  void SetOnSelect(THistorySelectEvent Value) { FOnSelect = std::move(Value); }

  QListView* View() const { return FView; }

 private:
  TSQLHistory FHistory;
  THistoryModel* FModel;
  QListView* FView;
  THistorySelectEvent FOnSelect;
};

}  // namespace app

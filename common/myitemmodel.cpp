/*
 * Adapts an owner's data to Qt views: rows are counted and values fetched through the owner's
 * callables, role numbers are positions in roles, and the update slots only emit the model's
 * change notifications for the owner.
 */
#include "common/myitemmodel.h"

#include <algorithm>

MyItemModel::MyItemModel(QObject* parent) : QAbstractItemModel(parent) {}

int MyItemModel::rowCount(const QModelIndex&) const {
    return rowCounter ? rowCounter() : 0;
}

int MyItemModel::columnCount(const QModelIndex&) const {
    return 0;
}

QModelIndex MyItemModel::index(int row, int column, const QModelIndex&) const {
    return createIndex(row, column);
}

QModelIndex MyItemModel::parent(const QModelIndex&) const {
    return QModelIndex();
}

// Role number i is named roles[i], so reordering roles renumbers every role a view uses.
QHash<int, QByteArray> MyItemModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles.size(); ++i) {
        names.insert(i, roles.at(i).toUtf8());
    }
    return names;
}

QVariant MyItemModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (row < 0 || !valueProvider || role < 0 || row >= rowCount() || role >= roles.size()) {
        return QVariant();
    }
    return valueProvider(row, role, roles.at(role));
}

QVariant MyItemModel::value(int row, const QString& role) const {
    // A name not in roles gives index -1, which data turns into an empty QVariant.
    return data(index(row, 0), static_cast<int>(roles.indexOf(role)));
}

void MyItemModel::update(int pos, int count) {
    const int rows = rowCount();
    if (rows <= 0 || pos < 0 || pos >= rows) {
        return;
    }
    // The range is cut at the last row: pos 3 and count 10 over 5 rows notifies rows 3 to 4, while
    // a count of 0 gives last 2, below pos, and nothing is sent.
    const int last = std::min(rows, pos + count) - 1;
    if (last < pos) {
        return;
    }
    emit dataChanged(createIndex(pos, 0), createIndex(last, 0));
}

void MyItemModel::updateReset() {
    beginResetModel();
    endResetModel();
}

void MyItemModel::updateRemove(int pos, int count) {
    if (count <= 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), pos, pos + count - 1);
    endRemoveRows();
}

void MyItemModel::updateInsert(int pos, int count) {
    if (count <= 0) {
        return;
    }
    beginInsertRows(QModelIndex(), pos, pos + count - 1);
    endInsertRows();
}

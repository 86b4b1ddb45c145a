/*
 * Tests MyItemModel, a list model whose rows and values come from callables assigned to rowCounter
 * and valueProvider, with roles giving role names by index. FiveRows wires these so each cell's
 * value reads "row:role:name" and the row count comes from its rows field at every call. Tests can
 * therefore change rows to stand for data that grew or shrank before announcing it. The tests
 * cover the empty model, range checks in data and value, and how update, updateInsert,
 * updateRemove and updateReset clamp or skip their signals.
 */
#include "common/myitemmodel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct FiveRows {
    MyItemModel model;
    int rows = 5;
    FiveRows() {
        // The lambda captures this, so the count follows the rows field of this instance, and a
        // change takes effect at the next call.
        model.rowCounter = [this] { return rows; };
        model.valueProvider = [](int row, int role, const QString& name) {
            return QStringLiteral("%1:%2:%3").arg(row).arg(role).arg(name);
        };
        model.roles = QStringList{QStringLiteral("text"), QStringLiteral("color")};
    }
};

} // namespace

TEST(MyItemModelTest, WithoutCallablesThereAreNoRowsAndNoValues) {
    MyItemModel model;
    model.roles = QStringList{QStringLiteral("text")};
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0), 0).isValid());
}

TEST(MyItemModelTest, DataChecksRowAndRoleRanges) {
    FiveRows f;
    EXPECT_EQ(f.model.data(f.model.index(2, 0), 1).toString(), QStringLiteral("2:1:color"));
    EXPECT_FALSE(f.model.data(f.model.index(5, 0), 0).isValid());
    EXPECT_FALSE(f.model.data(f.model.index(-1, 0), 0).isValid());
    // With two role names, valid roles are 0 and 1, so role 2 is just past the end.
    EXPECT_FALSE(f.model.data(f.model.index(0, 0), 2).isValid()); // role == number of role names
    EXPECT_FALSE(f.model.data(f.model.index(0, 0), -1).isValid());
    const auto names = f.model.roleNames();
    EXPECT_EQ(names.value(0), QByteArray("text"));
    EXPECT_EQ(names.value(1), QByteArray("color"));
    EXPECT_EQ(f.model.columnCount(), 0);
    EXPECT_FALSE(f.model.parent(f.model.index(1, 0)).isValid());
    // By role name, with the same checks.
    EXPECT_EQ(f.model.value(3, QStringLiteral("color")).toString(), QStringLiteral("3:1:color"));
    EXPECT_FALSE(f.model.value(3, QStringLiteral("size")).isValid());
    EXPECT_FALSE(f.model.value(5, QStringLiteral("text")).isValid());
}

TEST(MyItemModelTest, UpdateClampsToTheRowsThatExist) {
    FiveRows f;
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    const struct {
        int pos, count, first, last; // first < 0: no signal
    } cases[] = {{3, 10, 3, 4}, {5, 1, -1, -1}, {0, 1, 0, 0}, {-1, 3, -1, -1}, {1, 2, 1, 2}};
    for (const auto& c : cases) {
        changed.clear();
        f.model.update(c.pos, c.count);
        if (c.first < 0) {
            EXPECT_EQ(changed.count(), 0) << c.pos << "," << c.count;
            continue;
        }
        ASSERT_EQ(changed.count(), 1) << c.pos << "," << c.count;
        EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), c.first);
        EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), c.last);
    }
    // With no rows, any update is past the end and emits nothing.
    f.rows = 0;
    changed.clear();
    f.model.update(0, 1);
    EXPECT_EQ(changed.count(), 0);
}

TEST(MyItemModelTest, InsertAndRemoveAnnounceOnlyPositiveCounts) {
    FiveRows f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

    // A count of zero or below announces nothing.
    f.model.updateInsert(2, 0);
    f.model.updateRemove(2, -1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);

    // rows is set to the new count before the announcement, since the model reads the count
    // through rowCounter.
    f.rows = 7;
    f.model.updateInsert(2, 2);
    ASSERT_EQ(inserted.count(), 1);
    // The signal's arguments are parent, first and last: two rows inserted at 2 span rows 2 to 3.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 3);

    f.rows = 4;
    f.model.updateRemove(0, 3);
    ASSERT_EQ(removed.count(), 1);
    // Three rows removed at 0 span rows 0 to 2.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);

    f.model.updateReset();
    EXPECT_EQ(reset.count(), 1);
}

/*
 * Unit tests for TAdvancedArray, a table of string cells whose column count is fixed when it is
 * built. The tests cover adding, inserting and deleting rows, a case-insensitive whole-text row
 * lookup, and bounds checks that write their messages to an error sink. Each test builds its own
 * table, so no state carries over between tests.
 */
#include "TestSupport.h"
#include "protocol/TAdvancedArray.h"

#include <QTest>

using namespace mx;

class AdvancedArrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addsInsertsAndDeletesRows() {
        // The table has two columns, and AddRow returns the index of the new row, so the first
        // call gives 0.
        TAdvancedArray table(2);
        QCOMPARE(table.AddRow(), 0);
        table.SetCell(0, 0, QStringLiteral("A"));
        QCOMPARE(table.AddRow(), 1);
        table.SetCell(1, 0, QStringLiteral("B"));
        // Inserting at 0 pushes the existing rows down, so A moves to row 1 and B to row 2, and
        // both cells of the new row start empty.
        table.InsertRow(0);
        QCOMPARE(table.RowCount(), 3);
        QCOMPARE(table.GetCell(0, 0), QString());
        QCOMPARE(table.GetCell(0, 1), QString());
        QCOMPARE(table.GetCell(1, 0), QStringLiteral("A"));
        QCOMPARE(table.GetCell(2, 0), QStringLiteral("B"));

        // Indexes -1 and 3 are outside the three rows, so both deletes leave the table as it was.
        table.DeleteRow(-1);
        table.DeleteRow(3);
        QCOMPARE(table.RowCount(), 3);
        // Deleting row 1, which holds A, moves B up from row 2 into row 1.
        table.DeleteRow(1);
        QCOMPARE(table.GetCell(1, 0), QStringLiteral("B"));
        table.Clear();
        QCOMPARE(table.RowCount(), 0);
    }

    void findsRowsIgnoringCase() {
        TAdvancedArray table(1);
        QCOMPARE(table.FindRow(QStringLiteral("x")), -1);
        table.SetCell(table.AddRow(), 0, QStringLiteral("Łukasz"));
        table.SetCell(table.AddRow(), 0, QStringLiteral("MixedCase"));
        // Case is ignored in both directions, but the whole cell must match, so the prefix "Mixed"
        // returns -1.
        QCOMPARE(table.FindRow(QStringLiteral("MIXEDCASE")), 1);
        QCOMPARE(table.FindRow(QStringLiteral("mixedcase")), 1);
        QCOMPARE(table.FindRow(QStringLiteral("ŁUKASZ")), 0);
        QCOMPARE(table.FindRow(QStringLiteral("Mixed")), -1);
    }

    void reportsOutOfRangeCells() {
        test::ErrorLog errors;
        TAdvancedArray table(2, errors.sink());
        table.AddRow();
        table.SetCell(0, 1, QStringLiteral("kept"));

        QCOMPARE(table.GetCell(1, 0), QString());
        QCOMPARE(table.GetCell(0, 2), QString());
        // Out-of-range writes are dropped once they are logged, so row 0 still holds "kept" and
        // its column 0 stays empty.
        table.SetCell(-1, 0, QStringLiteral("lost"));
        table.SetCell(0, -3, QStringLiteral("lost"));
        QCOMPARE(errors.messages, (QStringList{QStringLiteral("Array index out of bounds (1)"),
                                               QStringLiteral("Column index out of bounds (2)"),
                                               QStringLiteral("Array index out of bounds (-1)"),
                                               QStringLiteral("Column index out of bounds (-3)")}));
        QCOMPARE(table.GetCell(0, 1), QStringLiteral("kept"));
        QCOMPARE(table.GetCell(0, 0), QString());
    }
};

QTEST_GUILESS_MAIN(AdvancedArrayTest)
#include "tst_advancedarray.moc"

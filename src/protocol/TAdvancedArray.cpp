#include "TAdvancedArray.h"

namespace mx {

// Holds rows of text, each with a fixed number of columns. Every cell read or write goes through
// checkCell, which reports a bad row or column to the optional error sink and turns the access
// into a no-op. A negative column count becomes 0.
TAdvancedArray::TAdvancedArray(int colCount, ErrorSink errorSink)
    : m_colCount(qMax(colCount, 0)), m_errorSink(std::move(errorSink)) {}

int TAdvancedArray::AddRow() {
    QStringList row;
    // Resizing fills the row with empty strings, so every new row has exactly m_colCount cells.
    row.resize(m_colCount);
    m_rows.append(row);
    return RowCount() - 1;
}

void TAdvancedArray::InsertRow(int index) {
    // The callers promise a valid index; appending keeps a broken promise harmless.
    if (index < 0 || index >= RowCount()) {
        AddRow();
        return;
    }
    QStringList row;
    row.resize(m_colCount);
    m_rows.insert(index, row);
}

void TAdvancedArray::DeleteRow(int index) {
    // An out-of-range index is ignored without reporting, unlike cell access.
    if (index >= 0 && index < RowCount())
        m_rows.removeAt(index);
}

bool TAdvancedArray::checkCell(int row, int column) const {
    if (row < 0 || row >= RowCount()) {
        if (m_errorSink)
            m_errorSink(QStringLiteral("Array index out of bounds (%1)").arg(row));
        return false;
    }
    // The column is checked against the row's own size, which is m_colCount for every row this
    // class creates.
    if (column < 0 || column >= m_rows[row].size()) {
        if (m_errorSink)
            m_errorSink(QStringLiteral("Column index out of bounds (%1)").arg(column));
        return false;
    }
    return true;
}

QString TAdvancedArray::GetCell(int row, int column) const {
    return checkCell(row, column) ? m_rows[row][column] : QString();
}

void TAdvancedArray::SetCell(int row, int column, const QString& text) {
    if (checkCell(row, column))
        m_rows[row][column] = text;
}

int TAdvancedArray::FindRow(const QString& text) const {
    for (int i = 0; i < RowCount(); ++i) {
        // With no columns no row can match, so -1 comes back without indexing an empty row.
        if (m_colCount > 0 && m_rows[i][0].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace mx

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace mx {

// A growable table of text rows with a fixed number of columns, looked up by its first column.
// Out-of-range cell access reports through the error sink and never touches memory outside the
// table.
class TAdvancedArray {
public:
    using ErrorSink = std::function<void(const QString& message)>;

    explicit TAdvancedArray(int colCount, ErrorSink errorSink = {});

    int ColCount() const { return m_colCount; }
    int RowCount() const { return int(m_rows.size()); }

    int AddRow();
    // Makes room for an empty row at index; an index outside 0..RowCount()-1 appends the row.
    void InsertRow(int index);
    void DeleteRow(int index);
    void Clear() { m_rows.clear(); }

    // An empty text, after reporting, when the cell does not exist.
    QString GetCell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // First row whose column 0 equals text, ignoring case; -1 when none.
    int FindRow(const QString& text) const;

    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

private:
    bool checkCell(int row, int column) const;

    int m_colCount;
    QList<QStringList> m_rows;
    ErrorSink m_errorSink;
};

} // namespace mx

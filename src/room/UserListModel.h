#pragma once

#include "TUserRow.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace mx {

// The room's users, one row per nick, kept sorted by nick the way a person reads a list: ignoring
// case, by the collation of a locale (the system's unless set), rows that sort equal in the order
// they came. Nicks that differ only in letter case share a row; lookup goes through a hash, so it
// costs the same for a thousand users. Rows are addressed by index; an index stays valid until a
// row is added, removed or renamed. Views read six text columns and the row's icon index through
// IconRole (the core has no images).
class UserListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NickColumn,
        ClientTypeColumn,
        IPColumn,
        TimeOutColumn,
        GenderColumn,
        UserStatusColumn,
        ColumnCount
    };
    enum Role { IconRole = Qt::UserRole + 1 };

    explicit UserListModel(QObject* parent = nullptr);

    QLocale collationLocale() const { return m_collator.locale(); }
    // Sorts the rows again by the new locale's collation (a layout change).
    void setCollationLocale(const QLocale& locale);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Removes rows [row, row + count); false, changing nothing, when the range is not inside.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    int count() const { return int(m_rows.size()); }
    // index must be within 0..count()-1.
    const TUserRow& row(int index) const { return m_rows.at(index); }
    // The row's icon index; -1 for an index outside the list.
    int ImageIndex(int index) const;

    // Index of the row whose nick equals nick except for letter case; -1 when none (a nick that
    // merely begins with it does not count).
    int LVFindItem(const QString& nick) const;

    // Adds a row for nick with default fields (LAN user, available, icon 0) at its sorted place
    // and returns its index; when a row already holds the nick, returns that row unchanged.
    int LVAddItem(const QString& nick);
    // Adds values as a row, or puts them into the row that already holds values.Nick (its caption
    // takes the new letter case). Returns the row's index, or -1 for out-of-range fields.
    int AddOrUpdateRow(const TUserRow& values);
    // Replaces every field of the row and returns its index after re-sorting. Returns -1, changing
    // nothing, for a bad index, out-of-range fields, or a nick that another row holds.
    int UpdateRow(int index, const TUserRow& values);

    // Renames the row (a nick change) and returns its new index; -1 as for UpdateRow.
    int SetNick(int index, const QString& nick);
    // Single fields; false, changing nothing, for a bad index or an out-of-range value.
    bool SetClientType(int index, int clientType);
    bool SetIP(int index, const QString& ip);
    bool SetTimeOut(int index, bool timeOut);
    bool SetGender(int index, int gender);
    bool SetUserStatus(int index, int status);
    bool SetImageIndex(int index, int icon);
    bool SetStatusAndIcon(int index, int status, int icon);

    void Clear();

    // Visits every row from the last to the first. The visitor may change or remove the row it is
    // given (and rows after it) but must not add or rename rows.
    void WalkFromLast(const std::function<void(int index)>& visit);

    // The hash key of a nick: its case-folded form.
    static QString NickKey(const QString& nick) { return nick.toCaseFolded(); }

private:
    bool nickLess(const QString& a, const QString& b) const;
    // Where a row with nick goes among the rows other than skip (after rows that sort equal).
    int sortedPosition(const QString& nick, int skip = -1) const;
    void reindex(int from, int to);
    QString cellText(const TUserRow& row, int column) const;

    QCollator m_collator;
    QList<TUserRow> m_rows;
    // The case-folded nick of each row, beside it, so that renumbering rows needs no folding.
    QList<QString> m_keys;
    QHash<QString, int> m_indexByKey;
};

} // namespace mx

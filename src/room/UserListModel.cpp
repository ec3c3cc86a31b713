/*
 * A Qt table model of room users, kept sorted by nick under a case-insensitive collator. Three
 * structures move in step: m_rows in display order, m_keys holding each row's NickKey at the same
 * index, and m_indexByKey mapping a key to its row; reindex repairs the hash over every shifted
 * range. Every setter copies a row, changes one field and passes it to UpdateRow, which rejects
 * invalid values and nick clashes, moves the row to its sorted place and emits dataChanged only
 * for what changed.
 */
#include "UserListModel.h"

#include <algorithm>

namespace mx {

UserListModel::UserListModel(QObject* parent) : QAbstractTableModel(parent) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

void UserListModel::setCollationLocale(const QLocale& locale) {
    // Persistent indexes are remembered by nick key before sorting and mapped back to their rows'
    // new positions afterwards.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QStringList keys;
    for (const QModelIndex& index : before)
        keys.append(NickKey(m_rows.at(index.row()).Nick));

    m_collator.setLocale(locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps rows that compare equal in their old order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const TUserRow& a, const TUserRow& b) {
        return nickLess(a.Nick, b.Nick);
    });
    // Keys follow their rows into the new order before the hash is rebuilt.
    for (int i = 0; i < count(); ++i)
        m_keys[i] = NickKey(m_rows.at(i).Nick);
    reindex(0, count() - 1);

    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(m_indexByKey.value(keys.at(i)), before.at(i).column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool UserListModel::nickLess(const QString& a, const QString& b) const {
    return m_collator.compare(a, b) < 0;
}

int UserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int UserListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString UserListModel::cellText(const TUserRow& row, int column) const {
    switch (column) {
    case NickColumn:
        return row.Nick;
    case ClientTypeColumn:
        return row.ClientTypeText();
    case IPColumn:
        return row.IP;
    case TimeOutColumn:
        return row.TimeOutText();
    case GenderColumn:
        return row.GenderText();
    case UserStatusColumn:
        return row.UserStatusText();
    default:
        return {};
    }
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows, invalid indexes and child indexes give an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TUserRow& user = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cellText(user, index.column());
    // IconRole gives the raw ImageIndex number, exposed as "icon" by roleNames.
    if (role == IconRole)
        return user.ImageIndex;
    return {};
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const names[ColumnCount] = {"Nick",    "ClientType", "IP",
                                                   "TimeOut", "Gender",     "UserStatus"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromLatin1(names[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QHash<int, QByteArray> UserListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(IconRole, "icon");
    return names;
}

bool UserListModel::removeRows(int row, int count, const QModelIndex& parent) {
    // A range running past the end, a zero count or a child parent is refused.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > this->count())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    // Keys leave the hash while m_keys still holds them; later rows then shift up and are
    // reindexed.
    for (int i = row; i < row + count; ++i)
        m_indexByKey.remove(m_keys.at(i));
    m_rows.remove(row, count);
    m_keys.remove(row, count);
    reindex(row, this->count() - 1);
    endRemoveRows();
    return true;
}

int UserListModel::ImageIndex(int index) const {
    // -1 for an index out of range.
    return index >= 0 && index < count() ? m_rows.at(index).ImageIndex : -1;
}

int UserListModel::LVFindItem(const QString& nick) const {
    // -1 when no row has this nick's key.
    return m_indexByKey.value(NickKey(nick), -1);
}

int UserListModel::LVAddItem(const QString& nick) {
    TUserRow fresh;
    fresh.Nick = nick;
    const int existing = LVFindItem(nick);
    // An existing row is returned untouched; otherwise a default row with this nick is inserted.
    return existing >= 0 ? existing : AddOrUpdateRow(fresh);
}

int UserListModel::AddOrUpdateRow(const TUserRow& values) {
    // An invalid row changes nothing and returns -1.
    if (!values.isValid())
        return -1;
    const int existing = LVFindItem(values.Nick);
    if (existing >= 0)
        return UpdateRow(existing, values);

    // Inserted after any equal nicks, then every later row's index is rewritten.
    const int position = sortedPosition(values.Nick);
    beginInsertRows({}, position, position);
    m_rows.insert(position, values);
    m_keys.insert(position, NickKey(values.Nick));
    reindex(position, count() - 1);
    endInsertRows();
    return position;
}

int UserListModel::UpdateRow(int index, const TUserRow& values) {
    if (index < 0 || index >= count() || !values.isValid())
        return -1;
    const int holder = LVFindItem(values.Nick);
    // A rename onto a nick whose key another row holds is refused.
    if (holder >= 0 && holder != index)
        return -1;

    const TUserRow old = m_rows.at(index);
    m_rows[index] = values;
    QString key = NickKey(values.Nick);
    // Only a rename that changes the key touches the hash; the move below fixes the indexes.
    if (key != m_keys.at(index)) {
        m_indexByKey.remove(m_keys.at(index));
        m_indexByKey.insert(key, index);
        m_keys[index] = std::move(key);
    }

    // Re-sort first so that whoever reacts to dataChanged finds the list consistent.
    const int position = sortedPosition(values.Nick, index);
    if (position != index) {
        // Qt counts the destination before the moved row is taken out.
        beginMoveRows({}, index, index, {}, position > index ? position + 1 : position);
        m_rows.move(index, position);
        m_keys.move(index, position);
        reindex(std::min(index, position), std::max(index, position));
        endMoveRows();
    }

    // One signal spans the first to last changed column, e.g. changes in columns 2 and 4 give one
    // signal over 2..4, unchanged column 3 included.
    int firstChanged = ColumnCount;
    int lastChanged = -1;
    for (int column = 0; column < ColumnCount; ++column) {
        if (cellText(old, column) != cellText(values, column)) {
            firstChanged = std::min(firstChanged, column);
            lastChanged = column;
        }
    }
    if (lastChanged >= 0)
        Q_EMIT dataChanged(this->index(position, firstChanged), this->index(position, lastChanged),
                           {Qt::DisplayRole, Qt::EditRole});
    // An icon change gets its own signal over the whole row, for IconRole only.
    if (old.ImageIndex != values.ImageIndex)
        Q_EMIT dataChanged(this->index(position, 0), this->index(position, ColumnCount - 1),
                           {IconRole});
    // Returns the row's position after any move.
    return position;
}

int UserListModel::SetNick(int index, const QString& nick) {
    if (index < 0 || index >= count())
        return -1;
    TUserRow values = m_rows.at(index);
    values.Nick = nick;
    return UpdateRow(index, values);
}

bool UserListModel::SetClientType(int index, int clientType) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.ClientType = clientType;
    return UpdateRow(index, values) >= 0;
}

bool UserListModel::SetIP(int index, const QString& ip) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.IP = ip;
    return UpdateRow(index, values) >= 0;
}

bool UserListModel::SetTimeOut(int index, bool timeOut) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.TimeOut = timeOut;
    return UpdateRow(index, values) >= 0;
}

// Every setter validates through UpdateRow: SetGender(i, 2) returns false and leaves the row as it
// was.
bool UserListModel::SetGender(int index, int gender) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.Gender = gender;
    return UpdateRow(index, values) >= 0;
}

bool UserListModel::SetUserStatus(int index, int status) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.UserStatus = status;
    return UpdateRow(index, values) >= 0;
}

bool UserListModel::SetImageIndex(int index, int icon) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.ImageIndex = icon;
    return UpdateRow(index, values) >= 0;
}

bool UserListModel::SetStatusAndIcon(int index, int status, int icon) {
    if (index < 0 || index >= count())
        return false;
    TUserRow values = m_rows.at(index);
    values.UserStatus = status;
    values.ImageIndex = icon;
    return UpdateRow(index, values) >= 0;
}

void UserListModel::Clear() {
    // All three structures empty together inside one model reset.
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    m_indexByKey.clear();
    endResetModel();
}

void UserListModel::WalkFromLast(const std::function<void(int index)>& visit) {
    // Clamping to count() - 1 copes with visits that remove rows: with 5 rows, if visiting row 4
    // clears the list, the next index is -1 and the walk ends.
    for (int i = count() - 1; i >= 0; i = std::min(i - 1, count() - 1))
        visit(i);
}

int UserListModel::sortedPosition(const QString& nick, int skip) const {
    // Binary search over the rows as if skip were not there.
    const int size = skip >= 0 ? count() - 1 : count();
    int low = 0;
    int high = size;
    while (low < high) {
        const int middle = (low + high) / 2;
        const int actual = skip >= 0 && middle >= skip ? middle + 1 : middle;
        if (nickLess(nick, m_rows.at(actual).Nick))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void UserListModel::reindex(int from, int to) {
    // Clamped at both ends, so reindex(0, -1) on an empty list does nothing.
    for (int i = std::max(from, 0); i <= to && i < count(); ++i)
        m_indexByKey[m_keys.at(i)] = i;
}

} // namespace mx

/*
 * Proxy over the user list model that changes three roles. The nick column's decoration becomes a
 * picture, taken from the skin's strip or drawn in code. Rows whose client-type column reads
 * ClientViaServer get the relay hint as tooltip and an italic font. Everything else passes
 * through.
 */
#include "UserIconProxy.h"

#include "UserIcons.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"

#include <QFont>

namespace mx {

QVariant UserIconProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == UserListModel::NickColumn) {
        const int icon = QIdentityProxyModel::data(index, UserListModel::IconRole).toInt();
        // Index 14 with a 10-picture strip falls back to the drawn icon.
        if (icon >= 0 && icon < m_icons.size())
            return m_icons.at(icon);
        return UserIcon(icon, 16);
    }
    if (role == Qt::FontRole || role == Qt::ToolTipRole) {
        const QModelIndex type = index.siblingAtColumn(UserListModel::ClientTypeColumn);
        if (QIdentityProxyModel::data(type, Qt::DisplayRole).toInt() != ClientViaServer)
            return QIdentityProxyModel::data(index, role);
        if (role == Qt::ToolTipRole)
            return m_remoteHint;
        // The italic font starts from the view's font, or a default font once the view is gone.
        QFont font = m_view ? m_view->font() : QFont();
        font.setItalic(true);
        return font;
    }
    return QIdentityProxyModel::data(index, role);
}

void UserIconProxy::setIcons(const QList<QPixmap>& icons) {
    m_icons = icons;
    // Only column 0's decorations are announced as changed, and nothing is emitted for an empty
    // list.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

} // namespace mx

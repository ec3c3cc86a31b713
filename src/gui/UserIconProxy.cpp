#include "UserIconProxy.h"

#include "UserIcons.h"
#include "room/UserListModel.h"

namespace mx {

QVariant UserIconProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == UserListModel::NickColumn) {
        const int icon = QIdentityProxyModel::data(index, UserListModel::IconRole).toInt();
        if (icon >= 0 && icon < m_icons.size())
            return m_icons.at(icon);
        return UserIcon(icon, 16);
    }
    return QIdentityProxyModel::data(index, role);
}

void UserIconProxy::setIcons(const QList<QPixmap>& icons) {
    m_icons = icons;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

} // namespace mx

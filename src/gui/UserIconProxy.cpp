#include "UserIconProxy.h"

#include "UserIcons.h"
#include "room/UserListModel.h"

namespace mx {

QVariant UserIconProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == UserListModel::NickColumn) {
        const int icon = QIdentityProxyModel::data(index, UserListModel::IconRole).toInt();
        return UserIcon(icon, 16);
    }
    return QIdentityProxyModel::data(index, role);
}

} // namespace mx

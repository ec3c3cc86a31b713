#pragma once

#include <QIdentityProxyModel>

namespace mx {

// Shows the user list's icon indexes as pictures in the nick column.
class UserIconProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace mx

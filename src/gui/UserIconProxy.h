#pragma once

#include <QIdentityProxyModel>
#include <QList>
#include <QPixmap>

namespace mx {

// Shows the user list's icon indexes as pictures in the nick column.
class UserIconProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
    // The skin's icon strip; an index the strip lacks is drawn in code.
    void setIcons(const QList<QPixmap>& icons);

private:
    QList<QPixmap> m_icons;
};

} // namespace mx

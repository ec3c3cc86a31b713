#pragma once

#include <QIdentityProxyModel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace mx {

// Shows the user list's icon indexes as pictures in the nick column, and users reached through
// the relay server in italics with a hint saying so.
class UserIconProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
    // The skin's icon strip; an index the strip lacks is drawn in code.
    void setIcons(const QList<QPixmap>& icons);
    // The hint for users reached through the relay; their nicks take the view's font in italics.
    void setRemoteLook(const QString& hint, QWidget* view) {
        m_remoteHint = hint;
        m_view = view;
    }

private:
    QList<QPixmap> m_icons;
    QString m_remoteHint;
    QPointer<QWidget> m_view;
};

} // namespace mx

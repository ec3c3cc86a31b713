/*
 * Opens a warning box when the server connection reports a changed certificate. Its Trust button
 * tells the connection to trust the server, while Cancel only closes the box.
 */
#include "ServerTrustPrompt.h"

#include "common/ProductName.h"
#include "server/ServerConnection.h"
#include "shell/MXSession.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace mx {

void watchServerTrust(MXSession& session, QWidget* parent) {
    // Shared by every call of the slot. The QPointer becomes null when the box deletes itself, so
    // only one box is open at a time, and a later change opens a new one.
    auto open = std::make_shared<QPointer<QMessageBox>>();
    QObject::connect(
        &session.server(), &ServerConnection::stateChanged, parent,
        [&session, parent, open](ServerConnection::State state, const QString& text) {
            // Other states are ignored, as is a certificate change while a box is still open.
            if (state != ServerConnection::State::CertificateChanged || *open)
                return;
            auto* box = new QMessageBox(QMessageBox::Warning, ProductName(), text,
                                        QMessageBox::NoButton, parent);
            box->setObjectName(QStringLiteral("ServerTrustPrompt"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            QPushButton* trust =
                box->addButton(session.language().LngToStr0(946, 0), QMessageBox::AcceptRole);
            trust->setObjectName(QStringLiteral("btnTrustServer"));
            box->addButton(session.language().LngToStr0(25, 0), QMessageBox::RejectRole);
            // The server connection is the receiver, so trusting reaches it only while it exists.
            QObject::connect(trust, &QPushButton::clicked, &session.server(),
                             &ServerConnection::trustServer);
            *open = box;
            box->open();
        });
}

} // namespace mx

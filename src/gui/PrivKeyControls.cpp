/*
 * Builds and updates the lock button and the accept-key button of one private window. The
 * constructor wires the lock's menu to read the conversation from the registry each time it opens.
 * refresh pushes the conversation's seal and key state into the icon, tooltips and the accept
 * button's visibility, and place positions both buttons. All actions reach the conversation at
 * m_index through the session.
 */
#include "PrivKeyControls.h"

#include "keys/KeyExchange.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace mx {
namespace {

// A padlock drawn in the program's own dark grey; its shackle stands open for classic lines.
QPixmap lockPicture(bool closed) {
    // 14 by 14, so it fits inside the lock's fixed 16 by 16 button.
    QPixmap picture(14, 14);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Green when closed, red when open.
    const QColor colour = closed ? QColor(0, 110, 0) : QColor(160, 0, 0);
    painter.setPen(QPen(colour, 1.6));
    QPainterPath shackle;
    // The open shackle starts 3 units further right, so its right leg ends at y 5 instead of
    // reaching the body at 7. For example, the closed shackle spans 4 to 10 while the open one
    // spans 7 to 13.
    const qreal left = closed ? 4 : 7;
    shackle.moveTo(left, 7);
    shackle.lineTo(left, 4.5);
    shackle.arcTo(left, 1, 6, 6, 180, -180);
    shackle.lineTo(left + 6, closed ? 7 : 5);
    painter.drawPath(shackle);
    painter.fillRect(QRectF(2, 7, 10, 6.5), colour);
    return picture;
}

} // namespace

PrivKeyControls::PrivKeyControls(MXSession& session, int index, QWidget* window)
    : QObject(window), m_session(session), m_index(index) {
    const LanguageTable& lng = session.language();
    m_lock = new QToolButton(window);
    m_lock->setObjectName(QStringLiteral("btnPrivLock"));
    m_lock->setAutoRaise(true);
    m_lock->setFixedSize(16, 16);
    // InstantPopup: a click opens the menu straight away rather than firing the button.
    m_lock->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_lock);
    // A disabled first entry used as a text line; its text is set each time the menu opens.
    QAction* fingerprint = menu->addAction(QString());
    fingerprint->setEnabled(false);
    QAction* verify = menu->addAction(lng.LngToStr0(792, 0));
    QAction* accept = menu->addAction(lng.LngToStr0(785, 0));
    m_lock->setMenu(menu);
    // Read from the registry at each opening, so the menu shows the current key state even between
    // refresh calls.
    connect(menu, &QMenu::aboutToShow, this, [this, fingerprint, verify, accept] {
        const PrivateConversation& c = m_session.privateMessages().registry().at(m_index);
        const LanguageTable& l = m_session.language();
        fingerprint->setText(
            c.fingerprint.isEmpty()
                ? l.LngToStr1(772, 0, c.PeerNick)
                : l.LngToStr2(793, 0, c.fingerprint, l.LngToStr0(c.keyVerified ? 786 : 787, 0)));
        // Verify is offered only for a known key that is unverified and unchanged; Accept is
        // offered only while the key has changed.
        verify->setEnabled(!c.fingerprint.isEmpty() && !c.keyVerified && !c.keyChanged);
        accept->setEnabled(c.keyChanged);
    });
    connect(verify, &QAction::triggered, this, [this] {
        m_session.keys().verify(m_session.privateMessages().registry().at(m_index).PeerNick);
    });
    // The menu entry and the red button run the same trust action.
    const auto trust = [this] { m_session.privateMessages().trustPartnerKey(m_index); };
    connect(accept, &QAction::triggered, this, trust);

    m_accept = new QPushButton(lng.LngToStr0(785, 0), window);
    m_accept->setObjectName(QStringLiteral("btnAcceptKey"));
    m_accept->setStyleSheet(
        QStringLiteral("QPushButton { background: #c00000; color: white; font-weight: bold; }"));
    m_accept->hide();
    connect(m_accept, &QPushButton::clicked, this, trust);
}

void PrivKeyControls::refresh(const PrivateConversation& c) {
    const LanguageTable& lng = m_session.language();
    m_lock->setIcon(lockPicture(c.sealed));
    m_lock->setProperty("sealed", c.sealed);
    QString hint = lng.LngToStr0(c.sealed ? 783 : 784, 0);
    if (!c.fingerprint.isEmpty())
        hint += u'\n' +
                lng.LngToStr2(793, 0, c.fingerprint, lng.LngToStr0(c.keyVerified ? 786 : 787, 0));
    if (c.keyChanged)
        hint += u'\n' + lng.LngToStr2(773, 0, c.PeerNick, QString());
    m_lock->setToolTip(hint);
    m_accept->setToolTip(lng.LngToStr2(773, 0, c.PeerNick, QString()));
    m_accept->setVisible(c.keyChanged);
    // Raised so both buttons stay above the window's other children.
    m_accept->raise();
    m_lock->raise();
}

void PrivKeyControls::place(const QRect& lockAt, const QRect& pane) {
    m_lock->move(lockAt.topLeft());
    // Sized to its text first, so the position uses its real width and its top-right corner sits 4
    // pixels inside the pane's.
    m_accept->adjustSize();
    m_accept->move(pane.right() - m_accept->width() - 4, pane.top() + 4);
}

} // namespace mx

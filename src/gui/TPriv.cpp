#include "TPriv.h"

#include "ChatPane.h"
#include "UserIcons.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace mx {
namespace {

// The 10x10 indicator: green for a confirmed direct path, grey otherwise.
QPixmap p2pBitmap(bool direct) {
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(direct ? QColor(40, 170, 60) : QColor(150, 150, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 8, 8);
    return pixmap;
}

} // namespace

TPriv::TPriv(MXSession& session, int index, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_index(index) {
    resize(420, 300);
    m_icon = new QLabel;
    m_caption = new QLabel;
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_p2pStatus = new QLabel;
    m_p2pStatus->setFixedSize(10, 10);
    m_pane = new ChatPane;
    m_input = new QLineEdit;
    m_input->setMaxLength(1400);
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_session.privateMessages().Memo1Change(m_index, text);
    });

    auto* title = new QHBoxLayout;
    title->addWidget(m_icon);
    title->addWidget(m_caption, 1);
    title->addWidget(m_p2pStatus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(title);
    layout->addWidget(m_pane, 1);
    layout->addWidget(m_input);
    refresh();
}

void TPriv::appendLine(const ChatLine& line) {
    m_pane->appendLine(line);
}

void TPriv::refresh() {
    const PrivateConversation& c = m_session.privateMessages().registry().at(m_index);
    setWindowTitle(c.caption);
    m_caption->setText(c.caption);
    m_icon->setPixmap(UserIcon(c.icon, 16));
    m_p2pStatus->setPixmap(p2pBitmap(c.directPathShown));
    m_p2pStatus->setToolTip(c.directPathShown ? tr("Direct path") : tr("No direct path"));
}

bool TPriv::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_input || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    PrivateMessages& messages = m_session.privateMessages();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QString text = m_input->text();
        messages.SendPrivLine(m_index, text);
        if (!text.isEmpty()) {
            m_input->clear();
            messages.Memo1Change(m_index, QString());
        }
        return true;
    }
    if (ctrl && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
        const int digit = key->key() - Qt::Key_0;
        messages.Shortcut(m_index, digit == 0 ? 9 : digit - 1);
        return true;
    }
    return false;
}

void TPriv::closeEvent(QCloseEvent* event) {
    // Only hidden: the history stays for the next opening.
    m_session.privateMessages().registry().hide(m_index);
    event->ignore();
    hide();
}

} // namespace mx

#include "TPriv.h"

#include "ChatPane.h"
#include "SkinPictures.h"
#include "SkinWidgets.h"
#include "UserIcons.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace mx {

TPriv::TPriv(MXSession& session, int index, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_session(session), m_index(index) {
    m_background = new SkinImage(this);
    m_titleBar = new SkinImage(this);
    m_icon = new QLabel(m_titleBar);
    m_icon->setFixedSize(16, 16);
    m_caption = new QLabel(m_titleBar);
    m_caption->setTextFormat(Qt::PlainText);
    auto* drag = new TitleDrag(this);
    drag->watch(m_titleBar);
    drag->watch(m_caption);
    m_close = new SkinButton(this);
    connect(m_close, &SkinButton::clicked, this, &QWidget::close);
    m_freeze = new SkinButton(this);
    m_freeze->setToolTip(session.language().LngToStr0(15, 0));
    m_clear = new SkinButton(this);
    m_clear->setToolTip(session.language().LngToStr0(23, 0));
    m_p2pStatus = new SkinImage(this);
    m_pane = new ChatPane(this);
    connect(m_clear, &SkinButton::clicked, m_pane, &ChatPane::clear);
    // Pressed while frozen: the pressed picture is the frozen one.
    connect(m_freeze, &SkinButton::clicked, this, [this] {
        m_pane->setAutoScroll(!m_pane->autoScroll());
        m_freeze->showState(!m_pane->autoScroll());
    });
    m_input = new QLineEdit(this);
    m_input->setMaxLength(1400);
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_session.privateMessages().Memo1Change(m_index, text);
    });
    static const SkinPictures plain;
    applySkin(plain, 100);
}

void TPriv::applySkin(const SkinPictures& skin, int size) {
    m_skin = &skin;
    RefreshPriv();
    SizePriv(size);
}

void TPriv::RefreshPriv() {
    const TSkinLayout& s = m_skin->layout();
    auto colour = [](QWidget* w, const QColor& base) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, base);
        w->setPalette(p);
    };
    colour(m_pane, s.PrivRichEdit.Color);
    colour(m_input, s.PrivInputMemo.Color);
    m_caption->setVisible(s.PrivTitleBar.TextVisible);
    m_background->setPicture(m_skin->Priv);
    m_close->setPictures(m_skin->PrivCloseButton.Up, m_skin->PrivCloseButton.Down);
    m_close->showUp();
    m_freeze->setPictures(m_skin->PrivButtons[btnPrivFreezeScrolling].Up,
                          m_skin->PrivButtons[btnPrivFreezeScrolling].Down);
    m_freeze->setVisible(s.PrivButtons[btnPrivFreezeScrolling].Visible);
    m_freeze->showState(!m_pane->autoScroll());
    m_clear->setPictures(m_skin->PrivButtons[btnPrivClear].Up,
                         m_skin->PrivButtons[btnPrivClear].Down);
    m_clear->setVisible(s.PrivButtons[btnPrivClear].Visible);
    m_clear->showUp();
    m_p2pStatus->setVisible(s.PrivButtons[btnPrivP2pStatus].Visible);
    showActivation(isActiveWindow());
    refresh();
}

void TPriv::SizePriv(int size) {
    m_size = size;
    const PrivGeometry g = mx::SizePriv(m_skin->layout(), size);
    setFixedSize(g.form);
    m_background->setGeometry(g.background);
    m_titleBar->setGeometry(g.titleBar);
    m_icon->move(g.icon);
    QFont font = m_caption->font();
    font.setBold(true);
    font.setPointSize(std::max(1, g.captionFontSize));
    m_caption->setFont(font);
    m_caption->setGeometry(g.caption.x(), g.caption.y(), g.captionMaxWidth,
                           QFontMetrics(font).height());
    fitCaption();
    m_close->setGeometry(g.closeButton);
    SkinImage* elements[PrivSkinButtonCount] = {m_freeze, m_clear, m_p2pStatus};
    for (int i = 0; i < PrivSkinButtonCount; ++i) {
        if (g.buttons[i])
            elements[i]->setGeometry(*g.buttons[i]);
    }
    m_pane->setGeometry(g.richEdit);
    m_input->setGeometry(g.inputMemo);
    m_titleBar->lower();
    m_background->lower();
    const TSkinLayout& s = m_skin->layout();
    applyColourKey(this, s.FormTransparent, s.FormTransparentColor,
                   {{m_skin->PrivTitleBarEnabled, g.titleBar}, {m_skin->Priv, g.background}});
}

void TPriv::fitCaption() {
    const PrivateConversation& c = m_session.privateMessages().registry().at(m_index);
    m_caption->setText(
        QFontMetrics(m_caption->font()).elidedText(c.caption, Qt::ElideRight, m_caption->width()));
}

void TPriv::showActivation(bool active) {
    const TSkinTitleBar& t = m_skin->layout().PrivTitleBar;
    m_titleBar->setPicture(active ? m_skin->PrivTitleBarEnabled : m_skin->PrivTitleBarDisabled);
    QPalette p = m_caption->palette();
    p.setColor(QPalette::WindowText, active ? t.TextEnabledColor : t.TextDisabledColor);
    m_caption->setPalette(p);
}

void TPriv::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        showActivation(isActiveWindow());
    QWidget::changeEvent(event);
}

void TPriv::appendLine(const ChatLine& line) {
    m_pane->appendLine(line);
}

void TPriv::refresh() {
    const PrivateConversation& c = m_session.privateMessages().registry().at(m_index);
    setWindowTitle(c.caption);
    fitCaption();
    const bool skinIcon = m_skin && c.icon >= 0 && c.icon < m_skin->Icons.size();
    m_icon->setPixmap(skinIcon ? QPixmap::fromImage(m_skin->Icons.at(c.icon))
                               : UserIcon(c.icon, 16));
    if (m_skin) {
        const SkinButtonPictures& p2p = m_skin->PrivButtons[btnPrivP2pStatus];
        m_p2pStatus->setPicture(c.directPathShown ? p2p.Up : p2p.Down);
    }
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

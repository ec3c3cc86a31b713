/*
 * Builds a frameless window for one private conversation and routes its keys. The constructor
 * creates the widgets, wires their signals and ends with applySkin on an empty SkinPictures.
 * applySkin runs RefreshPriv for colours, pictures and visibility, then SizePriv for geometry.
 * Nothing is cached: the caption, icon and direct-path state are re-read from the session's
 * private-message registry at m_index each time, and edits, sends and shortcuts go back through
 * PrivateMessages under the same index. Closing marks the conversation hidden in the registry and
 * hides the window, so the pane's lines survive.
 */
#include "TPriv.h"

#include "CaptionFit.h"
#include "ChatPane.h"
#include "LinkOpener.h"
#include "OneLineInput.h"
#include "PrivKeyControls.h"
#include "SkinPictures.h"
#include "SkinWidgets.h"
#include "UserIcons.h"
#include "chat/InputLine.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace mx {

// m_skin stays null until applySkin at the end of the constructor. fitCaption dereferences it
// without a check, so that call must stay last.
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
    // Filtering on the pane and the input line lets eventFilter see their key presses before the
    // widgets handle them.
    m_pane->installEventFilter(this);
    const LanguageTable& lng = session.language();
    m_pane->setMenuTexts({lng.LngToStr0(140, 0), lng.LngToStr0(141, 0), lng.LngToStr0(154, 0)});
    // A find started from the pane's own menu is always a new search, never "again".
    connect(m_pane, &ChatPane::findRequested, this, [this] { Q_EMIT findRequested(false); });
    m_pane->setHistoryLimit(session.settings().PaneHistoryLines());
    connect(m_clear, &SkinButton::clicked, m_pane, &ChatPane::clear);
    // Pressed while frozen: the pressed picture is the frozen one.
    connect(m_freeze, &SkinButton::clicked, this,
            [this] { m_pane->setAutoScroll(!m_pane->autoScroll()); });
    connect(m_pane, &ChatPane::autoScrollChanged, this,
            [this](bool on) { m_freeze->showState(!on); });
    m_input = new QLineEdit(this);
    m_input->setMaxLength(1400);
    m_input->installEventFilter(this);
    // textEdited fires only for user edits, not for setText or clear. That is why Enter, Escape
    // and Ctrl+Backspace call Memo1Change themselves.
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString& edited) {
        m_session.privateMessages().Memo1Change(m_index, keepOneLine(*m_input, edited));
    });
    // Focus returns to the input line before the link opens, so typing can go on in this window.
    connect(m_pane, &ChatPane::linkClicked, this, [this](const QString& link) {
        m_input->setFocus();
        OpenURL(link, m_session.frontEnd(), m_session.language());
    });
    m_keys = new PrivKeyControls(session, index, this);
    // A function-local static lives for the whole program, so the stored pointer stays valid.
    // Every window shares this empty skin until a real one is applied.
    static const SkinPictures plain;
    applySkin(plain, 100);
}

void TPriv::applySkin(const SkinPictures& skin, int size) {
    // Only the pointer is kept, so the caller's SkinPictures must outlive this window or be
    // replaced by a later applySkin.
    m_skin = &skin;
    RefreshPriv();
    SizePriv(size);
}

// Sets only colours, pictures and visibility from the skin; positions are left to SizePriv.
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
    // Frozen (autoScroll off) keeps the pressed picture after a re-skin, matching the click
    // handler's toggle.
    m_freeze->showState(!m_pane->autoScroll());
    m_clear->setPictures(m_skin->PrivButtons[btnPrivClear].Up,
                         m_skin->PrivButtons[btnPrivClear].Down);
    m_clear->setVisible(s.PrivButtons[btnPrivClear].Visible);
    m_clear->showUp();
    m_p2pStatus->setVisible(s.PrivButtons[btnPrivP2pStatus].Visible);
    // Repaints the title bar from the new skin's enabled or disabled picture.
    showActivation(isActiveWindow());
    refresh();
}

// Geometry comes from mx::SizePriv as a function of the layout and size percent; m_size records
// the last percent used.
void TPriv::SizePriv(int size) {
    m_size = size;
    const PrivGeometry g = mx::SizePriv(m_skin->layout(), size);
    setFixedSize(g.form);
    m_background->setGeometry(g.background);
    m_titleBar->setGeometry(g.titleBar);
    m_icon->move(g.icon);
    QFont font = m_caption->font();
    font.setBold(true);
    // A point size must be positive. A computed size of 0 at small percentages is raised to 1.
    font.setPointSize(std::max(1, g.captionFontSize));
    m_caption->setFont(font);
    // The label gets the full allowed width, so fitCaption measures the text against that width.
    m_caption->setGeometry(g.caption.x(), g.caption.y(), g.captionMaxWidth,
                           QFontMetrics(font).height());
    fitCaption();
    m_close->setGeometry(g.closeButton);
    SkinImage* elements[PrivSkinButtonCount] = {m_freeze, m_clear, m_p2pStatus};
    // The skin may give no rectangle for a button. Such an element keeps its previous geometry.
    // g.buttons is indexed like this array, so the array order must follow the PrivSkinButton
    // indices.
    for (int i = 0; i < PrivSkinButtonCount; ++i) {
        if (g.buttons[i])
            elements[i]->setGeometry(*g.buttons[i]);
    }
    m_pane->setGeometry(g.richEdit);
    m_input->setGeometry(g.inputMemo);
    // The lock sits in the title bar just left of the close button.
    m_keys->place(QRect(g.closeButton.left() - 18, g.closeButton.top(), 16, 16), g.richEdit);
    // Lowering the background last puts it at the very bottom, with the title bar just above it
    // and every other child on top.
    m_titleBar->lower();
    m_background->lower();
    const TSkinLayout& s = m_skin->layout();
    // The colour key is always built from the enabled title bar picture, whatever the window's
    // current activation.
    applyColourKey(
        this, s.FormTransparent, s.FormTransparentColor,
        {{titleBarPicture(m_skin->PrivTitleBarEnabled), g.titleBar}, {m_skin->Priv, g.background}});
    // Runs after the geometry change, because titleBarPicture stretches to the title bar's new
    // size.
    showActivation(isActiveWindow());
}

// The caption is fitted using the label's pixel width, the skin's TextMaxWidth and the font's
// horizontal advance.
void TPriv::fitCaption() {
    const PrivateConversation& c = m_session.privateMessages().registry().at(m_index);
    const QFontMetrics metrics(m_caption->font());
    const FittedCaption fitted =
        mx::fitCaption(c.caption, m_caption->width(), m_skin->layout().PrivTitleBar.TextMaxWidth,
                       [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
    m_caption->setText(fitted.text);
    // The full caption as the hint only when it had to be cut.
    const QString hint = fitted.shortened ? c.caption : QString();
    m_caption->setToolTip(hint);
    m_titleBar->setToolTip(hint);
}

QImage TPriv::titleBarPicture(const QImage& picture) const {
    // Stretched to the title bar's current size; the skin's TextLeft value is passed as the part
    // to keep.
    return stretchKeepingLeft(picture, m_titleBar->size(), m_skin->layout().PrivTitleBar.TextLeft);
}

void TPriv::showActivation(bool active) {
    const TSkinTitleBar& t = m_skin->layout().PrivTitleBar;
    m_titleBar->setPicture(
        titleBarPicture(active ? m_skin->PrivTitleBarEnabled : m_skin->PrivTitleBarDisabled));
    QPalette p = m_caption->palette();
    p.setColor(QPalette::WindowText, active ? t.TextEnabledColor : t.TextDisabledColor);
    m_caption->setPalette(p);
}

// Each activation change swaps the title bar picture and the caption colour.
void TPriv::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        showActivation(isActiveWindow());
        // The first activation puts the caret into the input line, so typing starts at once.
        if (isActiveWindow() && !m_activated) {
            m_activated = true;
            m_input->setFocus();
        }
    }
    QWidget::changeEvent(event);
}

void TPriv::appendLine(const ChatLine& line) {
    m_pane->appendLine(line);
}

void TPriv::refresh() {
    const PrivateConversation& c = m_session.privateMessages().registry().at(m_index);
    setWindowTitle(c.caption);
    fitCaption();
    // The skin's icon is used only when c.icon indexes its list. For example, -1 or a value equal
    // to the icon count falls back to UserIcon at 16 pixels.
    const bool skinIcon = m_skin && c.icon >= 0 && c.icon < m_skin->Icons.size();
    m_icon->setPixmap(skinIcon ? QPixmap::fromImage(m_skin->Icons.at(c.icon))
                               : UserIcon(c.icon, 16));
    if (m_skin) {
        const SkinButtonPictures& p2p = m_skin->PrivButtons[btnPrivP2pStatus];
        // The up picture shows an active direct path and the down picture shows none.
        m_p2pStatus->setPicture(c.directPathShown ? p2p.Up : p2p.Down);
    }
    m_p2pStatus->setToolTip(c.directPathShown ? m_session.language().LngToStr0(450, 0)
                                              : m_session.language().LngToStr0(451, 0));
    m_keys->refresh(c);
}

// Window keys are checked first, so Ctrl+Tab, Ctrl+F and F3 work the same from the pane and the
// input line. Returning true consumes the key.
bool TPriv::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (windowKey(key))
            return true;
        if (watched == m_input)
            return inputKey(key);
        if (watched == m_pane)
            return paneKey(key);
    }
    return QWidget::eventFilter(watched, event);
}

bool TPriv::windowKey(const QKeyEvent* key) {
    // An exact modifier match, so Ctrl+Shift+Tab or Ctrl+Shift+F are not taken. F3 is matched with
    // any modifiers.
    const bool ctrlOnly = key->modifiers() == Qt::ControlModifier;
    if (ctrlOnly && key->key() == Qt::Key_Tab) {
        Q_EMIT nextWindowRequested();
        return true;
    }
    if (ctrlOnly && key->key() == Qt::Key_F) {
        Q_EMIT findRequested(false);
        return true;
    }
    if (key->key() == Qt::Key_F3) {
        Q_EMIT findRequested(true);
        return true;
    }
    return false;
}

bool TPriv::inputKey(const QKeyEvent* key) {
    PrivateMessages& messages = m_session.privateMessages();
    PrivateConversation& conversation = messages.registry().at(m_index);
    // Unlike windowKey, this test also accepts Ctrl combined with other modifiers.
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString text = m_input->text();
        // Even empty text is handed to SendPrivLine; only non-empty text clears the line.
        messages.SendPrivLine(m_index, text);
        if (!text.isEmpty()) {
            m_input->clear();
            messages.Memo1Change(m_index, QString());
        }
        return true;
    }
    case Qt::Key_Up:
        // Up always recalls the last sent line. Down clears the line only after such a recall, so
        // it never erases text typed by hand.
        m_input->setText(conversation.LastSent);
        m_input->end(false);
        conversation.RecallActive = true;
        return true;
    case Qt::Key_Down:
        if (conversation.RecallActive) {
            m_input->clear();
            conversation.RecallActive = false;
        }
        return true;
    // Esc clears a non-empty line first; a second Esc on the empty line hides the window.
    case Qt::Key_Escape:
        if (m_input->text().isEmpty()) {
            close();
        } else {
            m_input->clear();
            messages.Memo1Change(m_index, QString());
        }
        return true;
    case Qt::Key_Backspace: {
        // Plain Backspace is not consumed and goes on to QLineEdit.
        if (!ctrl)
            return false;
        const auto [text, cursor] =
            InputLine::DeleteWordBefore(m_input->text(), m_input->cursorPosition());
        m_input->setText(text);
        m_input->setCursorPosition(cursor);
        messages.Memo1Change(m_index, text);
        return true;
    }
    default:
        if (ctrl && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
            const int digit = key->key() - Qt::Key_0;
            // Digits map to shortcut slots with 0 last: Ctrl+1 gives 0, Ctrl+9 gives 8 and Ctrl+0
            // gives 9.
            messages.Shortcut(m_index, digit == 0 ? 9 : digit - 1);
            return true;
        }
        return false;
    }
}

bool TPriv::paneKey(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Escape)
        return false;
    // Esc in the pane goes back to the input line: clearing it, or hiding when it is empty.
    m_input->setFocus();
    if (m_input->text().isEmpty()) {
        close();
    } else {
        m_input->clear();
        m_session.privateMessages().Memo1Change(m_index, QString());
    }
    return true;
}

void TPriv::closeEvent(QCloseEvent* event) {
    // Only hidden: the history stays for the next opening.
    m_session.privateMessages().registry().hide(m_index);
    // Ignoring the event keeps the window alive; hide() only takes it off screen.
    event->ignore();
    hide();
}

} // namespace mx

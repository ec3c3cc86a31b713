/*
 * Builds the frameless main chat window: a chat pane, a user table and a one-line input placed on
 * one canvas at the loaded skin's coordinates, with the skin's background, title bar and picture
 * buttons behind them. Session objects drive it through signals: input state, away, server state
 * and topic changes update the controls, while key presses, clicks and button presses go back to
 * the session's input line, away logic and settings. ChangeSkin and loadStartSkin run LoadSkin
 * before SizePublic, so pictures and geometry come from the same skin, and RefreshPublic sets
 * every button from the state it stands for. Several dialogs are created at first use and kept.
 */
#include "TMXMainForm.h"

#include "ChatPane.h"
#include "DiagnosticWindows.h"
#include "FindDialog.h"
#include "GuiFrontEnd.h"
#include "HistoryGui.h"
#include "LinkOpener.h"
#include "MainShortcuts.h"
#include "OneLineInput.h"
#include "PrivateWindows.h"
#include "ScreenFit.h"
#include "ServerTrustPrompt.h"
#include "SkinWidgets.h"
#include "StatusDialogs.h"
#include "TAbout.h"
#include "TPriv.h"
#include "TSkin.h"
#include "TfrmOptions.h"
#include "TransferGui.h"
#include "UserIconProxy.h"
#include "chat/InputLine.h"
#include "common/ProductName.h"
#include "private/PrivateMessages.h"
#include "room/Presence.h"
#include "room/UserListModel.h"
#include "server/ServerConnection.h"
#include "shell/MXSession.h"
#include "status/Away.h"
#include "status/IgnoreList.h"
#include "status/StatusServices.h"
#include "status/Topic.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

namespace mx {
namespace {

// Hint language texts of the main buttons, in button order.
constexpr int kButtonHints[MainSkinButtonCount] = {11, 12, 13, 14, 15, 16, 70,
                                                   18, 19, 20, 21, 22, 23};

} // namespace

// The chat, table and input are built parentless and wired first, then moved onto the canvas after
// the skin controls, so as later children they sit above the skin pictures.
TMXMainForm::TMXMainForm(MXSession& session, GuiFrontEnd& frontEnd, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_frontEnd(frontEnd) {
    setWindowTitle(ProductName());
    setWindowFlag(Qt::FramelessWindowHint);

    m_chat = new ChatPane;
    m_chat->setHistoryLimit(session.settings().PaneHistoryLines());
    m_users = new QTableView;
    // The table reads everything through this proxy over the session's user model; the skin icons
    // are given to the proxy in LoadSkin.
    m_userIcons = new UserIconProxy(this);
    m_userIcons->setSourceModel(&session.users());
    m_users->setModel(m_userIcons);
    m_userIcons->setRemoteLook(session.language().LngToStr0(948, 0), m_users);
    m_users->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_users->setSelectionMode(QAbstractItemView::SingleSelection);
    m_users->setShowGrid(false);
    m_users->verticalHeader()->hide();
    m_users->horizontalHeader()->setStretchLastSection(false);
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Starts with only column 0; the resize step is skipped here because m_background does not
    // exist yet.
    showAllColumns(false);
    connect(m_users, &QTableView::doubleClicked, this, &TMXMainForm::openPrivate);
    m_transfers = new TransferGui(
        session, *m_users, [this](int row) { return nickAt(row); }, this);
    m_users->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_users, &QWidget::customContextMenuRequested, this, &TMXMainForm::showUserMenu);
    // A click on an away user asks him why.
    connect(m_users, &QTableView::clicked, this, [this](const QModelIndex& index) {
        m_session.away().requestReason(
            m_users->model()->index(index.row(), UserListModel::NickColumn).data().toString());
    });

    m_input = new QLineEdit;
    m_input->installEventFilter(this);
    InputLine& input = session.inputLine();
    // Keyboard edits go to the core after keepOneLine reduces them to one line. The core's
    // textChanged echoes back, and the comparison below avoids a setText that would move the
    // cursor to the end.
    connect(m_input, &QLineEdit::textEdited, &input, [this, &input](const QString& edited) {
        input.Memo2Change(keepOneLine(*m_input, edited));
    });
    connect(&input, &InputLine::textChanged, this, [this](const QString& text) {
        if (m_input->text() != text)
            m_input->setText(text);
    });
    connect(&input, &InputLine::enabledChanged, m_input, &QWidget::setEnabled);
    connect(&input, &InputLine::advancedListViewRequested, this, &TMXMainForm::showAllColumns);
    // The signal only reports later changes, so the current state is copied once here.
    m_input->setEnabled(input.enabled());

    m_statusDialogs = new StatusDialogs(session, *this);
    m_history = new HistoryGui(session, this);
    connect(&frontEnd, &GuiFrontEnd::historyRequested, this, [this] { m_history->open(); });
    connect(&session.away(), &Away::awayChanged, this, [this] { RefreshPublic(); });
    connect(&session.server(), &ServerConnection::stateChanged, this, [this] { RefreshPublic(); });
    watchServerTrust(session, this);
    connect(&frontEnd, &GuiFrontEnd::awayToggleRequested, this, &TMXMainForm::toggleAway);
    // The tray's away item is disabled while the reason dialog is open.
    connect(m_statusDialogs, &StatusDialogs::awayDialogOpen, &frontEnd,
            [&frontEnd](bool open) { frontEnd.setAwayItemEnabled(!open); });
    connect(&frontEnd, &GuiFrontEnd::optionsRequested, this, &TMXMainForm::imgOptionsClick);
    connect(&frontEnd, &GuiFrontEnd::usersRequested, m_statusDialogs,
            &StatusDialogs::imgUsersClick);
    connect(&session.status().topic(), &Topic::topicChanged, this, &TMXMainForm::showTopic);
    // Auto-away watches the mouse where the platform tells where it is (Wayland does not).
    if (QGuiApplication::platformName() != u"wayland")
        session.away().setCursorSource([] { return std::optional<QPoint>(QCursor::pos()); });

    // Everything sits at the skin's coordinates on one canvas.
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    setCentralWidget(canvas);
    createSkinControls(canvas);
    m_chat->setParent(canvas);
    m_users->setParent(canvas);
    m_input->setParent(canvas);
    // The plain look until a skin loads: the built-in layout without pictures.
    SizePublic(100);
    RefreshPublic();
    m_input->setFocus();
    m_privates = new PrivateWindows(session, *this);
    // Owned by the window through its parent; no pointer is kept.
    new DiagnosticWindows(session, this);
    auto* keys = new MainShortcuts(*this);
    // The same shortcuts work whichever of these controls has focus.
    for (QObject* control : {static_cast<QObject*>(m_input), static_cast<QObject*>(m_chat),
                             static_cast<QObject*>(m_users), static_cast<QObject*>(this)})
        keys->watch(control);
    connect(m_chat, &ChatPane::findRequested, this, [this] { openFind(false); });
    connect(m_chat, &ChatPane::autoScrollChanged, this, [this] { RefreshPublic(); });
    connect(m_chat, &ChatPane::linkClicked, this, [this](const QString& link) {
        if (m_input->isEnabled())
            m_input->setFocus();
        OpenURL(link, m_session.frontEnd(), m_session.language());
    });
    // The language file is read during start-up, after the window exists.
    applyLanguage();
    // Applied again when the session reports it was created, after the language file has been
    // read.
    connect(&session, &MXSession::created, this, &TMXMainForm::applyLanguage);
}

void TMXMainForm::applyLanguage() {
    const LanguageTable& lng = m_session.language();
    // kButtonHints is in button order, so index i gives the tooltip text of button i.
    for (int i = 0; i < MainSkinButtonCount; ++i)
        m_buttons[i]->setToolTip(lng.LngToStr0(kButtonHints[i], 0));
    m_chat->setMenuTexts({lng.LngToStr0(140, 0), lng.LngToStr0(141, 0), lng.LngToStr0(154, 0)});
}

bool TMXMainForm::addChatLine(const ChatLine& line) {
    // Lines for any pane but the public one go to the private windows, whose result is passed on;
    // the public pane always accepts.
    if (line.pane != ChatLine::publicPane())
        return m_privates->addLine(line);
    m_chat->appendLine(line);
    return true;
}

TPriv* TMXMainForm::privateWindow(const QString& key) const {
    return m_privates->window(key);
}

TPriv* TMXMainForm::privateWindowAt(int index) {
    return m_privates->windowAt(index);
}

QString TMXMainForm::nickAt(int row) const {
    return m_users->model()->index(row, UserListModel::NickColumn).data().toString();
}

void TMXMainForm::openPrivate(const QModelIndex& index) {
    m_session.privateMessages().ListView1DblClick(nickAt(index.row()));
}

void TMXMainForm::showAllColumns(bool all) {
    // Column 0 is never hidden here; the rest show only in the full view.
    for (int column = 1; column < UserListModel::ColumnCount; ++column)
        m_users->setColumnHidden(column, !all);
    m_users->horizontalHeader()->setVisible(all);
    if (!all) {
        // Back to the skin's place and width at the current scale (once the window is built).
        if (m_background)
            SizePublic(m_session.settings().PublicSize());
        return;
    }
    // The diagnostic view: the whole width of the window, every column readable.
    m_users->setGeometry(5, m_users->y(), width() - 10, m_users->height());
    static constexpr int kColumnWidths[] = {70, 100, 60, 50, 70};
    for (int column = 1; column < UserListModel::ColumnCount; ++column)
        m_users->setColumnWidth(column, kColumnWidths[(column - 1) % 5]);
    m_users->raise();
}

bool TMXMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the input line are handled; returning true swallows the key.
    if (watched == m_input && event->type() == QEvent::KeyPress)
        return handleInputKey(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

bool TMXMainForm::handleInputKey(QKeyEvent* key) {
    InputLine& input = m_session.inputLine();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        input.Enter();
        return true;
    case Qt::Key_Up:
        input.Up();
        return true;
    case Qt::Key_Down:
        input.Down();
        return true;
    case Qt::Key_Backspace:
        if (!ctrl)
            return false;
        {
            const auto [text, cursor] =
                InputLine::DeleteWordBefore(m_input->text(), m_input->cursorPosition());
            m_input->setText(text);
            m_input->setCursorPosition(cursor);
            input.Memo2Change(text);
        }
        return true;
    default:
        // Ctrl+1 to Ctrl+9 pick shortcuts 0 to 8 and Ctrl+0 picks 9, following the keyboard row:
        // Ctrl+3 gives 2.
        if (ctrl && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
            const int digit = key->key() - Qt::Key_0;
            input.Shortcut(digit == 0 ? 9 : digit - 1);
            return true;
        }
        return false;
    }
}

void TMXMainForm::changeEvent(QEvent* event) {
    // The title bar picture and topic colour follow focus, and gaining it clears the tray mark.
    if (event->type() == QEvent::ActivationChange) {
        showActivation(isActiveWindow());
        if (isActiveWindow())
            m_frontEnd.clearTrayMark();
    }
    QMainWindow::changeEvent(event);
}

void TMXMainForm::toggleAway() {
    m_statusDialogs->imgAwayClick();
}

void TMXMainForm::showUserMenu(const QPoint& at) {
    const QModelIndex index = m_users->indexAt(at);
    if (!index.isValid())
        return;
    const QString nick =
        m_users->model()->index(index.row(), UserListModel::NickColumn).data().toString();
    const LanguageTable& lng = m_session.language();
    Ignoring& ignoring = m_session.status().ignoring();
    QMenu menu;
    // The index is captured, and openPrivate reads the nick from its row again when the item is
    // chosen.
    menu.addAction(lng.LngToStr0(60, 0), this, [this, index] { openPrivate(index); });
    menu.addAction(lng.LngToStr0(18, 0), this, &TMXMainForm::imgOptionsClick);
    // No ignore entry for one's own nick.
    if (!m_session.isOwnNick(nick)) {
        QAction* ignore = menu.addAction(lng.LngToStr0(67, 0), this, [this, &ignoring, nick] {
            // toggle reports the new state, which chooses between two language texts for the
            // system line.
            const bool ignored = ignoring.toggle(nick);
            m_session.addSystemLine(m_session.language().LngToStr1(ignored ? 304 : 305, 0, nick));
        });
        ignore->setCheckable(true);
        ignore->setChecked(ignoring.isIgnored(nick));
    }
    m_transfers->addMenuItems(menu, nick);
    menu.addAction(lng.LngToStr1(847, 0, nick), this, [this, nick] { m_history->open(nick); });
    // exec blocks until the menu closes, so the stack menu and the references its actions capture
    // are only used during that call.
    menu.exec(m_users->viewport()->mapToGlobal(at));
}

QList<QPixmap> TMXMainForm::userIcons() const {
    QList<QPixmap> icons;
    // One pixmap per skin icon in the skin's order, so icon indexes agree between the proxy and
    // the dialogs that get this list.
    for (const QImage& icon : m_skin.Icons)
        icons << QPixmap::fromImage(icon);
    return icons;
}

void TMXMainForm::closeEvent(QCloseEvent* event) {
    // The core decides: it asks the quit question and ends the program on "yes".
    if (!m_session.closed()) {
        // Ignoring keeps the window open; requestQuit is given the window position.
        event->ignore();
        m_session.requestQuit(pos());
        return;
    }
    event->accept();
}

void TMXMainForm::createSkinControls(QWidget* canvas) {
    // The topic label is a child of the title bar, so it moves with it.
    m_background = new SkinImage(canvas);
    m_titleBar = new SkinImage(canvas);
    m_topic = new QLabel(m_titleBar);
    m_topic->setTextFormat(Qt::PlainText);
    // Both the title bar and the topic label start a drag, since the label would otherwise take
    // the mouse presses over it.
    auto* drag = new TitleDrag(this);
    drag->watch(m_titleBar);
    drag->watch(m_topic);
    m_close = new SkinButton(canvas);
    connect(m_close, &SkinButton::clicked, this, [this] { m_session.requestQuit(pos()); });
    for (int i = 0; i < MainSkinButtonCount; ++i) {
        m_buttons[i] = new SkinButton(canvas);
        // i is captured by value so each button reports its own index.
        connect(m_buttons[i], &SkinButton::clicked, this,
                [this, i] { buttonClicked(MainSkinButton(i)); });
    }
}

QString TMXMainForm::skinsDir() const {
    return m_session.paths().skinsDir();
}

void TMXMainForm::loadStartSkin(QString& startupErrors) {
    // The settings are loaded by now (the window itself exists before start-up).
    const QString name = chooseStartSkin(skinsDir(), m_session.settings().SkinName());
    // Codes are appended to startupErrors: '0' when no skin is found, '1' when the chosen skin
    // loads incompletely.
    if (name.isEmpty()) {
        startupErrors += u'0';
        return;
    }
    m_skinName = name;
    if (!LoadSkin())
        startupErrors += u'1';
    // Refresh and sizing run even after an incomplete load, with whatever the skin provided.
    RefreshPublic();
    SizePublic(m_session.settings().PublicSize());
}

bool TMXMainForm::LoadSkin() {
    // m_skinLoaded is set even when the load was incomplete; the return value carries that.
    const bool complete = m_skin.LoadSkin(skinsDir() + u'/' + m_skinName);
    m_skinLoaded = true;
    const TSkinLayout& s = m_skin.layout();
    m_userIcons->setIcons(userIcons());
    m_topic->setVisible(s.TitleBar.TextVisible);
    m_background->setPicture(m_skin.Main);
    // Sets the Base role in all three colour groups; only the input line gets a different disabled
    // colour.
    auto colour = [](QWidget* w, const QColor& base, const QColor& disabled) {
        QPalette p = w->palette();
        p.setColor(QPalette::Active, QPalette::Base, base);
        p.setColor(QPalette::Inactive, QPalette::Base, base);
        p.setColor(QPalette::Disabled, QPalette::Base, disabled);
        w->setPalette(p);
    };
    colour(m_chat, s.RichEdit.Color, s.RichEdit.Color);
    colour(m_users, s.UserList.Color, s.UserList.Color);
    colour(m_input, s.InputMemo.Color, s.InputMemo.DisabledColor);
    // The away reason stays readable in the disabled line.
    QPalette inputPalette = m_input->palette();
    inputPalette.setColor(QPalette::Disabled, QPalette::Text, s.InputMemo.AwayTextColor);
    m_input->setPalette(inputPalette);
    m_close->setPictures(m_skin.CloseButton.Up, m_skin.CloseButton.Down);
    for (int i = 0; i < MainSkinButtonCount; ++i) {
        m_buttons[i]->setVisible(s.Buttons[i].Visible);
        m_buttons[i]->setPictures(m_skin.Buttons[i].Up, m_skin.Buttons[i].Down);
    }
    // The title bar picture depends on focus, so it is redrawn from the new skin.
    showActivation(isActiveWindow());
    return complete;
}

void TMXMainForm::SizePublic(int size) {
    // All places and sizes come from mx::SizePublic for the skin layout and this size value; this
    // method only applies them.
    const PublicGeometry g = mx::SizePublic(m_skin.layout(), size);
    const TSkinLayout& s = m_skin.layout();
    m_background->setGeometry(g.background);
    m_titleBar->setGeometry(g.titleBar);
    setFixedSize(g.form);
    if (s.TitleBar.TextVisible) {
        QFont font = m_topic->font();
        // Clamped to 1 point, since QFont does not take a size of zero or less.
        font.setPointSize(std::max(1, g.topicFontSize));
        m_topic->setFont(font);
        // The label is as wide as the topic may be and one line high in that font; showTopic then
        // cuts the text to this width.
        m_topic->setGeometry(g.topic.x(), g.topic.y(), g.topicMaxWidth,
                             QFontMetrics(font).height());
        showTopic();
    }
    m_close->setGeometry(g.closeButton);
    for (int i = 0; i < MainSkinButtonCount; ++i) {
        // A button without a computed place keeps its old geometry.
        if (g.buttons[i])
            m_buttons[i]->setGeometry(*g.buttons[i]);
    }
    m_chat->setGeometry(g.richEdit);
    m_input->setGeometry(g.inputMemo);
    m_users->setGeometry(g.userList);
    m_users->setColumnWidth(UserListModel::NickColumn, g.userListFirstColumn);
    // Background lowest, title bar above it, the other controls above both.
    m_titleBar->lower();
    m_background->lower();
    showActivation(isActiveWindow());
    // The mask is built from the final widget geometry, so it comes after everything is placed.
    applyColourKey();
    // A larger size must not push the window off its screen.
    if (isVisible())
        keepOnScreen(this);
}

void TMXMainForm::showTopic() {
    // Cut to the label, which is as wide as the skin's topic width at the current scale.
    const QFontMetrics metrics(m_topic->font());
    const FittedTopic fitted =
        FitTopic(m_session.Topic, m_skin.layout().TitleBar.TextMaxWidth > 0 ? m_topic->width() : 0,
                 [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
    m_topic->setText(fitted.text);
    // The full topic shows as a tooltip only when the text was cut.
    const QString hint = fitted.cut ? TopicHint(m_session.Topic) : QString();
    m_topic->setToolTip(hint);
    m_titleBar->setToolTip(hint);
}

void TMXMainForm::applyColourKey() {
    const TSkinLayout& s = m_skin.layout();
    mx::applyColourKey(this, s.FormTransparent, s.FormTransparentColor,
                       {{titleBarPicture(m_skin.TitleBarEnabled), m_titleBar->geometry()},
                        {m_skin.Main, m_background->geometry()}});
    // Message text must never be drawn in the see-through colour: the core shifts such colours.
    std::optional<quint32> key;
    if (s.FormTransparent) {
        const QColor& c = s.FormTransparentColor;
        // Packed with red in the low byte, then green, then blue: red 255, green 0, blue 255 gives
        // 0xFF00FF.
        key = quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
    }
    // nullopt tells both receivers that transparency is off.
    m_session.dispatcher().setTransparentColor(key);
    m_session.privateMessages().setTransparentColor(key);
}

void TMXMainForm::RefreshPublic() {
    const Settings& settings = m_session.settings();
    // Every button is reset to up first, then the toggles are set from the state they stand for.
    m_close->showUp();
    for (int i = 0; i < MainSkinButtonCount; ++i)
        m_buttons[i]->showUp();
    m_buttons[btnAlwaysOnTop]->showState(m_alwaysOnTop);
    m_buttons[btnAway]->showState(m_session.IsAway);
    m_buttons[btnMute]->showState(settings.Mute());
    // Down while private messages are hidden; the freeze button likewise is down while auto-scroll
    // is off.
    m_buttons[btnShowPriv]->showState(!settings.ShowPriv());
    m_buttons[btnFreezeScrolling]->showState(!m_chat->autoScroll());
    // Down while a server session is up or wanted; on the LAN it opens topic and statistics.
    m_buttons[btnSession]->showState(m_session.server().active());
}

QImage TMXMainForm::titleBarPicture(const QImage& picture) const {
    // The logo left of the topic keeps its shape when the window is wider than the picture.
    return stretchKeepingLeft(picture, m_titleBar->size(), m_skin.layout().TitleBar.TextLeft);
}

void TMXMainForm::showActivation(bool active) {
    const TSkinTitleBar& t = m_skin.layout().TitleBar;
    // Picks the enabled or disabled title bar picture and topic colour by focus.
    m_titleBar->setPicture(
        titleBarPicture(active ? m_skin.TitleBarEnabled : m_skin.TitleBarDisabled));
    QPalette p = m_topic->palette();
    p.setColor(QPalette::WindowText, active ? t.TextEnabledColor : t.TextDisabledColor);
    m_topic->setPalette(p);
}

void TMXMainForm::SizePriv(int size) {
    // Applies this size to the private windows with the current skin; ChangePrivSkin uses the size
    // stored in the settings instead.
    m_privates->ChangePrivSkin(m_skin, size);
}

QList<TPriv*> TMXMainForm::privateWindows() const {
    return m_privates->windows();
}

bool TMXMainForm::ChangeSkin(const QString& name) {
    setSkinName(name);
    // The full sequence for a new skin: load, size, refresh, then the private windows' skin.
    const bool loaded = LoadSkin();
    SizePublic(m_session.settings().PublicSize());
    RefreshPublic();
    ChangePrivSkin();
    return loaded;
}

TfrmOptions* TMXMainForm::optionsDialog() const {
    return m_options;
}

void TMXMainForm::imgOptionsClick() {
    // Created once; later calls only show, raise and activate it.
    if (!m_options)
        m_options = new TfrmOptions(m_session, *this);
    m_options->show();
    m_options->raise();
    m_options->activateWindow();
}

void TMXMainForm::ChangePrivSkin() {
    m_privates->ChangePrivSkin(m_skin, m_session.settings().PrivSize());
}

void TMXMainForm::clickButton(MainSkinButton button) {
    // The same action as a mouse click, skipped while the button is disabled.
    if (m_buttons[button]->isEnabled())
        buttonClicked(button);
}

void TMXMainForm::openFind(bool again) {
    findDialog().openOrFindAgain(m_chat, again);
}

void TMXMainForm::requestQuit() {
    m_session.requestQuit(pos());
}

void TMXMainForm::hideToTray() {
    m_frontEnd.hideMainWindow();
}

void TMXMainForm::clearInputLine() {
    // clear does not emit textEdited, so the core is told the line is empty directly.
    m_input->clear();
    m_session.inputLine().Memo2Change(QString());
}

FindDialog& TMXMainForm::findDialog() {
    // Made at first use: its words need the language file, read after the window exists.
    if (!m_find)
        m_find = new FindDialog(m_session, this);
    return *m_find;
}

TAbout* TMXMainForm::aboutBox() const {
    return m_about;
}

TSkin* TMXMainForm::skinChooser() const {
    return m_chooser;
}

void TMXMainForm::imgChangeSkinClick() {
    if (!m_chooser)
        m_chooser = new TSkin(m_session, *this);
    m_chooser->open();
}

void TMXMainForm::buttonClicked(MainSkinButton button) {
    Settings& settings = m_session.settings();
    switch (button) {
    case btnAlwaysOnTop: {
        m_alwaysOnTop = !m_alwaysOnTop;
        const bool shown = isVisible();
        // Changing window flags hides a shown window, so it is shown again.
        setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTop);
        if (shown)
            show();
        break;
    }
    case btnAway:
        toggleAway();
        break;
    case btnMute:
        // Mute and show-private are stored settings; RefreshPublic below reads them back into the
        // button state.
        settings.writeMute(!settings.Mute());
        break;
    case btnChangeSkin:
        imgChangeSkinClick();
        break;
    case btnOptions:
        imgOptionsClick();
        break;
    case btnShowPriv:
        settings.writeShowPriv(!settings.ShowPriv());
        break;
    case btnMinimize:
        m_frontEnd.hideMainWindow();
        break;
    case btnClear:
        m_chat->clear();
        break;
    case btnFreezeScrolling:
        m_chat->setAutoScroll(!m_chat->autoScroll());
        break;
    case btnAbout:
        // One box at a time; it frees itself when closed.
        if (!m_about)
            m_about = new TAbout(m_session, this);
        m_about->show();
        m_about->raise();
        m_about->activateWindow();
        break;
    case btnSession:
        // The relay session in server mode; on the LAN topic and statistics.
        if (!m_session.LanMode())
            m_session.server().toggle();
        else
            m_statusDialogs->imgSessionClick();
        break;
    case btnIgnoreList:
        m_statusDialogs->imgIgnoreListClick();
        break;
    case btnUsers:
        m_statusDialogs->imgUsersClick();
        break;
    default:
        // The other buttons act above.
        break;
    }
    // Every click ends with a refresh, so toggles show the new state even when the action changed
    // only a setting.
    RefreshPublic();
}

} // namespace mx

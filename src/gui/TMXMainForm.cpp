#include "TMXMainForm.h"

#include "ChatPane.h"
#include "GuiFrontEnd.h"
#include "TPriv.h"
#include "UserIconProxy.h"
#include "chat/InputLine.h"
#include "private/PrivateMessages.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace mx {

TMXMainForm::TMXMainForm(MXSession& session, GuiFrontEnd& frontEnd, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_frontEnd(frontEnd) {
    setWindowTitle(QStringLiteral("MurMurax"));
    resize(760, 480);

    m_chat = new ChatPane;
    m_users = new QTableView;
    m_userIcons = new UserIconProxy(this);
    m_userIcons->setSourceModel(&session.users());
    m_users->setModel(m_userIcons);
    m_users->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_users->setSelectionMode(QAbstractItemView::SingleSelection);
    m_users->setShowGrid(false);
    m_users->verticalHeader()->hide();
    m_users->horizontalHeader()->setStretchLastSection(true);
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    showAllColumns(false);
    connect(m_users, &QTableView::doubleClicked, this, &TMXMainForm::openPrivate);
    m_users->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_users, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_users->indexAt(at);
        if (!index.isValid())
            return;
        QMenu menu;
        menu.addAction(tr("Private conversation"), this, [this, index] { openPrivate(index); });
        menu.exec(m_users->viewport()->mapToGlobal(at));
    });
    watchPrivate();

    auto* splitter = new QSplitter;
    splitter->addWidget(m_chat);
    splitter->addWidget(m_users);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    m_input = new QLineEdit;
    m_input->installEventFilter(this);
    InputLine& input = session.inputLine();
    connect(m_input, &QLineEdit::textEdited, &input, &InputLine::Memo2Change);
    connect(&input, &InputLine::textChanged, this, [this](const QString& text) {
        if (m_input->text() != text)
            m_input->setText(text);
    });
    connect(&input, &InputLine::enabledChanged, m_input, &QWidget::setEnabled);
    connect(&input, &InputLine::advancedListViewRequested, this, &TMXMainForm::showAllColumns);
    m_input->setEnabled(input.enabled());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_input);
    setCentralWidget(central);
    m_input->setFocus();
}

bool TMXMainForm::addChatLine(const ChatLine& line) {
    if (line.pane != ChatLine::publicPane()) {
        TPriv* window = m_privs.value(line.pane);
        if (!window)
            return false;
        window->appendLine(line);
        return true;
    }
    m_chat->appendLine(line);
    return true;
}

void TMXMainForm::watchPrivate() {
    PrivateRegistry& registry = m_session.privateMessages().registry();
    connect(&registry, &PrivateRegistry::created, this, [this, &registry](int index) {
        // Owned by the main window and kept for the whole run, like the conversation.
        auto* window = new TPriv(m_session, index, this);
        m_privs.insert(registry.at(index).key(), window);
    });
    connect(&registry, &PrivateRegistry::changed, this, [this, &registry](int index) {
        if (TPriv* window = m_privs.value(registry.at(index).key()))
            window->refresh();
    });
    connect(&registry, &PrivateRegistry::showRequested, this,
            [this, &registry](int index, bool foreground) {
                TPriv* window = m_privs.value(registry.at(index).key());
                if (!window)
                    return;
                window->refresh();
                window->show();
                if (foreground) {
                    window->raise();
                    window->activateWindow();
                }
            });
}

void TMXMainForm::openPrivate(const QModelIndex& index) {
    const QString nick =
        m_users->model()->index(index.row(), UserListModel::NickColumn).data().toString();
    m_session.privateMessages().ListView1DblClick(nick);
}

void TMXMainForm::showAllColumns(bool all) {
    for (int column = 1; column < UserListModel::ColumnCount; ++column)
        m_users->setColumnHidden(column, !all);
    m_users->horizontalHeader()->setVisible(all);
}

bool TMXMainForm::eventFilter(QObject* watched, QEvent* event) {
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
    case Qt::Key_F10:
        m_session.requestQuit(pos());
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
        if (ctrl && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
            const int digit = key->key() - Qt::Key_0;
            input.Shortcut(digit == 0 ? 9 : digit - 1);
            return true;
        }
        return false;
    }
}

void TMXMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_frontEnd.clearTrayMark();
    QMainWindow::changeEvent(event);
}

void TMXMainForm::closeEvent(QCloseEvent* event) {
    // The core decides: it asks the quit question and ends the program on "yes".
    if (!m_session.closed()) {
        event->ignore();
        m_session.requestQuit(pos());
        return;
    }
    event->accept();
}

} // namespace mx

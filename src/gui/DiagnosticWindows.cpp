/*
 * Keeps one tool window per diagnostic list name, created on first show and keyed by the
 * lower-cased name. On each timeout of the session's Timer7, every visible window is refilled from
 * DiagnosticListItems.
 */
#include "DiagnosticWindows.h"

#include "chat/InputLine.h"
#include "shell/DiagnosticLists.h"
#include "shell/MXSession.h"

#include <QListWidget>

namespace mx {

DiagnosticWindows::DiagnosticWindows(MXSession& session, QWidget* owner)
    : QObject(owner), m_session(session), m_owner(owner) {
    connect(&session.inputLine(), &InputLine::diagnosticListRequested, this,
            &DiagnosticWindows::setVisible);
    connect(&session.Timer7(), &MxTimer::timeout, this, [this] {
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
            if (it.value() && it.value()->isVisible())
                refresh(it.key());
        }
    });
}

void DiagnosticWindows::setVisible(const QString& name, bool visible) {
    const QString key = name.toLower();
    // operator[] inserts a null QPointer for an unknown name, so hiding a list never shown leaves
    // only an empty entry. A deleted window reads as null, and the next show creates a new one.
    QPointer<QListWidget>& list = m_windows[key];
    if (!visible) {
        if (list)
            list->hide();
        return;
    }
    if (!list) {
        list = new QListWidget(m_owner);
        list->setWindowFlag(Qt::Tool);
        // The title keeps the name as it was asked for; only the key is lower-cased.
        list->setWindowTitle(name);
        list->resize(260, 200);
    }
    refresh(key);
    list->show();
    list->raise();
}

// Runs only for names whose window exists.
void DiagnosticWindows::refresh(const QString& name) {
    QListWidget* list = m_windows.value(name);
    const QStringList items = DiagnosticListItems(m_session, name);
    // Rebuilt only when something changed, so a selection survives the second's refresh.
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    if (shown == items)
        return;
    list->clear();
    list->addItems(items);
}

} // namespace mx

/*
 * Opens the main window's status dialogs on demand, creating each at first use with the main form
 * as parent. The away and ignore dialogs are held through QPointer, so once one is destroyed the
 * next request builds a new one; the statistics and users windows are created once and reused. The
 * away dialog is opened at the session's away logic's request, and its opening and destruction are
 * reported through awayDialogOpen.
 */
#include "StatusDialogs.h"

#include "TAwayDialog.h"
#include "TMXMainForm.h"
#include "TStats.h"
#include "TfrmIgnore.h"
#include "TfrmUsers.h"
#include "shell/MXSession.h"
#include "status/Away.h"

#include <QLineEdit>

namespace mx {

StatusDialogs::StatusDialogs(MXSession& session, TMXMainForm& form)
    : QObject(&form), m_session(session), m_form(form) {
    connect(&session.away(), &Away::awayDialogRequested, this, &StatusDialogs::ExecuteAwayDlg);
    // Back from away: typed text must not get lost.
    connect(&session.away(), &Away::inputFocusRequested, this, [this] {
        if (m_form.isVisible()) {
            m_form.activateWindow();
            m_form.inputLine().setFocus();
        }
    });
}

void StatusDialogs::imgAwayClick() {
    m_session.away().imgAwayClick();
}

void StatusDialogs::ExecuteAwayDlg() {
    if (!m_away) {
        m_away = new TAwayDialog(m_session, &m_form);
        // Tied to destruction rather than hiding, so the closed report comes once per dialog even
        // though show is called again on each request.
        connect(m_away, &QObject::destroyed, this, [this] { Q_EMIT awayDialogOpen(false); });
        Q_EMIT awayDialogOpen(true);
    }
    m_away->show();
    m_away->raise();
    m_away->activateWindow();
}

void StatusDialogs::imgSessionClick() {
    // Created on the first click and kept for later ones.
    if (!m_stats)
        m_stats = new TStats(m_session, &m_form);
    m_stats->imgSessionClick();
}

void StatusDialogs::imgIgnoreListClick() {
    if (!m_ignore)
        m_ignore = new TfrmIgnore(m_session, &m_form);
    // Icons are passed on every opening, so a skin change since the last one is picked up.
    m_ignore->setIcons(m_form.userIcons());
    m_ignore->show();
    m_ignore->raise();
    m_ignore->activateWindow();
}

void StatusDialogs::imgUsersClick() {
    if (!m_users)
        m_users = new TfrmUsers(m_session, &m_form);
    m_users->setIcons(m_form.userIcons());
    m_users->imgUsersClick();
}

} // namespace mx

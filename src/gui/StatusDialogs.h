#pragma once

#include "TAwayDialog.h"
#include "TfrmIgnore.h"

#include <QObject>
#include <QPointer>

namespace mx {

class MXSession;
class TMXMainForm;
class TStats;
class TfrmUsers;

// The main window's status dialogs: the away reason, topic and statistics, ignore list and the
// users window, each opened by its button or tray item.
class StatusDialogs : public QObject {
    Q_OBJECT
public:
    StatusDialogs(MXSession& session, TMXMainForm& form);

    // The away button and the tray's away item: back from away, or away with the typed text, or
    // the reason dialog.
    void imgAwayClick();
    void imgSessionClick();
    void imgIgnoreListClick();
    void imgUsersClick();

    TAwayDialog* awayDialog() const { return m_away; }
    TStats* stats() const { return m_stats; }
    TfrmIgnore* ignoreDialog() const { return m_ignore; }
    TfrmUsers* users() const { return m_users; }

Q_SIGNALS:
    // The away reason dialog opened or closed.
    void awayDialogOpen(bool open);

private:
    void ExecuteAwayDlg();

    MXSession& m_session;
    TMXMainForm& m_form;
    QPointer<TAwayDialog> m_away;
    QPointer<TfrmIgnore> m_ignore;
    TStats* m_stats = nullptr;
    TfrmUsers* m_users = nullptr;
};

} // namespace mx

#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

namespace mx {

class MXSession;
struct Received;

// The away state: the own one (by hand, automatically after idle time, at start-up), the
// announcements of others, and asking an away user why.
class Away : public QObject {
    Q_OBJECT
public:
    // The mouse position on the screen; nothing where the platform gives none (then only the
    // input line's idleness counts).
    using CursorSource = std::function<std::optional<QPoint>()>;

    explicit Away(MXSession& session);

    // The away button and menu item: leaves the away state, or enters it with the input line's
    // text as the reason; with an empty line the front end is asked for a reason
    // (awayDialogRequested), and answers with GotoAway or not at all.
    void imgAwayClick();
    // Announces the reason ("<Unknown Reason>" when empty), shows it in the disabled input line
    // and keeps it first in the list of recent reasons.
    void GotoAway(const QString& reason);
    void EndAway();
    // Away from start-up: "TEnter" said so already, nothing more is sent.
    void AwayAtStart(const QString& reason);
    // One second of the auto-away count (only while not away and the idle time is set).
    void AutoAwayStep();
    void setCursorSource(CursorSource source) { m_cursor = std::move(source); }

    // A click on an away user: asks for the reason; false when the user is not away.
    bool requestReason(const QString& nick);

    void Recv_AWAY(const QString& nick, const QString& ip, int gender, const QString& reason);
    void Recv_AWAYEND(const QString& nick, const QString& ip, int gender);

Q_SIGNALS:
    void awayChanged(bool away);
    // The front end shows the reason dialog (recent reasons in the settings' AwayReasons).
    void awayDialogRequested();
    // Back from away: the input line takes the keyboard when the window shows.
    void inputFocusRequested();
    // The answer of an away user asked by requestReason.
    void reasonReceived(const QString& nick, const QString& reason);

private:
    void enter(const QString& reason, bool remember);
    void showInInputLine(const QString& reason);
    void rememberReason(const QString& reason);
    void answerRequest(const Received& r);
    void receiveReason(const Received& r);
    // Prints, marks the row and notifies: the common part of the away and away-end events.
    void awayEvent(bool away, const QString& nick, const QString& line);

    MXSession& m_session;
    CursorSource m_cursor;
    std::optional<QPoint> m_lastCursorPos;
};

} // namespace mx

#pragma once

#include <QObject>

namespace mx {

class MXSession;

// The own away state: entering it with a reason, and leaving it.
class Away : public QObject {
    Q_OBJECT
public:
    explicit Away(MXSession& session);

    // Announces the reason ("<Unknown Reason>" when empty), shows it in the disabled input line
    // and keeps it first in the list of recent reasons.
    void GotoAway(const QString& reason);
    void EndAway();
    // Away from start-up: "TEnter" said so already, nothing more is sent.
    void AwayAtStart(const QString& reason);

Q_SIGNALS:
    void awayChanged(bool away);

private:
    void showInInputLine(const QString& reason);

    MXSession& m_session;
};

} // namespace mx

#pragma once

#include <QObject>
#include <QString>

namespace mx {

class Ignoring;
class LanguageTable;
class MXSession;

// Validates a new own nick and announces it. 0 done; 1 empty or holding a NUL; 2 longer than 26
// characters; 3 another user in the list has it; 4 the same as the current nick; 5 the code page
// of the wire cannot carry it (it would arrive with "?" in place of some letters).
int ChangeNick(MXSession& session, const QString& newNick);
// What to tell the user about a result of ChangeNick; empty for 0 and 4.
QString ChangeNickMessage(const MXSession& session, int result, const QString& newNick);

// Nick changes of everybody: renames the user in the list, the ignore list and any private
// conversation, and prints the change.
class NickChanges : public QObject {
    Q_OBJECT
public:
    NickChanges(MXSession& session, Ignoring& ignoring);

    void Recv_NICKCHANGE(const QString& oldNick, const QString& newNick, const QString& ip,
                         int gender);

Q_SIGNALS:
    // address: where the change came from.
    void nickChanged(const QString& oldNick, const QString& newNick, const QString& address);

private:
    // Start-up: a nick the code page cannot carry is announced with "?" letters; say so.
    void warnIfNotCarried();

    MXSession& m_session;
    Ignoring& m_ignoring;
};

} // namespace mx

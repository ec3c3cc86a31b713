#pragma once

#include <QObject>
#include <QString>

namespace mx {

class MXSession;
class TerminalFrontEnd;

// The terminal's commands and events of the away state, topic, ignore list and user
// information: ".back", ".awayreason", ".ignore", ".unignore", ".ignored", ".info", ".stats".
class StatusCommands : public QObject {
    Q_OBJECT
public:
    StatusCommands(MXSession& session, TerminalFrontEnd& frontEnd, QObject* parent = nullptr);

    // Runs word (with its argument) when it is one of these commands; false otherwise.
    bool handle(const QString& word, const QString& argument);

    static QString help();

private:
    void awayReason(const QString& nick);
    void ignore(const QString& nick, bool on);
    void listIgnored();
    void stats();
    // The nick as the user list writes it, or as typed when nobody has it.
    QString listedNick(const QString& nick) const;
    void notice(const QString& text);

    MXSession& m_session;
    TerminalFrontEnd& m_frontEnd;
};

} // namespace mx

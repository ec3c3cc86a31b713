#pragma once

#include <QObject>
#include <QString>

namespace mx {

class MXSession;
class TerminalFrontEnd;

// The terminal's commands and events of keys: ".fingerprint [NICK]", ".trust NICK",
// ".verify NICK"; a "key" event for every new, changed, trusted or verified key.
class KeyCommands : public QObject {
    Q_OBJECT
public:
    KeyCommands(MXSession& session, TerminalFrontEnd& frontEnd, QObject* parent = nullptr);

    // Runs word (with its argument) when it is one of these commands; false otherwise.
    bool handle(const QString& word, const QString& argument);

    static QString help();

private:
    void fingerprint(const QString& nick);
    // The nick as the user list writes it, or as typed when nobody has it.
    QString listedNick(const QString& nick) const;

    MXSession& m_session;
    TerminalFrontEnd& m_frontEnd;
};

} // namespace mx

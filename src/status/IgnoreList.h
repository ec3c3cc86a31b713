#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace mx {

class MXSession;
struct Received;

// The own ignore list (the settings' IgnoreList table, saved at every change so that a crash
// loses nothing), telling the ignored person, showing who ignores us, and kicks.
class Ignoring : public QObject {
    Q_OBJECT
public:
    explicit Ignoring(MXSession& session);

    QStringList nicks() const;
    bool isIgnored(const QString& nick) const;

    // The user list's ignore item: ignores the user, or stops ignoring him. Returns whether he
    // is ignored afterwards.
    bool toggle(const QString& nick);
    // The ignore-list window's add and remove. Adding a nick already listed and removing one
    // that is not listed do nothing and return false.
    bool add(const QString& nick);
    bool remove(const QString& nick);
    // The ignored user changed his nick: the entry follows him.
    void rename(const QString& oldNick, const QString& newNick);

    void Recv_KICK(const QString& kickedNick);

Q_SIGNALS:
    // The list changed (the ignore-list window mirrors it).
    void listChanged();
    // A user of the list now ignores us, or no longer does.
    void ignoringYouChanged(const QString& nick, bool ignoring);
    void kicked(const QString& nick);

private:
    void receiveIgnore(const Received& r, bool ignoring);
    // The user's row icon after a change of the list.
    void refreshIcon(const QString& nick);
    void save();

    MXSession& m_session;
};

} // namespace mx

#pragma once

#include <QObject>
#include <QString>

namespace mx {

class MXSession;
class PrivateRegistry;
struct Received;

// The direct path between two copies: a three-way handshake confirms that each reaches the
// other's address, and private traffic of that conversation then goes by unicast. Also the
// "TIPCheck" probe, by which a copy learns the address its datagrams come from and a copy that
// meets another with its nick renames itself.
class PeerToPeer : public QObject {
    Q_OBJECT
public:
    PeerToPeer(MXSession& session, PrivateRegistry& registry, QObject* parent = nullptr);

    // Asks the partner of a conversation for a direct path (opening it from the user list).
    void askFromList(int index);
    // A line arrived in a conversation that knows no path yet: asks the sender's address.
    void askOnFirstMessage(int index, const QString& senderIP);

    // A keep-alive with the own nick came from another address.
    void sendIPCheck();
    const QString& IPCheckToken() const { return m_ipCheckToken; }

    void Recv_PEERTOPEERQUESTION(const Received& r);
    void Recv_PEERTOPEERRESPONSE(const Received& r);
    void Recv_PEERTOPEERRESPONSE2(const Received& r);
    void Recv_IPCHECK(const Received& r);

private:
    bool forOwnNick(const Received& r) const;
    void confirm(const Received& r);
    void question(const QString& address, const QString& partnerNick);
    QString newNickAfterClash() const;

    MXSession& m_session;
    PrivateRegistry& m_registry;
    QString m_ipCheckToken;
};

} // namespace mx

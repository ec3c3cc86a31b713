#pragma once

#include "Dispatcher.h"
#include "WireText.h"

#include <QString>

namespace mx {

// The arguments the presence and public-message handlers get from a routed packet, in person
// text. Relay-server types carry the sending user's address inside the packet.

struct PublicArgs {
    QString nick;
    QString address;
    QString message; // freed of the body key
    bool viaServer = false;
    quint32 color = 0; // 0x00BBGGRR
};

struct EnterArgs {
    QString nick;
    QString info; // the joiner's computer name
    QString address;
    int clientType = 0;
    int gender = 0; // 1 female
    bool away = false;
};

struct ExitArgs {
    QString nick;
    QString address;
    int clientType = 0;
    int gender = 0;
};

struct EnterResponseArgs {
    QString nick;
    QString address;
    QString topic;
    QString topicInfo;
    int clientType = 0;
    int gender = 0;
    int status = 0;
};

struct TimeOutArgs {
    QString nick;
    QString address;
    int clientType = 0;
    int gender = 0;
    int status = 0;
};

class PacketArgs {
public:
    PacketArgs(const WireText& text, const QByteArray& bodyKey)
        : m_text(text), m_bodyKey(bodyKey) {}

    PublicArgs Public(const Received& r) const;
    EnterArgs Enter(const Received& r) const;
    ExitArgs Exit(const Received& r) const;
    EnterResponseArgs EnterResponse(const Received& r) const;
    TimeOutArgs TimeOut(const Received& r) const;
    QString Nick(const Received& r) const { return m_text.toText(r.packet.Nick); }
    QString Text(const QByteArray& bytes) const { return m_text.toText(bytes); }

    // 1 when the field says "Female", else 0.
    static int GenderFlag(const QByteArray& field) { return field == "Female" ? 1 : 0; }
    // 0 or 1 for users, 2 or 3 for relay servers, by route and server marker.
    static int ClientType(const Received& r, bool serverMarker);

private:
    const WireText& m_text;
    const QByteArray& m_bodyKey;
};

} // namespace mx

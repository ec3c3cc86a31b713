#pragma once

#include "chat/ChatStyle.h"
#include "shell/FrontEnd.h"
#include "status/Topic.h"

#include <QByteArray>
#include <QJsonObject>

namespace mx {

struct InfoRow;
struct PrivateConversation;
struct Received;
struct TransferEvent;
struct TUserRow;

// The terminal program's events, one compact JSON object per line. Every object has "event".
namespace JsonEvents {

QJsonObject chat(const ChatLine& line);
QJsonObject user(const QString& action, const TUserRow& row, int icon);
QJsonObject notification(const Notification& notification);
QJsonObject question(int id, const Question& question);
QJsonObject error(const QString& message);
QJsonObject packet(const Received& received, const QString& nick);
QJsonObject state(const QString& what);
// A private window: "created", "show" or "changed", with its pane and direct-path state.
QJsonObject privateWindow(const QString& action, const PrivateConversation& conversation);
QJsonObject nick(const QString& nick);
// One step of a file transfer.
QJsonObject transfer(const TransferEvent& event);
// The relay session: state connecting, login, connected, refused, lost, reconnecting,
// certificate-changed or off; whether it is encrypted and the relay certificate's SHA-256.
QJsonObject server(const QString& state, const QString& text, bool tls, const QString& fingerprint);
// The server password: "asked" with the prompt, then "kept", "run" or "unchanged" with the
// line shown. The password itself is never in it.
QJsonObject password(const QString& state, const QString& text);
QJsonObject topic(const QString& topic, const QString& nick);
// One answer to ".info"; delayMs is null for an answer to somebody else's request.
QJsonObject info(const InfoRow& row);
QJsonObject ignored(const QStringList& nicks);
// The statistics window's figures; topicAge in seconds, null while no topic is known.
QJsonObject stats(const Topic::Statistics& s, const QDateTime& now);

QByteArray line(const QJsonObject& object); // with the trailing newline

} // namespace JsonEvents
} // namespace mx

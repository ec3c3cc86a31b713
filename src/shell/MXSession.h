#pragma once

#include "chat/ChatStyle.h"
#include "common/Clock.h"
#include "protocol/Dispatcher.h"
#include "protocol/PacketArgs.h"
#include "protocol/PacketSender.h"
#include "protocol/ProtocolKeys.h"
#include "protocol/WireText.h"
#include "shell/FrontEnd.h"
#include "shell/LanguageTable.h"
#include "shell/LogFolderLock.h"
#include "shell/SessionPaths.h"
#include "shell/Settings.h"

#include <QDateTime>
#include <QObject>
#include <memory>

namespace mx {

class Away;
class DatagramTransport;
class DayLog;
class FileTransfers;
class History;
class InputLine;
class KeyExchange;
class Presence;
class PrivateMessages;
class PublicChat;
class ServerConnection;
class StatusServices;
class UserListModel;

// One running copy: owns the state every subsystem shares, runs start-up and shut-down in their
// fixed order and drives the timers. Front ends observe it and implement FrontEnd.
class MXSession : public QObject {
    Q_OBJECT
public:
    MXSession(Clock& clock, DatagramTransport& udp, Settings& settings, FrontEnd& frontEnd,
              SessionPaths paths, SettingsEnvironment environment, QObject* parent = nullptr);
    ~MXSession() override;

    // Start-up: FormCreate, then FirstProcedure; Running becomes true 100 ms into the event loop.
    void FormCreate();
    void FirstProcedure();
    // Leaves the room and closes the log. windowPos is the main window's top-left corner.
    void FormClose(std::optional<QPoint> windowPos = std::nullopt);
    // The close button and the tray's quit item: asks the quit question unless switched off,
    // and closes on "yes". windowPos as for FormClose.
    void requestQuit(std::optional<QPoint> windowPos = std::nullopt);
    // An exception that reached the event loop becomes a chat line and the program goes on.
    void ApplicationException(const QString& message);

    bool Running() const { return m_running; }
    bool LanMode() const { return m_lanMode; }
    // Switches between the LAN and server mode while the program runs: leaves the room it is
    // in (the leave packet goes out), then joins the other one (broadcast join, or the relay
    // session and its login).
    void switchLanMode(bool lanMode);
    bool closed() const { return m_closed; }

    // Shared state of the subsystems.
    QString StartupErrors;
    bool TypingSent = false;
    bool IsAway = false;
    int UptimeMinutes = 0;
    QString Topic;
    QDateTime TopicSetTime; // invalid when unknown
    QString TopicSetBy;

    Clock& clock() { return m_clock; }
    Settings& settings() { return m_settings; }
    const LanguageTable& language() const { return m_language; }
    FrontEnd& frontEnd() { return m_frontEnd; }
    const SessionPaths& paths() const { return m_paths; }
    const SettingsEnvironment& environment() const { return m_environment; }
    const WireText& wireText() const { return m_wireText; }
    PacketSender& sender() { return *m_sender; }
    Dispatcher& dispatcher() { return *m_dispatcher; }
    const PacketArgs& args() const { return m_args; }
    DayLog& dayLog() { return *m_dayLog; }
    UserListModel& users() { return *m_users; }
    const UserListModel& users() const { return *m_users; }
    Presence& presence() { return *m_presence; }
    PublicChat& publicChat() { return *m_publicChat; }
    InputLine& inputLine() { return *m_inputLine; }
    Away& away() { return *m_away; }
    PrivateMessages& privateMessages() { return *m_private; }
    // The own key pair and what other copies announced.
    KeyExchange& keys() { return *m_keyExchange; }
    FileTransfers& transfers() { return *m_transfers; }
    ServerConnection& server() { return *m_server; }
    // Topic, nick changes, ignore list and user information.
    StatusServices& status() { return *m_status; }
    // The searchable history and the private lines waiting for their reader.
    History& history() { return *m_history; }

    // A line typed into the public input line and sent with Enter.
    void typeLine(const QString& text);
    // The notification step: tray mark and sound of an event whose condition holds.
    void NotifyEvent(TSoundEvent event, const QString& nick);
    // Conditions a handler tests before NotifyEvent. Standard: another user who is not ignored,
    // while the window is hidden or sounds are always on. Loose (time-outs): anyone while
    // sounds are always on, else another user while hidden; ignoring does not matter.
    bool standardNotifyCondition(const QString& sender) const;
    bool looseNotifyCondition(const QString& sender) const;
    // The condition and the step together; true when the step ran.
    bool NotifyStandard(TSoundEvent event, const QString& sender);
    bool NotifyLoose(TSoundEvent event, const QString& sender);
    // A private message's notification once its own rule decided tray mark and sound: the
    // sender's file from PrivSounds (by address) when there is one, else the Priv sound.
    void NotifyPriv(const QString& nick, const QString& senderIP, bool markTray, bool playSound);
    // A desktop notice for a private line, or a public line that names the own nick, while the
    // main window is hidden and the setting is on.
    void desktopNotice(const QString& sender, const QString& text, bool privateLine);
    bool isIgnored(const QString& nick) const;

    // The one way a line enters a pane.
    bool AddLineToRichEdit(const ChatLine& line);
    // A line of the program's own, dark grey and plain, in the public pane.
    bool addSystemLine(const QString& text);
    // Queues a line for the day's log when LogMessages is on.
    void logLine(const QString& text);

    // Person text to wire bytes in the configured code page.
    QByteArray wire(const QString& text) const { return m_wireText.toWire(text); }
    // The own nick as it reads after a trip over the wire ("?ukasz" for "Łukasz" in
    // windows-1252): received nicks are compared with this, never with the stored one.
    QString ownWireNick() const { return m_wireText.toText(wire(m_settings.Nick())); }
    bool isOwnNick(const QString& receivedNick) const { return receivedNick == ownWireNick(); }
    // Whether the code page carries the text unchanged.
    bool wireCarries(const QString& text) const { return m_wireText.toText(wire(text)) == text; }
    // Builds a packet with a fresh serial and the own nick, and broadcasts it.
    void broadcast(const QByteArray& type, const QByteArray& param1, const QByteArray& param2,
                   const QByteArray& param3, const QByteArray& payload);
    void sendTo(const QString& address, const QByteArray& type, const QByteArray& param1,
                const QByteArray& param2, const QByteArray& param3, const QByteArray& payload);
    QByteArray ownGender() const;

    // Registers a packet handler; it runs guarded, so an exception becomes a chat line.
    void onPacket(const QString& type, std::function<void(const Received&)> handler);
    // The command-line switch present (case-insensitive)?
    bool hasSwitch(const QString& name) const;

    // Timers; subsystems connect to their timeout signals.
    MxTimer& Timer1() { return *m_timer1; } // time-out check
    MxTimer& Timer2() { return *m_timer2; } // keep-alive
    MxTimer& Timer7() { return *m_timer7; } // every second

Q_SIGNALS:
    void runningChanged(bool running);
    // After switchLanMode.
    void lanModeChanged(bool lanMode);
    // Start-up has loaded settings and language; subsystems may use them.
    void created();
    // The end of start-up (Running just became true).
    void started();
    // Closing: before "TExit" goes out.
    void closing();

private:
    void receiveDatagram(const QByteArray& data, const QString& from);
    void Timer6Timer();
    void reportStartupErrors();
    void sendEnter(bool away);
    void listenOnLan();
    // The day and private logs: this copy's own folder, and the day's log opened.
    void openLogs();
    // LAN mode: time out the silent and keep ourselves alive.
    void startLan();
    // The event's sound file, with the reload request when its buffer is stale (clears it).
    void takeEventSound(TSoundEvent event, Notification& notification);

    Clock& m_clock;
    DatagramTransport& m_udp;
    Settings& m_settings;
    FrontEnd& m_frontEnd;
    SessionPaths m_paths;
    LogFolderLock m_logFolder;
    SettingsEnvironment m_environment;
    LanguageTable m_language;
    WireText m_wireText;
    ProtocolKeys m_keys;
    std::unique_ptr<PacketSender> m_sender;
    std::unique_ptr<Dispatcher> m_dispatcher;
    PacketArgs m_args;
    std::unique_ptr<DayLog> m_dayLog;
    std::unique_ptr<UserListModel> m_users;
    Presence* m_presence = nullptr;
    PublicChat* m_publicChat = nullptr;
    InputLine* m_inputLine = nullptr;
    Away* m_away = nullptr;
    PrivateMessages* m_private = nullptr;
    KeyExchange* m_keyExchange = nullptr;
    FileTransfers* m_transfers = nullptr;
    ServerConnection* m_server = nullptr;
    StatusServices* m_status = nullptr;
    History* m_history = nullptr;
    std::unique_ptr<MxTimer> m_timer1;
    std::unique_ptr<MxTimer> m_timer2;
    std::unique_ptr<MxTimer> m_timer4;
    std::unique_ptr<MxTimer> m_timer6;
    std::unique_ptr<MxTimer> m_timer7;
    bool m_running = false;
    bool m_lanMode = true;
    bool m_closed = false;
};

} // namespace mx

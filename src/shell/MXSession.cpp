/*
 * Central session object that ties together the datagram transport, sender, dispatcher, timers,
 * settings-derived keys and feature modules, and drives the program's life cycle. The constructor
 * connects signals and builds each module with a reference back to the session. FormCreate then
 * loads settings, keys and language, opens the logs and, in LAN mode, announces the user.
 * FirstProcedure reports start-up errors and starts the server connection and a one-shot timer
 * whose Timer6Timer marks the session running. FormClose is the single way out; in between,
 * modules send through broadcast and sendTo, register handlers with onPacket, and raise notices
 * through the Notify methods.
 */
#include "MXSession.h"

#include "chat/DayLog.h"
#include "chat/InputLine.h"
#include "chat/PublicChat.h"
#include "chat/PublicLine.h"
#include "history/History.h"
#include "keys/KeyExchange.h"
#include "private/PrivateMessages.h"
#include "protocol/DatagramTransport.h"
#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"
#include "room/Presence.h"
#include "room/UserListModel.h"
#include "server/ServerConnection.h"
#include "shell/ProcessPriority.h"
#include "shell/Settings.h"
#include "status/Away.h"
#include "status/StatusServices.h"
#include "transfer/FileTransfers.h"

#include <QDir>
#include <exception>

namespace mx {

namespace {
constexpr char kProgramTitle[] = "MurMurax v1.11";
} // namespace

// The dispatcher's key lambda reads m_keys, m_lanMode and the sender's session key at every call,
// so it follows FormCreate's key load and later mode switches. The timers get their intervals and
// are started only later, in FormCreate, startLan and FirstProcedure.
MXSession::MXSession(Clock& clock, DatagramTransport& udp, Settings& settings, FrontEnd& frontEnd,
                     SessionPaths paths, SettingsEnvironment environment, QObject* parent)
    : QObject(parent), m_clock(clock), m_udp(udp), m_settings(settings), m_frontEnd(frontEnd),
      m_paths(std::move(paths)), m_environment(std::move(environment)),
      m_sender(std::make_unique<PacketSender>(udp, m_keys)),
      m_dispatcher(std::make_unique<Dispatcher>(
          [this] { return m_keys.envelopeKey(m_lanMode, m_sender->sessionKey()); })),
      m_args(m_wireText, m_keys.bodyKey), m_users(std::make_unique<UserListModel>()),
      m_timer1(clock.createTimer()), m_timer2(clock.createTimer()), m_timer4(clock.createTimer()),
      m_timer6(clock.createTimer()), m_timer7(clock.createTimer()) {
    // Every incoming datagram goes through receiveDatagram to the dispatcher, which calls the
    // handlers registered with onPacket.
    connect(&m_udp, &DatagramTransport::datagramReceived, this, &MXSession::receiveDatagram);
    connect(m_sender.get(), &PacketSender::sendFailed, this,
            [this](const QString& error) { addSystemLine(error); });
    connect(m_sender.get(), &PacketSender::notConnected, this,
            [this] { AddLineToRichEdit(ChatLine::system(QStringLiteral("<Not Connected!!!>"))); });
    // Timer 4 fires every 60000 ms, as set in FormCreate, so this counts whole minutes of uptime.
    connect(m_timer4.get(), &MxTimer::timeout, this, [this] { ++UptimeMinutes; });
    connect(m_timer6.get(), &MxTimer::timeout, this, &MXSession::Timer6Timer);
    m_presence = new Presence(*this);
    m_publicChat = new PublicChat(*this);
    m_inputLine = new InputLine(*this);
    m_away = new Away(*this);
    m_keyExchange = new KeyExchange(*this);
    m_private = new PrivateMessages(*this);
    m_transfers = new FileTransfers(*this);
    m_server = new ServerConnection(*this);
    m_status = new StatusServices(*this);
    m_history = new History(*this);
}

MXSession::~MXSession() = default;

void MXSession::FormCreate() {
    // Settings first: the keys, the code page and the nick of every packet come from them.
    const QStringList problems = m_settings.LoadSettings(m_environment);
    // Keys, code page and local address are copied into the sender and text codec before the first
    // packet goes out below.
    m_keys = m_settings.Keys();
    m_wireText.setCodePage(m_settings.CodePage());
    m_sender->setLocalAddress(m_settings.IPAddress());

    // Server mode neither broadcasts nor listens: everything goes over the relay session.
    m_lanMode = m_settings.LanMode();
    m_sender->setLanMode(m_lanMode);

    // The listener must hear the own "TEnter" come back.
    if (m_lanMode)
        listenOnLan();

    m_timer1->setInterval(m_settings.KeepAliveIntervalMs());
    m_timer2->setInterval(5000);
    m_timer4->setInterval(60000);
    m_timer7->setInterval(1000);

    // In server mode the join goes out once the login is accepted.
    if (m_settings.AwayOnStart()) {
        if (m_lanMode)
            sendEnter(true);
        else
            IsAway = true;
        m_away->AwayAtStart(m_settings.StartAwayText());
    } else if (m_lanMode) {
        sendEnter(false);
    }

    if (m_settings.HigherPriority())
        raiseProcessPriority();

    // Code '2' goes to the front so that reportStartupErrors handles it before any other code and
    // closes at once.
    if (!m_language.LoadLanguageFile(m_paths.lngsDir(), m_settings.Language(),
                                     m_wireText.codePage()))
        StartupErrors.prepend(u'2');
    addSystemLine(m_language.LngToStr1(45, 0, QLatin1String(kProgramTitle)));
    addSystemLine(QString());
    for (const QString& problem : problems)
        addSystemLine(problem);
    // Lists the sounds that were found missing and replaced, under language entry 901.
    if (const QStringList missing = m_settings.replaceMissingSounds(); !missing.isEmpty())
        addSystemLine(m_language.LngToStr1(901, 0, missing.join(QStringLiteral(", "))));

    // Without a language the program ends at once: it leaves nothing behind.
    if (!StartupErrors.contains(u'2'))
        openLogs();

    // The relay server checks who is alive; clients send no keep-alive to it.
    if (m_lanMode)
        startLan();
    m_timer4->start();
    m_timer7->start();
    Q_EMIT created();
}

void MXSession::openLogs() {
    const QString shared = m_paths.logsDir;
    // claim may return a copyN subfolder. The claimed folder replaces logsDir before the history
    // and the day log are set up, and entry 900 tells the user both paths.
    m_paths.logsDir = m_logFolder.claim(shared);
    if (m_paths.logsDir != shared)
        addSystemLine(m_language.LngToStr2(900, 0, QDir::toNativeSeparators(shared),
                                           QDir::toNativeSeparators(m_paths.logsDir)));
    QDir().mkpath(m_paths.privLogsDir());
    // Before the day log's first line: the import takes the logs as they were until now.
    m_history->open();
    m_dayLog = std::make_unique<DayLog>(
        m_clock, m_paths.logsDir, QStringLiteral("utf-8"), [this](const QString&) {
            AddLineToRichEdit(ChatLine::system(QStringLiteral("<Cant write to log file>")));
        });
    if (m_settings.LogMessages())
        m_dayLog->startBanner();
}

void MXSession::listenOnLan() {
    // A listen failure is reported but not fatal; the session keeps running without LAN reception.
    if (!m_udp.listen())
        addSystemLine(QStringLiteral("Cannot listen on UDP port %1: %2")
                          .arg(ListenPort)
                          .arg(m_udp.errorString()));
}

void MXSession::startLan() {
    m_timer1->setInterval(m_settings.KeepAliveIntervalMs());
    if (m_timer1->interval() > 0)
        m_timer1->start();
    m_timer2->start();
}

// Ignored after close and when the mode would not change.
void MXSession::switchLanMode(bool lanMode) {
    if (lanMode == m_lanMode || m_closed)
        return;
    if (lanMode) {
        m_server->disconnectFromServer();
        m_server->stop();
        m_lanMode = true;
        m_sender->setLanMode(true);
        m_users->Clear();
        listenOnLan();
        sendEnter(IsAway);
        startLan();
        addSystemLine(m_language.LngToStr0(870, 0));
    } else {
        // TExit is sent while the sender is still in LAN mode, so LAN peers hear the leave before
        // listening and keep-alive stop.
        broadcast("TExit", ownGender(), Random2, Random3, Komunikat);
        m_timer1->stop();
        m_timer2->stop();
        m_udp.stopListening();
        m_users->Clear();
        m_lanMode = false;
        m_sender->setLanMode(false);
        addSystemLine(m_language.LngToStr0(871, 0));
        m_server->start();
    }
    Q_EMIT lanModeChanged(m_lanMode);
}

void MXSession::sendEnter(bool away) {
    // The second parameter carries the away state and the payload the computer name.
    broadcast("TEnter", ownGender(), away ? "OnAway" : "NotOnAway", Random3,
              wire(m_settings.ComputerName()));
}

void MXSession::FirstProcedure() {
    // reportStartupErrors may already have closed the session; then the server is never started.
    reportStartupErrors();
    if (m_closed)
        return;
    m_server->start();
    // A 100 ms single shot, so Timer6Timer runs after the start-up lines already queued.
    m_timer6->setInterval(100);
    m_timer6->setSingleShot(true);
    m_timer6->start();
}

void MXSession::reportStartupErrors() {
    // Copied and cleared first, so each error is reported only once. Codes '0' and '2' are fatal,
    // '1' is only shown, and any other character is ignored.
    const QString errors = StartupErrors;
    StartupErrors.clear();
    for (const QChar code : errors) {
        if (code == u'0') {
            m_frontEnd.showError(m_language.LngToStr0(113, 0));
            FormClose();
            return;
        }
        if (code == u'1') {
            m_frontEnd.showError(m_language.LngToStr0(114, 0));
        } else if (code == u'2') {
            // No language file to word it: the folder it looked in, in English.
            const QString fallback = LanguageTable::fallbackLanguage() + QStringLiteral(".lng");
            const QString chosen = m_settings.Language() + QStringLiteral(".lng");
            m_frontEnd.showError(
                QStringLiteral("Couldn't load default language! (%1 is not in %2; --home DIR "
                               "needs the folder that holds lngs/.)")
                    .arg(chosen == fallback ? fallback
                                            : QStringLiteral("%1 or %2").arg(chosen, fallback),
                         QDir::toNativeSeparators(m_paths.lngsDir())));
            FormClose();
            return;
        }
    }
}

void MXSession::Timer6Timer() {
    if (m_lanMode && m_settings.ShowTopicAtStart() && !Topic.isEmpty()) {
        const QString line = m_language.LngToStr1(74, 0, Topic);
        addSystemLine(QString());
        addSystemLine(line);
        addSystemLine(QString());
        if (m_settings.LogMessages())
            m_dayLog->startupEndBanner(line);
    } else if (m_lanMode && m_settings.LogMessages()) {
        m_dayLog->startupEndBanner(QString());
    }
    // Running is set only here, so the dispatcher and listeners of runningChanged see the session
    // as live only after the start-up banner.
    TypingSent = false;
    m_running = true;
    m_dispatcher->setRunning(true);
    Q_EMIT runningChanged(true);
    Q_EMIT started();
}

void MXSession::FormClose(std::optional<QPoint> windowPos) {
    // The guard makes repeated calls, such as from both a quit answer and a start-up error, do
    // nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_running = false;
    // Dispatching stops before anything else, so no packet is handled while the session shuts
    // down.
    m_dispatcher->setRunning(false);
    Q_EMIT runningChanged(false);
    Q_EMIT closing();

    broadcast("TExit", ownGender(), Random2, Random3, Komunikat);
    m_server->closeForExit();

    // The window position is saved only when the caller supplied one and the setting allows it.
    if (windowPos && m_settings.SaveWindowPos())
        m_settings.writeWindowPos(windowPos->x(), windowPos->y());
    m_settings.writeIgnoreList();

    if (m_settings.LogMessages() && m_dayLog && !m_dayLog->closeBanner())
        AddLineToRichEdit(ChatLine::system(QStringLiteral("<Cant write to log file>")));

    for (MxTimer* timer :
         {m_timer1.get(), m_timer2.get(), m_timer4.get(), m_timer6.get(), m_timer7.get()})
        timer->stop();
    // Timers stop and the sender is marked terminating before the front end is told to end the
    // program.
    m_sender->setTerminating(true);
    m_frontEnd.quit();
}

void MXSession::requestQuit(std::optional<QPoint> windowPos) {
    if (m_closed)
        return;
    // A running transfer would be lost: then the question comes even when switched off.
    const bool transferring = transfers().upload().windowOpen || transfers().download().windowOpen;
    if (m_settings.DontAskQuitQuestion() && !transferring) {
        FormClose(windowPos);
        return;
    }
    Question question;
    // Entry 732 asks about an open transfer window, 34 is the plain quit question.
    question.text = m_language.LngToStr0(transferring ? 732 : 34, 0);
    m_frontEnd.ask(question, [this, windowPos](bool yes) {
        // The answer comes later; if the session closed in the meantime, FormClose returns at
        // once.
        if (yes)
            FormClose(windowPos);
    });
}

void MXSession::ApplicationException(const QString& message) {
    addSystemLine(QStringLiteral("!!!EXCEPTION!!!: \"%1\"").arg(message));
}

bool MXSession::AddLineToRichEdit(const ChatLine& line) {
    return m_frontEnd.addChatLine(line);
}

bool MXSession::addSystemLine(const QString& text) {
    return AddLineToRichEdit(ChatLine::system(text));
}

void MXSession::logLine(const QString& text) {
    if (m_settings.LogMessages() && m_dayLog)
        m_dayLog->append(text);
}

QByteArray MXSession::ownGender() const {
    return GenderToStr(m_settings.IsMale());
}

void MXSession::broadcast(const QByteArray& type, const QByteArray& param1,
                          const QByteArray& param2, const QByteArray& param3,
                          const QByteArray& payload) {
    m_sender->WyslijPakiet(
        BuildPacket(type, RandomInt(), param1, param2, param3, wire(m_settings.Nick()), payload));
}

void MXSession::sendTo(const QString& address, const QByteArray& type, const QByteArray& param1,
                       const QByteArray& param2, const QByteArray& param3,
                       const QByteArray& payload) {
    m_sender->WyslijPakietP2P(
        BuildPacket(type, RandomInt(), param1, param2, param3, wire(m_settings.Nick()), payload),
        address);
}

void MXSession::onPacket(const QString& type, std::function<void(const Received&)> handler) {
    // Only std::exception-derived errors are caught; they become an "!!!EXCEPTION!!!" system line
    // instead of leaving the dispatcher.
    m_dispatcher->registerHandler(type, [this, handler = std::move(handler)](const Received& r) {
        try {
            handler(r);
        } catch (const std::exception& e) {
            ApplicationException(QString::fromLocal8Bit(e.what()));
        }
    });
}

void MXSession::typeLine(const QString& text) {
    m_inputLine->SendLine(text);
}

bool MXSession::isIgnored(const QString& nick) const {
    return m_settings.IgnoreList().FindRow(nick) >= 0;
}

void MXSession::takeEventSound(TSoundEvent event, Notification& notification) {
    notification.soundFile = m_settings.SoundPaths(event);
    // The reload flag is used up once: it is cleared, and reloadFile tells the front end to
    // refresh the event's buffer before playing.
    if (m_settings.SoundReload(event)) {
        m_settings.setSoundReload(event, false);
        notification.reloadFile = notification.soundFile;
    }
}

void MXSession::NotifyEvent(TSoundEvent event, const QString& nick) {
    Notification notification;
    notification.event = event;
    notification.nick = nick;
    // The tray is marked only when the event's setting is on and the main window is hidden.
    notification.markTray = m_settings.GreyIcon(event) && !m_frontEnd.isMainWindowVisible();
    notification.playSound = m_settings.UseSound(event) && !m_settings.Mute();
    if (notification.playSound)
        takeEventSound(event, notification);
    else
        notification.soundFile = m_settings.SoundPaths(event);
    m_frontEnd.notify(notification);
}

// Sounds for others' events when the window is hidden or AlwaysPlaySound is set, but never for the
// own nick or an ignored sender.
bool MXSession::standardNotifyCondition(const QString& sender) const {
    return !isOwnNick(sender) &&
           (!m_frontEnd.isMainWindowVisible() || m_settings.AlwaysPlaySound()) &&
           !isIgnored(sender);
}

// Unlike the standard condition, AlwaysPlaySound alone is enough here, even for the own nick or an
// ignored sender.
bool MXSession::looseNotifyCondition(const QString& sender) const {
    return (!isOwnNick(sender) && !m_frontEnd.isMainWindowVisible()) ||
           m_settings.AlwaysPlaySound();
}

bool MXSession::NotifyStandard(TSoundEvent event, const QString& sender) {
    if (!standardNotifyCondition(sender))
        return false;
    NotifyEvent(event, sender);
    return true;
}

bool MXSession::NotifyLoose(TSoundEvent event, const QString& sender) {
    if (!looseNotifyCondition(sender))
        return false;
    NotifyEvent(event, sender);
    return true;
}

void MXSession::NotifyPriv(const QString& nick, const QString& senderIP, bool markTray,
                           bool playSound) {
    Notification notification;
    notification.event = TSoundEvent::Priv;
    notification.nick = nick;
    notification.markTray = markTray;
    notification.playSound = playSound;
    if (!playSound) {
        notification.soundFile = m_settings.SoundPaths(TSoundEvent::Priv);
        m_frontEnd.notify(notification);
        return;
    }
    // The Priv buffer is brought up to date even when a per-person file sounds instead.
    takeEventSound(TSoundEvent::Priv, notification);
    TAdvancedArray& personal = m_settings.PrivSounds();
    // A per-person sound is looked up by sender IP; column 1 holds its file, which is read from
    // disk for this play.
    const int row = personal.FindRow(senderIP);
    if (row >= 0) {
        notification.soundFile = personal.GetCell(row, 1);
        notification.soundFromDisk = true;
    }
    m_frontEnd.notify(notification);
}

void MXSession::desktopNotice(const QString& sender, const QString& text, bool privateLine) {
    if (!m_settings.DesktopNotifications() || m_frontEnd.isMainWindowVisible() ||
        sender == m_settings.Nick() || isIgnored(sender))
        return;
    // A public line causes a notice only when it names the own nick.
    if (!privateLine && !NamesNick(text, m_settings.Nick()))
        return;
    const int row = users().LVFindItem(sender);
    // A sender missing from the user list gets gender 0, the male form of entries 620 (private)
    // and 621 (public).
    const int gender = row >= 0 ? users().row(row).Gender : 0;
    m_frontEnd.showDesktopNotice(privateLine ? m_language.LngToStr1(620, gender, sender)
                                             : m_language.LngToStr1(621, gender, sender),
                                 text);
}

// Looks only at the command-line arguments captured in the settings environment.
bool MXSession::hasSwitch(const QString& name) const {
    return Settings::FindParam(m_environment.arguments, name) >= 0;
}

void MXSession::receiveDatagram(const QByteArray& data, const QString& from) {
    m_dispatcher->ReceivePacket(data, from, int(data.size()), true);
}

} // namespace mx

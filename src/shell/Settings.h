#pragma once

#include "SettingsEnvironment.h"
#include "protocol/ProtocolKeys.h"
#include "protocol/TAdvancedArray.h"
#include "protocol/WireText.h"

#include <QObject>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace mx {

class SettingsReader;

// The notification events, each with its own sound, tray-icon and show options.
enum class TSoundEvent {
    Public,
    Join,
    Leave,
    TimeOut,
    Resurrect,
    Away,
    AwayEnd,
    TopicSet,
    NickChange,
    Priv
};
inline constexpr int SoundEventCount = 10;

// Every persistent setting of the program. The load reads each value into a field and creates the
// missing ones with their defaults; afterwards the program works with the fields, and each writer
// updates field and store together.
class Settings : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxNickLength = 26;
    static constexpr int MaxAwayReasons = 10;
    static constexpr int MaxShortcutLength = 1400;
    // The range the options accept; a stored value outside it is still used as it stands.
    static constexpr int MinTimeoutTime = 2;
    static constexpr int MaxTimeoutTime = 3600;
    static constexpr int MaxAutoAwayTime = 9999999;
    // About 9 MB of text layout per pane.
    static constexpr int DefaultPaneHistoryLines = 10000;
    static constexpr int MaxPaneHistoryLines = 10000000;

    explicit Settings(std::unique_ptr<QSettings> store, QObject* parent = nullptr);
    ~Settings() override;

    // The given INI file when not empty; else the registry key on Windows, or the user's INI file.
    static std::unique_ptr<QSettings> openStore(const QString& iniFile = {});
    // "MurMurax-TCP:" + "ServerAddress" when the value "LAN" exists and is 0, else "MurMurax-UDP".
    static QString singleInstanceName(QSettings& store);
    // Index of switchText in args, searched from the last one down, ignoring case; -1 when absent.
    static int FindParam(const QStringList& args, const QString& switchText);
    // The value-name part of an event: "Public", "Join", ...
    static QString soundEventName(TSoundEvent event);

    // Reads every setting, writing defaults for missing ones. Returns one message per stored value
    // that could not be read (its default is used, the stored text kept) and per store failure.
    // A file with unreadable lines is copied beside itself before it is rewritten.
    QStringList LoadSettings(const SettingsEnvironment& environment);

    QSettings& store() { return *m_store; }

    const QString& Nick() const { return m_nick; }
    int ColorR() const { return m_colorR; }
    int ColorG() const { return m_colorG; }
    int ColorB() const { return m_colorB; }
    bool DontAskQuitQuestion() const { return m_dontAskQuitQuestion; }
    const QString& Language() const { return m_language; }
    bool IsMale() const { return m_isMale; }
    bool AlwaysPlayPrivSound() const { return m_alwaysPlayPrivSound; }
    bool AlwaysPlaySound() const { return m_alwaysPlaySound; }
    // Index 0..8 are "Shortcut1".."Shortcut9", index 9 is "Shortcut0".
    const QStringList& ShortcutTexts() const { return m_shortcutTexts; }
    int PublicSize() const { return m_publicSize; }
    int PrivSize() const { return m_privSize; }
    bool RememberLastDir() const { return m_rememberLastDir; }
    // "SealFiles": files go sealed to copies that can open them (else classic to everybody).
    bool SealFiles() const { return m_sealFiles; }
    const QString& DefaultDir() const { return m_defaultDir; }
    int TimeoutTime() const { return m_timeoutTime; }
    // Keep-alive check period: half the time-out in whole seconds; 0 (inactive) when below 2 s.
    int KeepAliveIntervalMs() const;
    bool LogMessages() const { return m_logMessages; }
    bool LogPrivMessages() const { return m_logPrivMessages; }
    const QString& IPAddress() const { return m_ipAddress; }
    bool ShowTopicAtStart() const { return m_showTopicAtStart; }
    bool ShowTimeInChatWindow() const { return m_showTimeInChatWindow; }
    const QString& TimeFormat() const { return m_timeFormat; }
    bool HigherPriority() const { return m_higherPriority; }
    bool AwayOnStart() const { return m_awayOnStart; }
    const QString& StartAwayText() const { return m_startAwayText; }
    int AutoAwayTime() const { return m_autoAwayTime; }
    const QString& AutoAwayText() const { return m_autoAwayText; }
    // Minutes of inactivity before auto-away in milliseconds, without overflow; 0 when off.
    qint64 AutoAwayMs() const { return qint64(qMax(0, m_autoAwayTime)) * 60000; }
    int PublicFontSize() const { return m_publicFontSize; }
    int PrivFontSize() const { return m_privFontSize; }
    bool SaveWindowPos() const { return m_saveWindowPos; }
    // Stored top-left corner (x = "PosX", y = "PosY"); only when SaveWindowPos and both exist.
    std::optional<QPoint> WindowPos() const;
    bool ShowPriv() const { return m_showPriv; }
    bool Mute() const { return m_mute; }
    const QString& SkinName() const { return m_skinName; }
    // Installed font names: "Font_Public" / "Font_Priv" or their fallbacks.
    const QString& PublicFontName() const { return m_publicFontName; }
    const QString& PrivFontName() const { return m_privFontName; }
    const QString& SoundPaths(TSoundEvent event) const { return m_soundPaths[index(event)]; }
    // Sound files in the data folder are stored relative to it ("sounds/join.wav"), so that
    // another copy (installed, or in another folder) finds its own; other files as chosen.
    QString storedSoundPath(const QString& path) const;
    QString soundFilePath(const QString& stored) const;
    // The event's own sound shipped with the program.
    QString shippedSound(TSoundEvent event) const;
    // Sound files that no longer exist are replaced, for this run, by the shipped sound of
    // their event; returns the missing files.
    QStringList replaceMissingSounds();
    bool UseSound(TSoundEvent event) const { return m_useSound[index(event)]; }
    bool GreyIcon(TSoundEvent event) const { return m_greyIcon[index(event)]; }
    // Public and Priv have no show option: always true.
    bool ShowEvent(TSoundEvent event) const { return m_showEvent[index(event)]; }
    // Set for each event whose sound is used; the player reloads the file and clears it.
    bool SoundReload(TSoundEvent event) const { return m_soundReload[index(event)]; }
    void setSoundReload(TSoundEvent event, bool reload) { m_soundReload[index(event)] = reload; }
    bool LoadAtStartup() const { return m_loadAtStartup; }
    // Server mode: "LAN" 0 logs into the relay server at ServerAddress:ServerPort as LoginName
    // (the nick when empty) instead of broadcasting.
    bool LanMode() const { return m_lanMode; }
    const QString& ServerAddress() const { return m_serverAddress; }
    quint16 ServerPort() const { return quint16(m_serverPort); }
    const QString& LoginName() const { return m_loginName; }
    // "ServerTLS": the relay session is encrypted (TLS 1.2 or later).
    bool ServerTLS() const { return m_serverTls; }
    static constexpr quint16 DefaultServerPort = 22987;

    // Our own additions: the protocol's shared keys and the code page of wire and file text.
    const ProtocolKeys& Keys() const { return m_keys; }
    const QString& CodePage() const { return m_codePage; }
    // Lines a chat pane keeps ("PaneHistoryLines", 0 keeps all); the day log keeps everything.
    int PaneHistoryLines() const { return m_paneHistoryLines; }
    // A desktop notification for a private line or the own nick while the window is hidden.
    bool DesktopNotifications() const { return m_desktopNotifications; }
    // Days the history keeps a line ("HistoryDays", 0 keeps everything).
    int HistoryDays() const { return m_historyDays; }
    // Days a private line waits for its absent reader before it is dropped ("PendingDays").
    int PendingDays() const { return m_pendingDays; }
    static constexpr int MaxHistoryDays = 36500;
    static constexpr int DefaultPendingDays = 7;
    static constexpr int MaxPendingDays = 365;

    TAdvancedArray& AwayReasons() { return m_awayReasons; }
    TAdvancedArray& PrivSounds() { return m_privSounds; }
    TAdvancedArray& IgnoreList() { return m_ignoreList; }

    const QString& ProgramDir() const { return m_programDir; }
    const QString& ComputerName() const { return m_computerName; }
    const QString& WindowsUserName() const { return m_userName; }
    const QString& OSVersionText() const { return m_osVersionText; }

    // Writers: field and store together. False when the store reported a failure.
    bool writeNick(const QString& nick);
    bool writeShowPriv(bool on);
    bool writeMute(bool on);
    bool writeSkin(const QString& skinName);
    bool writeDefaultDir(const QString& dir);
    // Stores the rows of AwayReasons() as "AwayReason0".. and deletes the values after them.
    bool writeAwayReasons();
    // Only when SaveWindowPos is on.
    bool writeWindowPos(int x, int y);
    // Replaces the "Ignored" group by the rows of IgnoreList().
    bool writeIgnoreList();
    // Creates the autostart entry when missing, or removes it; an existing one is never rewritten.
    bool setLoadAtStartup(bool on, QString* error = nullptr);
    // Memory only: the join handler corrects the address it learns from its own echo.
    void setIPAddress(const QString& address) { m_ipAddress = address; }
    // The nick for this run only (a rename after a nick clash); the stored "Nick" stays.
    void setNick(const QString& nick);

    // Names in the "Sounds" and "Ignored" groups, where "/" and "\" would split the name.
    static QString encodeValueName(const QString& name);
    static QString decodeValueName(const QString& name);

Q_SIGNALS:
    void changed(const QString& name);

private:
    // The options' table writes the fields it lists.
    friend class SettingsCatalog;

    static int index(TSoundEvent event) { return int(event); }
    bool finishWrite(const QString& name, bool valueChanged);
    void loadNick(SettingsReader& reader, const QStringList& arguments);
    void loadFonts(SettingsReader& reader, const SettingsEnvironment& environment);
    void loadEvents(SettingsReader& reader);
    void loadExtras(SettingsReader& reader);
    void loadServer(SettingsReader& reader);
    void loadGroups(SettingsReader& reader);
    // Copies a file with unreadable lines to "<file>.damaged"; the message for the user.
    QString keepDamagedCopy();

    std::unique_ptr<QSettings> m_store;

    QString m_nick;
    int m_colorR = 0;
    int m_colorG = 0;
    int m_colorB = 0;
    bool m_dontAskQuitQuestion = false;
    QString m_language;
    bool m_isMale = true;
    bool m_alwaysPlayPrivSound = true;
    bool m_alwaysPlaySound = true;
    QStringList m_shortcutTexts;
    int m_publicSize = 100;
    int m_privSize = 100;
    bool m_rememberLastDir = true;
    bool m_sealFiles = true;
    QString m_defaultDir;
    int m_timeoutTime = 30;
    bool m_logMessages = true;
    bool m_logPrivMessages = false;
    QString m_ipAddress;
    bool m_showTopicAtStart = true;
    bool m_showTimeInChatWindow = false;
    QString m_timeFormat;
    bool m_higherPriority = false;
    bool m_awayOnStart = false;
    QString m_startAwayText;
    int m_autoAwayTime = 0;
    QString m_autoAwayText;
    int m_publicFontSize = 8;
    int m_privFontSize = 8;
    bool m_saveWindowPos = false;
    std::optional<int> m_posX;
    std::optional<int> m_posY;
    bool m_showPriv = true;
    bool m_mute = false;
    QString m_skinName;
    QString m_publicFontName;
    QString m_privFontName;
    std::array<QString, SoundEventCount> m_soundPaths;
    std::array<bool, SoundEventCount> m_useSound{};
    std::array<bool, SoundEventCount> m_greyIcon{};
    std::array<bool, SoundEventCount> m_showEvent{};
    std::array<bool, SoundEventCount> m_soundReload{};
    bool m_loadAtStartup = false;
    bool m_lanMode = true;
    QString m_serverAddress;
    int m_serverPort = DefaultServerPort;
    QString m_loginName;
    bool m_serverTls = true;
    ProtocolKeys m_keys;
    QString m_codePage = QStringLiteral("windows-1252");
    int m_paneHistoryLines = DefaultPaneHistoryLines;
    bool m_desktopNotifications = true;
    int m_historyDays = 0;
    int m_pendingDays = DefaultPendingDays;

    TAdvancedArray m_awayReasons{1};
    TAdvancedArray m_privSounds{2};
    TAdvancedArray m_ignoreList{1};

    QString m_programDir;
    QString m_programFilePath;
    QString m_autostartFolder;
    QString m_computerName;
    QString m_userName;
    QString m_osVersionText;
};

} // namespace mx

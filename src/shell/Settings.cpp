/*
 * Loads the program's settings from a QSettings store into memory, supplying defaults and
 * collecting problems, and writes single settings back. LoadSettings must run first: it records
 * the machine description that the sound path helpers and the autostart entry use later, and it
 * reads every value through SettingsReader. Each write method updates the field, sets the store
 * value and syncs through finishWrite, which emits changed when told the value differs and returns
 * whether the store reported no error. Sound paths inside the program folder are kept relative to
 * it in the store and expanded when loaded.
 */
#include "Settings.h"

#include "Autostart.h"
#include "SettingsReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mx {

namespace {

const QString NickName = QStringLiteral("Nick");
const QString UnknownReason = QStringLiteral("<Unknown Reason>");
const QString SoundsGroup = QStringLiteral("Sounds");
const QString IgnoredGroup = QStringLiteral("Ignored");

// The original's Trim: characters up to the blank go from both ends.
QString trimBlanks(const QString& text) {
    // Every code unit up to and including the space counts as a blank, so tabs and line breaks go
    // too: "\t Bob \n" gives "Bob".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// OFFICE-PC gives Office-pc: the first character as it is, A-Z after it in lower case.
QString nickFromComputerName(const QString& computerName) {
    // Truncated to MaxNickLength first. Only ASCII A-Z are lowered, so "ÄBC" gives "Äbc".
    QString nick = computerName.left(Settings::MaxNickLength);
    for (qsizetype i = 1; i < nick.size(); ++i) {
        const char16_t c = nick.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            nick[i] = QChar(c + (u'a' - u'A'));
    }
    return nick;
}

QString languageFor(int languageId) {
    // Two language ids map to their own language files; every other id, 0 included, gets English.
    if (languageId == 0x0415)
        return QStringLiteral("Polski");
    if (languageId == 0x0418)
        return QStringLiteral("Romanian");
    return QStringLiteral("English");
}

QString awayReasonName(int index) {
    return QStringLiteral("AwayReason") + QString::number(index);
}

} // namespace

Settings::Settings(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)) {
    // Until LoadSettings reads the store, every event is shown with its sound and grey icon on.
    // The ten shortcut slots exist as empty strings so that LoadSettings can assign them by index.
    m_showEvent.fill(true);
    m_useSound.fill(true);
    m_greyIcon.fill(true);
    for (int i = 0; i < 10; ++i)
        m_shortcutTexts.append(QString());
}

Settings::~Settings() = default;

std::unique_ptr<QSettings> Settings::openStore(const QString& iniFile) {
    // An explicit INI file is used on every platform. Otherwise Windows uses the registry key and
    // other systems use a per-user INI file.
    if (!iniFile.isEmpty())
        return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\MurMurax"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("MurMurax"), QStringLiteral("MurMurax"));
#endif
}

QString Settings::singleInstanceName(QSettings& store) {
    const QString lan = QStringLiteral("LAN");
    // Only a stored LAN value of 0 means server mode, and a missing key counts as LAN. So all LAN
    // copies share one name, while server copies get a name per server address.
    if (store.contains(lan) && SettingsReader::toInteger(store.value(lan)) == 0) {
        const QVariant address = store.value(QStringLiteral("ServerAddress"));
        return QStringLiteral("MurMurax-TCP:") +
               SettingsReader::toText(address).value_or(QString());
    }
    return QStringLiteral("MurMurax-UDP");
}

int Settings::FindParam(const QStringList& args, const QString& switchText) {
    // Searches from the end, so the last occurrence wins. Case is ignored, so "-NICK" is found
    // too. Returns -1 when the switch is absent.
    for (int i = int(args.size()) - 1; i >= 0; --i) {
        if (args.at(i).compare(switchText, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString Settings::soundEventName(TSoundEvent event) {
    // The order must follow TSoundEvent because index(event) picks the entry. These names build
    // value names such as SoundPath_Join and the shipped file join.wav.
    static const std::array<QString, SoundEventCount> names = {
        QStringLiteral("Public"),  QStringLiteral("Join"),      QStringLiteral("Leave"),
        QStringLiteral("TimeOut"), QStringLiteral("Resurrect"), QStringLiteral("Away"),
        QStringLiteral("AwayEnd"), QStringLiteral("TopicSet"),  QStringLiteral("NickChange"),
        QStringLiteral("Priv")};
    return names[index(event)];
}

QString Settings::encodeValueName(const QString& name) {
    QString encoded = name;
    // '%' is replaced first, so the escapes added for the slashes are not escaped again. Either
    // slash in a value name would otherwise be read as a group separator by QSettings.
    encoded.replace(u'%', QStringLiteral("%25"))
        .replace(u'/', QStringLiteral("%2F"))
        .replace(u'\\', QStringLiteral("%5C"));
    return encoded;
}

QString Settings::decodeValueName(const QString& name) {
    QString decoded;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Reads three characters ahead, and mid clips at the end, so a trailing "%2" is copied as
        // it stands. Escapes match in either case, and any other '%' passes through: "a%2fb%zz"
        // gives "a/b%zz".
        const QStringView code = QStringView(name).mid(i, 3);
        if (code.compare(u"%25", Qt::CaseInsensitive) == 0) {
            decoded += u'%';
        } else if (code.compare(u"%2F", Qt::CaseInsensitive) == 0) {
            decoded += u'/';
        } else if (code.compare(u"%5C", Qt::CaseInsensitive) == 0) {
            decoded += u'\\';
        } else {
            decoded += name.at(i);
            continue;
        }
        // Skips the rest of the escape; the loop's ++i steps past its last character.
        i += 2;
    }
    return decoded;
}

int Settings::KeepAliveIntervalMs() const {
    // Keep-alive runs at half the time-out in whole seconds. TimeoutTime 30 and 31 both give 15000
    // ms. A negative time-out gives 0, and a very large one is capped at the int maximum.
    const qint64 interval = qint64(m_timeoutTime / 2) * 1000;
    return int(qBound(qint64(0), interval, qint64(std::numeric_limits<int>::max())));
}

std::optional<QPoint> Settings::WindowPos() const {
    // A position exists only when saving is on and both coordinates were present in the store or
    // written since.
    if (!m_saveWindowPos || !m_posX || !m_posY)
        return std::nullopt;
    return QPoint(*m_posX, *m_posY);
}

QStringList Settings::LoadSettings(const SettingsEnvironment& environment) {
    m_programDir = environment.programDir;
    m_programFilePath = environment.programFilePath;
    m_autostartFolder = environment.autostartFolder;
    m_computerName = environment.computerName;
    m_userName = environment.userName;
    m_osVersionText = environment.osVersionText;

    // Checked before anything is written: the first write drops the unreadable lines. The file
    // is read at the first access.
    QStringList problems;
    m_store->allKeys();
    if (m_store->status() == QSettings::FormatError)
        problems.append(keepDamagedCopy());

    SettingsReader reader(*m_store);
    loadNick(reader, environment.arguments);
    m_colorR = reader.integer(QStringLiteral("ColorR"), 0);
    m_colorG = reader.integer(QStringLiteral("ColorG"), 0);
    m_colorB = reader.integer(QStringLiteral("ColorB"), 0);
    m_dontAskQuitQuestion = reader.boolean(QStringLiteral("DontAskQuitQuestion"), false);
    // The default follows the user's language id through languageFor; a stored value wins.
    m_language = reader.string(QStringLiteral("Language"), languageFor(environment.userLanguageId));
    m_isMale =
        reader.string(QStringLiteral("Gender"), QStringLiteral("Male")) == QStringLiteral("Male");
    m_alwaysPlayPrivSound = reader.boolean(QStringLiteral("AlwaysPlayPrivSound"), true);
    m_alwaysPlaySound = reader.boolean(QStringLiteral("AlwaysPlaySound"), true);
    for (int i = 0; i < 10; ++i)
        m_shortcutTexts[i] =
            reader.string(QStringLiteral("Shortcut") + QString::number((i + 1) % 10), QString());
    m_publicSize = reader.integer(QStringLiteral("Size"), 100);
    m_privSize = reader.integer(QStringLiteral("PrivSize"), 100);
    m_rememberLastDir = reader.boolean(QStringLiteral("RememberLastDir"), true);
    m_sealFiles = reader.boolean(QStringLiteral("SealFiles"), true);
    m_defaultDir = reader.string(QStringLiteral("DefaultDir"), QString());
    m_timeoutTime = reader.integer(QStringLiteral("TimeoutTime"), 30);
    m_logMessages = reader.boolean(QStringLiteral("LogMessages"), true);
    m_logPrivMessages = reader.boolean(QStringLiteral("LogPrivMessages"), false);

    // Without any address of its own the value stays missing and the address empty.
    const QString ipName = QStringLiteral("IPAddress");
    // The first local address is written only when no IPAddress value exists at all. A stored
    // address, even an empty one, is kept.
    if (!m_store->contains(ipName) && !environment.localIPv4Addresses.isEmpty())
        m_store->setValue(ipName, environment.localIPv4Addresses.first());
    m_ipAddress = reader.presentString(ipName).value_or(QString());

    m_showTopicAtStart = reader.boolean(QStringLiteral("ShowTopicAtStart"), true);
    m_showTimeInChatWindow = reader.boolean(QStringLiteral("ShowTimeInChatWindow"), false);
    m_timeFormat = reader.string(QStringLiteral("TimeFormat"), QStringLiteral("(hh:mm) "));
    m_higherPriority = reader.boolean(QStringLiteral("HigherPriority"), false);
    m_awayOnStart = reader.boolean(QStringLiteral("AwayOnStart"), false);
    m_startAwayText = reader.string(QStringLiteral("StartAwayText"), UnknownReason);
    m_autoAwayTime = reader.integer(QStringLiteral("AutoAwayTime"), 0);
    m_autoAwayText = reader.string(QStringLiteral("AutoAwayText"), UnknownReason);
    m_publicFontSize = reader.integer(QStringLiteral("PublicFontSize"), 8);
    m_privFontSize = reader.integer(QStringLiteral("PrivFontSize"), 8);
    m_saveWindowPos = reader.boolean(QStringLiteral("SaveWindowPos"), false);
    // Left empty when absent, which lets WindowPos tell a saved position from none.
    m_posY = reader.presentInteger(QStringLiteral("PosY"));
    m_posX = reader.presentInteger(QStringLiteral("PosX"));
    m_showPriv = reader.boolean(QStringLiteral("ShowPriv"), true);
    m_mute = reader.boolean(QStringLiteral("Mute"), false);
    m_skinName = reader.string(QStringLiteral("Skin"), QStringLiteral("default"));
    loadFonts(reader, environment);
    loadEvents(reader);

    m_awayReasons.Clear();
    // Only present values are taken and the gaps close up: AwayReason0 and AwayReason2 give a
    // table of two rows.
    for (int i = 0; i < MaxAwayReasons; ++i) {
        if (const std::optional<QString> reason = reader.presentString(awayReasonName(i)))
            m_awayReasons.SetCell(m_awayReasons.AddRow(), 0, *reason);
    }

    loadExtras(reader);
    loadServer(reader);
    loadGroups(reader);
    // Taken from the autostart entry on disk, not from the store.
    m_loadAtStartup = Autostart(m_autostartFolder, m_programFilePath).exists();

    problems += reader.problems();
    // Flushes the values written above, such as Nick and IPAddress, and reveals a store that
    // cannot be written.
    m_store->sync();
    if (m_store->status() == QSettings::AccessError)
        problems.append(QStringLiteral("The settings could not be saved to %1.")
                            .arg(QDir::toNativeSeparators(m_store->fileName())));
    return problems;
}

QString Settings::keepDamagedCopy() {
    const QString file = m_store->fileName();
    QString copy = file + QStringLiteral(".damaged");
    // Takes the first free name: file.damaged, then file.damaged.2, file.damaged.3 and so on, so
    // no earlier copy is overwritten.
    for (int i = 2; QFile::exists(copy); ++i)
        copy = file + QStringLiteral(".damaged.") + QString::number(i);
    const QString what =
        QStringLiteral("The settings file %1 has lines that could not be read: the values that "
                       "could be read are used, the others get their defaults, and the file is "
                       "rewritten without the unreadable lines. ")
            .arg(QDir::toNativeSeparators(file));
    // When the copy fails, the message says so and loading still goes on.
    if (QFile::copy(file, copy))
        return what + QStringLiteral("A copy of the damaged file is kept as %1.")
                          .arg(QDir::toNativeSeparators(copy));
    return what + QStringLiteral("No copy of the damaged file could be made as %1.")
                      .arg(QDir::toNativeSeparators(copy));
}

void Settings::loadNick(SettingsReader& reader, const QStringList& arguments) {
    const QString computerNick = nickFromComputerName(m_computerName);
    QString nick;
    // The last "-nick" wins. Its value is the next argument, or empty when "-nick" is the last
    // one, and an empty value ends as "(null)" below.
    const int nickSwitch = FindParam(arguments, QStringLiteral("-nick"));
    if (nickSwitch >= 0) {
        // Stored at once so that the name persists for later starts.
        nick = arguments.value(nickSwitch + 1).left(MaxNickLength);
        m_store->setValue(NickName, nick);
    } else if (!m_store->contains(NickName)) {
        nick = computerNick;
        m_store->setValue(NickName, nick);
    } else {
        // An empty stored nick gets the computer's name in memory only.
        nick = reader.string(NickName, computerNick).left(MaxNickLength);
        if (nick.isEmpty())
            nick = computerNick;
    }
    // Trimming comes after truncation, so the nick may end shorter than MaxNickLength. A nick of
    // blanks only becomes "(null)" in memory, while the store keeps what was written.
    nick = trimBlanks(nick);
    m_nick = nick.isEmpty() ? QStringLiteral("(null)") : nick;
}

void Settings::loadFonts(SettingsReader& reader, const SettingsEnvironment& environment) {
    // Without a fontInstalled check, every non-empty name counts as installed.
    const auto installed = [&](const QString& name) {
        return !name.isEmpty() && (!environment.fontInstalled || environment.fontInstalled(name));
    };
    // A font that is not installed is replaced in memory only; the store keeps the name.
    const QString publicFont =
        reader.string(QStringLiteral("Font_Public"), QStringLiteral("MS Sans Serif"));
    m_publicFontName = installed(publicFont) ? publicFont : environment.fallbackFontName;
    // The private font defaults to the public font actually in use, so a fallback for the public
    // font carries over.
    const QString privFont = reader.string(QStringLiteral("Font_Priv"), m_publicFontName);
    m_privFontName = installed(privFont) ? privFont : m_publicFontName;
}

QString Settings::shippedSound(TSoundEvent event) const {
    // Event Join gives <programDir>/sounds/join.wav with the platform's separators.
    return QDir::toNativeSeparators(m_programDir + QStringLiteral("/sounds/") +
                                    soundEventName(event).toLower() + QStringLiteral(".wav"));
}

QString Settings::storedSoundPath(const QString& path) const {
    // A path inside the program folder is kept relative to it: <programDir>/sounds/join.wav is
    // stored as sounds/join.wav. Any other path, and every path when the program folder is
    // unknown, is kept as given.
    const QString folder = QDir::cleanPath(m_programDir) + u'/';
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (m_programDir.isEmpty() || !clean.startsWith(folder))
        return path;
    return clean.mid(folder.size());
}

QString Settings::soundFilePath(const QString& stored) const {
    // Empty and absolute values pass unchanged; relative ones are joined to the program folder,
    // the reverse of storedSoundPath.
    if (stored.isEmpty() || !QDir::isRelativePath(QDir::fromNativeSeparators(stored)))
        return stored;
    return QDir::toNativeSeparators(m_programDir + u'/' + QDir::fromNativeSeparators(stored));
}

QStringList Settings::replaceMissingSounds() {
    QStringList missing;
    for (int i = 0; i < SoundEventCount; ++i) {
        const QString shipped = shippedSound(TSoundEvent(i));
        QString& path = m_soundPaths[i];
        // A path is replaced only when it is set, differs from the shipped file and is missing on
        // disk, and the shipped file exists. The replaced paths are returned to the caller.
        if (path.isEmpty() || path == shipped || QFileInfo::exists(path) ||
            !QFileInfo::exists(shipped))
            continue;
        missing.append(path);
        path = shipped;
    }
    return missing;
}

void Settings::loadEvents(SettingsReader& reader) {
    for (int i = 0; i < SoundEventCount; ++i) {
        const QString name = soundEventName(TSoundEvent(i));
        const QString stored = reader.string(QStringLiteral("SoundPath_") + name,
                                             storedSoundPath(shippedSound(TSoundEvent(i))));
        m_soundPaths[i] = soundFilePath(stored);
        m_useSound[i] = reader.boolean(QStringLiteral("UseSound_") + name, true);
        // Each sound in use starts marked for reload.
        m_soundReload[i] = m_useSound[i];
    }
    for (int i = 0; i < SoundEventCount; ++i)
        m_greyIcon[i] =
            reader.boolean(QStringLiteral("GreyIcon_") + soundEventName(TSoundEvent(i)), true);
    // ShowEvent values exist only from Join through NickChange; Public and Priv keep the true set
    // in the constructor.
    for (int i = index(TSoundEvent::Join); i <= index(TSoundEvent::NickChange); ++i)
        m_showEvent[i] =
            reader.boolean(QStringLiteral("ShowEvent_") + soundEventName(TSoundEvent(i)), true);
}

void Settings::loadExtras(SettingsReader& reader) {
    const QString packetKey = reader.string(QStringLiteral("PacketKey"),
                                            QLatin1StringView(ProtocolKeys::DefaultPacketKey));
    const QString bodyKey =
        reader.string(QStringLiteral("BodyKey"), QLatin1StringView(ProtocolKeys::DefaultBodyKey));
    const QString passwordKey = reader.string(QStringLiteral("PasswordKey"),
                                              QLatin1StringView(ProtocolKeys::DefaultPasswordKey));

    const QString codePageName = QStringLiteral("CodePage");
    const QString defaultPage = WireText::defaultFor(m_language);
    const std::optional<QString> page =
        WireText::fromName(reader.string(codePageName, defaultPage));
    // An unknown name is reported, and the language's default page is used instead.
    if (!page)
        reader.reportBadValue(codePageName,
                              QStringLiteral("a code page this system knows (for example "
                                             "windows-1250, windows-1251, windows-1252 or utf-8)"),
                              SettingsReader::usingDefault(defaultPage));
    m_codePage = page.value_or(defaultPage);

    const QString historyName = QStringLiteral("PaneHistoryLines");
    m_paneHistoryLines = reader.integer(historyName, DefaultPaneHistoryLines);
    // Zero is allowed; only negative counts are reported and replaced.
    if (m_paneHistoryLines < 0) {
        reader.reportBadValue(
            historyName, QStringLiteral("0 or more"),
            SettingsReader::usingDefault(QString::number(DefaultPaneHistoryLines)));
        m_paneHistoryLines = DefaultPaneHistoryLines;
    }
    m_desktopNotifications = reader.boolean(QStringLiteral("DesktopNotifications"), true);
    const QString historyDays = QStringLiteral("HistoryDays");
    m_historyDays = reader.integer(historyDays, 0);
    // HistoryDays must lie from 0 to MaxHistoryDays, and PendingDays below from 1 to
    // MaxPendingDays; values outside are reported and replaced by the default.
    if (m_historyDays < 0 || m_historyDays > MaxHistoryDays) {
        reader.reportBadValue(historyDays, QStringLiteral("0 to %1").arg(MaxHistoryDays),
                              SettingsReader::usingDefault(QStringLiteral("0")));
        m_historyDays = 0;
    }
    const QString pendingDays = QStringLiteral("PendingDays");
    m_pendingDays = reader.integer(pendingDays, DefaultPendingDays);
    if (m_pendingDays < 1 || m_pendingDays > MaxPendingDays) {
        reader.reportBadValue(pendingDays, QStringLiteral("1 to %1").arg(MaxPendingDays),
                              SettingsReader::usingDefault(QString::number(DefaultPendingDays)));
        m_pendingDays = DefaultPendingDays;
    }

    // The keys travel as bytes in the code page of the wire.
    const WireText wire(m_codePage);
    // Encoded with the code page resolved above, so CodePage must be read before the keys.
    m_keys.packetKey = wire.toWire(packetKey);
    m_keys.bodyKey = wire.toWire(bodyKey);
    m_keys.passwordKey = wire.toWire(passwordKey);
}

void Settings::loadServer(SettingsReader& reader) {
    // Any LAN value other than 0 means LAN mode, which is also the default when the value is
    // missing.
    m_lanMode = reader.integer(QStringLiteral("LAN"), 1) != 0;
    // New settings encrypt the relay session; a relay configured before TLS existed is plain.
    const bool configuredBefore =
        !reader.presentString(QStringLiteral("ServerAddress")).value_or(QString()).isEmpty();
    m_serverAddress = reader.string(QStringLiteral("ServerAddress"), QString());
    m_serverTls = reader.boolean(QStringLiteral("ServerTLS"), !configuredBefore);
    const QString portName = QStringLiteral("ServerPort");
    m_serverPort = reader.integer(portName, DefaultServerPort);
    // Ports outside 1 to 65535 are reported and replaced by DefaultServerPort.
    if (m_serverPort < 1 || m_serverPort > 65535) {
        reader.reportBadValue(portName, QStringLiteral("a port from 1 to 65535"),
                              SettingsReader::usingDefault(QString::number(DefaultServerPort)));
        m_serverPort = DefaultServerPort;
    }
    m_loginName = reader.string(QStringLiteral("LoginName"), QString());
}

void Settings::loadGroups(SettingsReader& reader) {
    const auto valueNames = [this](const QString& group) {
        // childKeys lists only the values directly inside the group. beginGroup and endGroup must
        // pair up, or later keys would be read inside the group.
        m_store->beginGroup(group);
        const QStringList names = m_store->childKeys();
        m_store->endGroup();
        return names;
    };
    m_privSounds.Clear();
    for (const QString& name : valueNames(SoundsGroup)) {
        const int row = m_privSounds.AddRow();
        // Value names are stored escaped and decoded here. The second cell holds the sound file,
        // empty when the value is not present.
        m_privSounds.SetCell(row, 0, decodeValueName(name));
        m_privSounds.SetCell(row, 1,
                             reader.presentString(SoundsGroup + u'/' + name).value_or(QString()));
    }
    // Only the names matter here; the data is empty.
    m_ignoreList.Clear();
    for (const QString& name : valueNames(IgnoredGroup))
        m_ignoreList.SetCell(m_ignoreList.AddRow(), 0, decodeValueName(name));
}

bool Settings::finishWrite(const QString& name, bool valueChanged) {
    // Syncs on every write so that status reflects this value. changed is still emitted when the
    // sync failed.
    m_store->sync();
    if (valueChanged)
        Q_EMIT changed(name);
    return m_store->status() == QSettings::NoError;
}

bool Settings::writeNick(const QString& nick) {
    // Stores and syncs the nick, unlike setNick below, which changes it in memory and emits
    // changed without touching the store.
    const bool valueChanged = m_nick != nick;
    m_nick = nick;
    m_store->setValue(NickName, nick);
    return finishWrite(NickName, valueChanged);
}

void Settings::setNick(const QString& nick) {
    if (m_nick == nick)
        return;
    m_nick = nick;
    Q_EMIT changed(NickName);
}

bool Settings::writeShowPriv(bool on) {
    const bool valueChanged = m_showPriv != on;
    m_showPriv = on;
    m_store->setValue(QStringLiteral("ShowPriv"), on ? 1 : 0);
    return finishWrite(QStringLiteral("ShowPriv"), valueChanged);
}

bool Settings::writeMute(bool on) {
    const bool valueChanged = m_mute != on;
    m_mute = on;
    m_store->setValue(QStringLiteral("Mute"), on ? 1 : 0);
    return finishWrite(QStringLiteral("Mute"), valueChanged);
}

bool Settings::writeSkin(const QString& skinName) {
    const bool valueChanged = m_skinName != skinName;
    m_skinName = skinName;
    m_store->setValue(QStringLiteral("Skin"), skinName);
    return finishWrite(QStringLiteral("Skin"), valueChanged);
}

bool Settings::writeDefaultDir(const QString& dir) {
    const bool valueChanged = m_defaultDir != dir;
    m_defaultDir = dir;
    m_store->setValue(QStringLiteral("DefaultDir"), dir);
    return finishWrite(QStringLiteral("DefaultDir"), valueChanged);
}

bool Settings::writeAwayReasons() {
    // Rows past MaxAwayReasons are dropped. The names from count upwards are removed, so a shorter
    // list leaves no old entries behind.
    const int count = qMin(m_awayReasons.RowCount(), MaxAwayReasons);
    for (int i = 0; i < count; ++i)
        m_store->setValue(awayReasonName(i), m_awayReasons.GetCell(i, 0));
    for (int i = count; i < MaxAwayReasons; ++i)
        m_store->remove(awayReasonName(i));
    // Reports a change on every call, whether or not the list differs.
    return finishWrite(QStringLiteral("AwayReasons"), true);
}

bool Settings::writeWindowPos(int x, int y) {
    // With saving off, nothing is written and success is returned.
    if (!m_saveWindowPos)
        return true;
    const bool valueChanged = m_posX != x || m_posY != y;
    m_posX = x;
    m_posY = y;
    m_store->setValue(QStringLiteral("PosY"), y);
    m_store->setValue(QStringLiteral("PosX"), x);
    return finishWrite(QStringLiteral("WindowPos"), valueChanged);
}

bool Settings::writeIgnoreList() {
    // The group is rebuilt from scratch, so nicks taken out of the list disappear and duplicates
    // collapse into one value.
    m_store->remove(IgnoredGroup);
    for (int row = 0; row < m_ignoreList.RowCount(); ++row) {
        // A value needs a name: an empty entry cannot be stored.
        const QString nick = m_ignoreList.GetCell(row, 0);
        if (!nick.isEmpty())
            m_store->setValue(IgnoredGroup + u'/' + encodeValueName(nick), QString());
    }
    return finishWrite(IgnoredGroup, true);
}

bool Settings::setLoadAtStartup(bool on, QString* error) {
    const Autostart autostart(m_autostartFolder, m_programFilePath);
    const bool ok = autostart.setEnabled(on, error);
    // The flag follows what exists on disk afterwards, not the request. A failed change therefore
    // leaves the flag as it was and emits no signal, while the return value is setEnabled's.
    const bool now = autostart.exists();
    const bool valueChanged = m_loadAtStartup != now;
    m_loadAtStartup = now;
    if (valueChanged)
        Q_EMIT changed(QStringLiteral("LoadAtStartup"));
    return ok;
}

} // namespace mx

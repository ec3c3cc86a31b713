/*
 * Tests the settings layer against a real INI file in a temporary folder, plus the helpers for
 * autostart entries, data and log paths, system information and process priority. Store supplies
 * each test with a fresh folder and a fixed SettingsEnvironment, so a load depends only on what
 * the test first wrote with preset() or writeRaw(). A test fills the file, calls load() to build a
 * Settings object and collect its problems, then checks the getters and reads the file back with
 * stored(). Because every call opens the file anew, a second load() sees exactly what earlier
 * writes left on disk.
 */
#include "TestSupport.h"
#include "shell/Autostart.h"
#include "shell/ProcessPriority.h"
#include "shell/SessionPaths.h"
#include "shell/Settings.h"
#include "shell/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// The one font the fake environment treats as the fallback; fontInstalled accepts it and
// Liberation Sans, and nothing else.
const QString InstalledFont = QStringLiteral("DejaVu Sans");

// Each Store owns its own QTemporaryDir, so no file written by one test can be seen by another.
struct Store {
    QTemporaryDir dir;
    QString iniPath() const { return dir.filePath(QStringLiteral("murmurax.ini")); }
    QString autostartFolder() const { return dir.filePath(QStringLiteral("autostart")); }

    // These are the machine facts LoadSettings sees. programDir is the folder relative sound paths
    // resolve against, the first local address becomes the default IPAddress, and the computer
    // name supplies the default nick.
    SettingsEnvironment environment(const QStringList& arguments = {}) const {
        SettingsEnvironment environment;
        environment.programDir = QStringLiteral("/opt/mx");
        environment.programFilePath = QStringLiteral("/opt/mx/murmurax");
        environment.computerName = QStringLiteral("OFFICE-PC");
        environment.userName = QStringLiteral("ann");
        environment.arguments = arguments;
        environment.userLanguageId = 0x0409;
        environment.localIPv4Addresses = {QStringLiteral("10.1.2.3"), QStringLiteral("10.9.9.9")};
        environment.fontInstalled = [](const QString& name) {
            return name == InstalledFont || name == u"Liberation Sans";
        };
        environment.fallbackFontName = InstalledFont;
        environment.autostartFolder = autostartFolder();
        return environment;
    }

    // A loaded store; the load's messages land in problems.
    std::unique_ptr<Settings> load(const SettingsEnvironment& environment) {
        // Each call makes a new Settings on the same file, so a later load reads what an earlier
        // Settings object wrote.
        auto settings = std::make_unique<Settings>(Settings::openStore(iniPath()));
        problems = settings->LoadSettings(environment);
        return settings;
    }
    std::unique_ptr<Settings> load() { return load(environment()); }

    // The QSettings here is destroyed when the function returns, which writes its values to the
    // file before any later load opens it.
    void preset(const QList<std::pair<QString, QVariant>>& values) const {
        QSettings ini(iniPath(), QSettings::IniFormat);
        for (const auto& [name, value] : values)
            ini.setValue(name, value);
    }
    // A failing QVERIFY here returns only from writeRaw, not from the calling test.
    void writeRaw(const QByteArray& text) const {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A fresh QSettings reads the file as it is now. A missing key gives an invalid QVariant,
    // which is how the tests tell "not stored" from "stored empty".
    QVariant stored(const QString& name) const {
        return QSettings(iniPath(), QSettings::IniFormat).value(name);
    }

    // Replaced by every load() call, so it always holds the messages of the latest load only.
    QStringList problems;
};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartWritesEveryDefault() {
        Store store;
        auto settings = store.load();
        QVERIFY2(store.problems.isEmpty(), qPrintable(store.problems.join(u'\n')));

        // The nick is the computer name OFFICE-PC with the letters after the first lowered, giving
        // Office-pc. The public font is stored as MS Sans Serif even though the fake environment
        // does not have it installed.
        QMap<QString, QString> expected = {
            {u"Nick"_s, u"Office-pc"_s},
            {u"ColorR"_s, u"0"_s},
            {u"ColorG"_s, u"0"_s},
            {u"ColorB"_s, u"0"_s},
            {u"DontAskQuitQuestion"_s, u"0"_s},
            {u"Language"_s, u"English"_s},
            {u"Gender"_s, u"Male"_s},
            {u"AlwaysPlayPrivSound"_s, u"1"_s},
            {u"AlwaysPlaySound"_s, u"1"_s},
            {u"Size"_s, u"100"_s},
            {u"PrivSize"_s, u"100"_s},
            {u"RememberLastDir"_s, u"1"_s},
            {u"SealFiles"_s, u"1"_s},
            {u"DefaultDir"_s, QString()},
            {u"TimeoutTime"_s, u"30"_s},
            {u"LogMessages"_s, u"1"_s},
            {u"LogPrivMessages"_s, u"0"_s},
            {u"IPAddress"_s, u"10.1.2.3"_s},
            {u"ShowTopicAtStart"_s, u"1"_s},
            {u"ShowTimeInChatWindow"_s, u"0"_s},
            {u"TimeFormat"_s, u"(hh:mm) "_s},
            {u"HigherPriority"_s, u"0"_s},
            {u"AwayOnStart"_s, u"0"_s},
            {u"StartAwayText"_s, u"<Unknown Reason>"_s},
            {u"AutoAwayTime"_s, u"0"_s},
            {u"AutoAwayText"_s, u"<Unknown Reason>"_s},
            {u"PublicFontSize"_s, u"8"_s},
            {u"PrivFontSize"_s, u"8"_s},
            {u"SaveWindowPos"_s, u"0"_s},
            {u"ShowPriv"_s, u"1"_s},
            {u"Mute"_s, u"0"_s},
            {u"Skin"_s, u"default"_s},
            {u"Font_Public"_s, u"MS Sans Serif"_s},
            // The private font defaults to the public font in use, here the fallback.
            {u"Font_Priv"_s, InstalledFont},
            {u"PacketKey"_s, u"Murmurax"_s},
            {u"BodyKey"_s, u"70461"_s},
            {u"PasswordKey"_s, u"Vortel"_s},
            {u"CodePage"_s, u"windows-1252"_s},
            {u"LAN"_s, u"1"_s},
            {u"ServerAddress"_s, QString()},
            {u"ServerPort"_s, u"22987"_s},
            {u"LoginName"_s, QString()},
            {u"ServerTLS"_s, u"1"_s},
            {u"PaneHistoryLines"_s, u"10000"_s},
            {u"DesktopNotifications"_s, u"1"_s},
            {u"HistoryDays"_s, u"0"_s},
            {u"PendingDays"_s, u"7"_s},
        };
        // Ten shortcut slots, Shortcut0 to Shortcut9, all stored empty.
        for (int digit = 0; digit < 10; ++digit)
            expected.insert(u"Shortcut"_s + QString::number(digit), QString());
        // Every event gets a sound path, a use-sound flag and a grey-icon flag. Public and Priv
        // get no ShowEvent key.
        for (const QString& event :
             {u"Public"_s, u"Join"_s, u"Leave"_s, u"TimeOut"_s, u"Resurrect"_s, u"Away"_s,
              u"AwayEnd"_s, u"TopicSet"_s, u"NickChange"_s, u"Priv"_s}) {
            // Relative to the data folder: another copy of the program finds its own.
            expected.insert(u"SoundPath_"_s + event, u"sounds/"_s + event.toLower() + u".wav"_s);
            expected.insert(u"UseSound_"_s + event, u"1"_s);
            expected.insert(u"GreyIcon_"_s + event, u"1"_s);
            if (event != u"Public" && event != u"Priv")
                expected.insert(u"ShowEvent_"_s + event, u"1"_s);
        }

        // Exactly these values: no PosX/PosY, no AwayReason, nothing in Sounds or Ignored.
        QSettings ini(store.iniPath(), QSettings::IniFormat);
        // QMap keeps its keys in QString order, and QStringList::sort uses the same ordering, so
        // an equal pair of lists means no key is missing and none is extra.
        QStringList keys = ini.allKeys();
        keys.sort();
        QCOMPARE(keys, expected.keys());
        // Every value is compared as text, so each default must have been stored in exactly this
        // form, for example 1 rather than true.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(ini.value(it.key()).toString(), it.value());

        QCOMPARE(settings->Nick(), u"Office-pc"_s);
        QCOMPARE(settings->IPAddress(), u"10.1.2.3"_s);
        // The stored public font is not installed, so the font in use is the environment's
        // fallback.
        QCOMPARE(settings->PublicFontName(), InstalledFont);
        QCOMPARE(settings->PrivFontName(), InstalledFont);
        QVERIFY(settings->IsMale());
        QCOMPARE(settings->TimeoutTime(), 30);
        // Half of the 30 s timeout, in milliseconds.
        QCOMPARE(settings->KeepAliveIntervalMs(), 15000);
        // The stored relative path sounds/nickchange.wav resolves against programDir /opt/mx.
        QCOMPARE(settings->SoundPaths(TSoundEvent::NickChange), u"/opt/mx/sounds/nickchange.wav"_s);
        // SoundReload follows UseSound: with every UseSound on, both are true. The next test shows
        // UseSound_Join 0 turning SoundReload off.
        QVERIFY(settings->SoundReload(TSoundEvent::Public) &&
                settings->SoundReload(TSoundEvent::Priv));
        QVERIFY(!settings->WindowPos().has_value());
        QVERIFY(!settings->LoadAtStartup());
        QCOMPARE(settings->AwayReasons().RowCount(), 0);
        QCOMPARE(settings->PrivSounds().RowCount(), 0);
        QCOMPARE(settings->IgnoreList().RowCount(), 0);
        QCOMPARE(settings->Keys().packetKey, QByteArray("Murmurax"));
        QCOMPARE(settings->CodePage(), u"windows-1252"_s);
        QCOMPARE(settings->ComputerName(), u"OFFICE-PC"_s);
    }

    void noAddressLeavesIPAddressMissing() {
        Store store;
        SettingsEnvironment environment = store.environment();
        environment.localIPv4Addresses.clear();
        auto settings = store.load(environment);
        QVERIFY(settings->IPAddress().isEmpty());
        QVERIFY(!store.stored(u"IPAddress"_s).isValid());
    }

    void secondStartReadsWhatIsStored() {
        Store store;
        // A full second-start store. Some values are written as text, such as Mute as "true" and
        // GreyIcon_Priv as "false", and must still be read as booleans.
        store.preset({{u"Nick"_s, u"Zed"_s},
                      {u"ColorR"_s, 200},
                      {u"Gender"_s, u"Female"_s},
                      {u"Language"_s, u"Polski"_s},
                      {u"Size"_s, 200}, // only the dialog limits it
                      {u"TimeoutTime"_s, 0},
                      {u"Shortcut1"_s, u"hi, all"_s},
                      {u"Shortcut0"_s, u"bye"_s},
                      {u"Mute"_s, u"true"_s},
                      {u"Skin"_s, u"dark"_s},
                      {u"IPAddress"_s, u"10.9.9.9"_s},
                      {u"Font_Public"_s, u"Liberation Sans"_s},
                      {u"Font_Priv"_s, u"Comic Sans MS"_s},
                      {u"UseSound_Join"_s, 0},
                      {u"GreyIcon_Priv"_s, u"false"_s},
                      {u"ShowEvent_Away"_s, 0},
                      {u"SaveWindowPos"_s, 1},
                      {u"PosX"_s, 40},
                      {u"PosY"_s, -7},
                      {u"AwayReason0"_s, u"lunch"_s},
                      {u"AwayReason1"_s, u"meeting"_s},
                      {u"AwayReason4"_s, u"gap before me"_s},
                      {u"Sounds/10.0.0.7"_s, u"/x/a.wav"_s},
                      {u"Ignored/Bob"_s, QString()}});
        auto settings = store.load();
        QVERIFY2(store.problems.isEmpty(), qPrintable(store.problems.join(u'\n')));

        QCOMPARE(settings->Nick(), u"Zed"_s);
        QCOMPARE(settings->ColorR(), 200);
        QVERIFY(!settings->IsMale());
        QCOMPARE(settings->Language(), u"Polski"_s);
        QCOMPARE(settings->PublicSize(), 200);
        // A zero timeout is kept as stored and turns the keep-alive interval off, to 0 ms.
        QCOMPARE(settings->TimeoutTime(), 0);
        QCOMPARE(settings->KeepAliveIntervalMs(), 0);
        // ShortcutTexts() starts with Shortcut1 and ends with Shortcut0.
        QCOMPARE(settings->ShortcutTexts().first(), u"hi, all"_s);
        QCOMPARE(settings->ShortcutTexts().last(), u"bye"_s);
        QVERIFY(settings->Mute());
        QCOMPARE(settings->SkinName(), u"dark"_s);
        QCOMPARE(settings->IPAddress(), u"10.9.9.9"_s);
        QCOMPARE(settings->PublicFontName(), u"Liberation Sans"_s);
        // Not installed: the public font in use, and the stored name stays.
        QCOMPARE(settings->PrivFontName(), u"Liberation Sans"_s);
        QCOMPARE(store.stored(u"Font_Priv"_s).toString(), u"Comic Sans MS"_s);
        QVERIFY(!settings->UseSound(TSoundEvent::Join));
        QVERIFY(!settings->SoundReload(TSoundEvent::Join));
        QVERIFY(settings->SoundReload(TSoundEvent::Leave));
        QVERIFY(!settings->GreyIcon(TSoundEvent::Priv));
        QVERIFY(!settings->ShowEvent(TSoundEvent::Away));
        QVERIFY(settings->ShowEvent(TSoundEvent::Public));
        // SaveWindowPos is on and both coordinates are present, so the position is used, including
        // the negative PosY.
        QCOMPARE(settings->WindowPos(), std::optional<QPoint>(QPoint(40, -7)));
        // AwayReason0, 1 and 4 become three consecutive rows. The gap is closed up, so reason 4
        // lands in row 2.
        QCOMPARE(settings->AwayReasons().RowCount(), 3);
        QCOMPARE(settings->AwayReasons().GetCell(2, 0), u"gap before me"_s);
        // Sounds/ keys are addresses and their values are file paths. Ignored/ keys are nicks with
        // empty values.
        QCOMPARE(settings->PrivSounds().RowCount(), 1);
        QCOMPARE(settings->PrivSounds().GetCell(0, 0), u"10.0.0.7"_s);
        QCOMPARE(settings->PrivSounds().GetCell(0, 1), u"/x/a.wav"_s);
        QCOMPARE(settings->IgnoreList().RowCount(), 1);
        QCOMPARE(settings->IgnoreList().GetCell(0, 0), u"Bob"_s);
        // Polish text on the wire unless the user chose otherwise.
        QCOMPARE(settings->CodePage(), u"windows-1250"_s);
    }

    // A position is used only when SaveWindowPos is 1 and both PosX and PosY are stored. The last
    // row leaves PosY out.
    void windowPositionNeedsTheOptionAndBothValues_data() {
        QTest::addColumn<int>("saveWindowPos");
        QTest::addColumn<bool>("withPosY");
        QTest::addColumn<bool>("expected");
        QTest::newRow("on, both") << 1 << true << true;
        QTest::newRow("off") << 0 << true << false;
        QTest::newRow("only PosX") << 1 << false << false;
    }
    void windowPositionNeedsTheOptionAndBothValues() {
        QFETCH(int, saveWindowPos);
        QFETCH(bool, withPosY);
        QFETCH(bool, expected);
        Store store;
        store.preset({{u"SaveWindowPos"_s, saveWindowPos}, {u"PosX"_s, 10}});
        if (withPosY)
            store.preset({{u"PosY"_s, 20}});
        QCOMPARE(store.load()->WindowPos().has_value(), expected);
    }

    // Each row gives the stored Nick, where invalid means absent, the command line, and the
    // computer name. It then expects the nick in use and the Nick text in the file afterwards.
    void nick_data() {
        QTest::addColumn<QVariant>("storedNick"); // invalid: no value
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("computerName");
        QTest::addColumn<QString>("expectedNick");
        QTest::addColumn<QVariant>("expectedStored");
        const QVariant none;
        const QString office = u"OFFICE-PC"_s;
        const QString longName = u"abcdefghijklmnopqrstuvwxyz0123"_s;
        // A stored nick is trimmed for use, but the file keeps the blanks.
        QTest::newRow("blanks around Ann") << QVariant(u"   Ann  "_s) << QStringList() << office
                                           << u"Ann"_s << QVariant(u"   Ann  "_s);
        // Trimming leaves nothing, so the nick in use is "(null)" and the stored blanks stay
        // untouched.
        QTest::newRow("only blanks")
            << QVariant(u"   "_s) << QStringList() << office << u"(null)"_s << QVariant(u"   "_s);
        // An empty stored nick falls back to the computer name in memory, and the file stays
        // empty.
        QTest::newRow("empty: computer name in memory only")
            << QVariant(QString()) << QStringList() << office << u"Office-pc"_s
            << QVariant(QString());
        // longName has 30 characters. Only the first 26, a to z, are used, while the file keeps
        // all 30.
        QTest::newRow("cut to 26") << QVariant(longName) << QStringList() << office
                                   << longName.left(26) << QVariant(longName);
        // Without a stored nick the computer name is used and also stored. Only ASCII A-Z after
        // the first character are lowered, so Ó and Ź stay capitals in ŁÓdŹ-pc2.
        QTest::newRow("missing, only A-Z lowered")
            << none << QStringList() << u"ŁÓDŹ-PC2"_s << u"ŁÓdŹ-pc2"_s << QVariant(u"ŁÓdŹ-pc2"_s);
        // No stored nick and no computer name give "(null)" in use. stored() compares with
        // toString(), so an absent key and an empty value both pass here.
        QTest::newRow("missing, no computer name")
            << none << QStringList() << QString() << u"(null)"_s << QVariant(QString());
        // A -nick value replaces the stored nick both in use and in the file.
        QTest::newRow("-nick Bob replaces Zed")
            << QVariant(u"Zed"_s) << QStringList{u"-nick"_s, u"Bob"_s} << office << u"Bob"_s
            << QVariant(u"Bob"_s);
        // A -NICK with no value after it still counts: the nick in use becomes "(null)" and the
        // stored Zed is replaced by an empty value.
        QTest::newRow("-NICK last, nothing after")
            << QVariant(u"Zed"_s) << QStringList{u"-tray"_s, u"-NICK"_s} << office << u"(null)"_s
            << QVariant(QString());
        // Option names match without regard to case, and the last -nick on the command line
        // decides.
        QTest::newRow("last -nick wins")
            << none << QStringList{u"-nick"_s, u"Al"_s, u"-Nick"_s, u"Cy"_s} << office << u"Cy"_s
            << QVariant(u"Cy"_s);
        // A command-line nick is stored untrimmed, with its blanks, but trimmed in use.
        QTest::newRow("-nick stored as given, trimmed in use")
            << none << QStringList{u"-nick"_s, u" Dee "_s} << office << u"Dee"_s
            << QVariant(u" Dee "_s);
        // Unlike a stored nick, a command-line nick is cut to 26 characters before it is stored.
        QTest::newRow("-nick cut to 26") << none << QStringList{u"-nick"_s, longName} << office
                                         << longName.left(26) << QVariant(longName.left(26));
    }
    void nick() {
        QFETCH(QVariant, storedNick);
        QFETCH(QStringList, arguments);
        QFETCH(QString, computerName);
        QFETCH(QString, expectedNick);
        QFETCH(QVariant, expectedStored);
        Store store;
        // An invalid storedNick means the Nick key is never written.
        if (storedNick.isValid())
            store.preset({{u"Nick"_s, storedNick}});
        SettingsEnvironment environment = store.environment(arguments);
        // This replaces the OFFICE-PC default, including with an empty name.
        environment.computerName = computerName;
        QCOMPARE(store.load(environment)->Nick(), expectedNick);
        QCOMPARE(store.stored(u"Nick"_s).toString(), expectedStored.toString());
    }

    // Only the exact text Male counts as male. Other spellings, and Female, give IsMale() false.
    void genderIsCaseSensitive_data() {
        QTest::addColumn<QString>("gender");
        QTest::addColumn<bool>("male");
        QTest::newRow("Male") << u"Male"_s << true;
        QTest::newRow("male") << u"male"_s << false;
        QTest::newRow("MALE") << u"MALE"_s << false;
        QTest::newRow("Female") << u"Female"_s << false;
    }
    void genderIsCaseSensitive() {
        QFETCH(QString, gender);
        QFETCH(bool, male);
        Store store;
        store.preset({{u"Gender"_s, gender}});
        QCOMPARE(store.load()->IsMale(), male);
    }

    // The user language id chooses the default language and code page, and both are written to the
    // store on first start. Polish and Romanian get windows-1250. UK English and German both get
    // English with windows-1252.
    void languageFollowsTheUserLanguage_data() {
        QTest::addColumn<int>("languageId");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("Polish") << 0x0415 << u"Polski"_s << u"windows-1250"_s;
        QTest::newRow("Romanian") << 0x0418 << u"Romanian"_s << u"windows-1250"_s;
        QTest::newRow("English UK") << 0x0809 << u"English"_s << u"windows-1252"_s;
        QTest::newRow("German") << 0x0407 << u"English"_s << u"windows-1252"_s;
    }
    void languageFollowsTheUserLanguage() {
        QFETCH(int, languageId);
        QFETCH(QString, language);
        QFETCH(QString, codePage);
        Store store;
        SettingsEnvironment environment = store.environment();
        environment.userLanguageId = languageId;
        QCOMPARE(store.load(environment)->Language(), language);
        QCOMPARE(store.stored(u"Language"_s).toString(), language);
        QCOMPARE(store.stored(u"CodePage"_s).toString(), codePage);
    }

    // Maps locales to the language ids used above. A locale with no id of its own, such as
    // Japanese, gets the same id as US English.
    void windowsLanguageIds() {
        QCOMPARE(SystemInfo::windowsLanguageId(QLocale(QLocale::Polish, QLocale::Poland)), 0x0415);
        QCOMPARE(SystemInfo::windowsLanguageId(QLocale(QLocale::Romanian, QLocale::Romania)),
                 0x0418);
        QCOMPARE(SystemInfo::windowsLanguageId(QLocale(QLocale::English, QLocale::UnitedStates)),
                 0x0409);
        QCOMPARE(SystemInfo::windowsLanguageId(QLocale(QLocale::English, QLocale::UnitedKingdom)),
                 0x0809);
        QCOMPARE(SystemInfo::windowsLanguageId(QLocale(QLocale::Japanese, QLocale::Japan)), 0x0409);
    }

    void badValuesAreReportedOnceAndKept() {
        Store store;
        // Six of these values cannot be read as their setting's type. Skin holds a value that
        // QSettings reads back as a QRect rather than text, and PaneHistoryLines is negative.
        // PosY=5 and ShowPriv=0 are valid.
        MX_CHECKED(store.writeRaw("[General]\n"
                                  "TimeoutTime=abc\n"
                                  "Mute=maybe\n"
                                  "SaveWindowPos=1\n"
                                  "PosX=left\n"
                                  "PosY=5\n"
                                  "CodePage=klingon-7\n"
                                  "Skin=@Rect(1 2 3 4)\n"
                                  "ShowPriv=0\n"
                                  "PaneHistoryLines=-5\n"));
        auto settings = store.load();
        // Exactly one problem per bad key, and each message names its key in double quotes.
        QCOMPARE(store.problems.size(), 6);
        for (const QString& name : {u"TimeoutTime"_s, u"Mute"_s, u"PosX"_s, u"CodePage"_s,
                                    u"Skin"_s, u"PaneHistoryLines"_s})
            QCOMPARE(store.problems.filter(u'"' + name + u'"').size(), 1);
        // The first message is about TimeoutTime, the first bad line, and quotes the bad text abc.
        QVERIFY(store.problems.first().contains(u"abc"));

        // Every bad value falls back to its default in memory. PosX is bad, so there is no window
        // position even though SaveWindowPos and PosY are fine.
        QCOMPARE(settings->TimeoutTime(), 30);
        QVERIFY(!settings->Mute());
        QVERIFY(!settings->WindowPos().has_value());
        QCOMPARE(settings->CodePage(), u"windows-1252"_s);
        QCOMPARE(settings->SkinName(), u"default"_s);
        QCOMPARE(settings->PaneHistoryLines(), Settings::DefaultPaneHistoryLines);
        // The load went on past the bad values and completed the store.
        QVERIFY(!settings->ShowPriv());
        QCOMPARE(store.stored(u"PasswordKey"_s).toString(), u"Vortel"_s);
        QVERIFY(store.stored(u"ShowEvent_NickChange"_s).isValid());
        // The user's text is not overwritten.
        QCOMPARE(store.stored(u"TimeoutTime"_s).toString(), u"abc"_s);
        QCOMPARE(store.stored(u"Mute"_s).toString(), u"maybe"_s);
        QCOMPARE(store.stored(u"CodePage"_s).toString(), u"klingon-7"_s);
        QCOMPARE(store.stored(u"Skin"_s).toRect(), QRect(1, 2, 3, 4));
    }

    void aDamagedFileIsCopiedBeforeItIsRewritten() {
        Store store;
        // The file has a line without an equals sign between two good lines. The good values on
        // both sides of it are still read.
        const QByteArray damaged = "[General]\nTimeoutTime=45\nthis line is broken\nMute=1\n";
        MX_CHECKED(store.writeRaw(damaged));
        // A copy from an earlier time stays as it is.
        QVERIFY(QFile(store.iniPath() + u".damaged"_s).open(QIODevice::WriteOnly));
        auto settings = store.load();
        QCOMPARE(settings->TimeoutTime(), 45);
        QVERIFY(settings->Mute());
        // The one problem says the file was rewritten and names the backup copy. That copy is
        // .damaged.2 because a .damaged file already exists.
        QCOMPARE(store.problems.size(), 1);
        const QString copy = store.iniPath() + u".damaged.2"_s;
        QVERIFY2(store.problems.first().contains(u"rewritten"_s) &&
                     store.problems.first().contains(copy),
                 qPrintable(store.problems.first()));
        QFile kept(copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The backup holds the damaged bytes unchanged, and the older .damaged copy is still
        // empty.
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(QFileInfo(store.iniPath() + u".damaged"_s).size(), 0);
    }

    // A stored PacketKey and CodePage override the defaults, while BodyKey, which is not stored
    // here, keeps its default.
    void protocolKeysComeFromTheStore() {
        Store store;
        store.preset({{u"PacketKey"_s, u"Zamek"_s}, {u"CodePage"_s, u"utf-8"_s}});
        auto settings = store.load();
        QCOMPARE(settings->Keys().packetKey, QByteArray("Zamek"));
        QCOMPARE(settings->Keys().bodyKey, QByteArray("70461"));
        QCOMPARE(settings->CodePage(), u"utf-8"_s);
    }

    void writersUpdateFieldAndStore() {
        Store store;
        auto settings = store.load();
        // Each change emits changed with the key name as its first argument.
        QSignalSpy changed(settings.get(), &Settings::changed);
        QVERIFY(settings->writeNick(u"Eve"_s));
        QVERIFY(settings->writeMute(true));
        // Writing a value the setting already has succeeds but emits nothing. So six writes give
        // five signals.
        QVERIFY(settings->writeMute(true)); // unchanged: no second signal
        QVERIFY(settings->writeShowPriv(false));
        QVERIFY(settings->writeSkin(u"blue"_s));
        QVERIFY(settings->writeDefaultDir(u"/home/ann/in"_s));
        QCOMPARE(changed.size(), 5);
        QCOMPARE(changed.first().first().toString(), u"Nick"_s);

        // setIPAddress changes only the value in memory. A later load still reads the first-start
        // address 10.1.2.3.
        settings->setIPAddress(u"10.0.0.99"_s);
        QCOMPARE(settings->IPAddress(), u"10.0.0.99"_s);

        // With SaveWindowPos off, writeWindowPos reports success but writes no PosX or PosY.
        QVERIFY(settings->writeWindowPos(5, 6)); // SaveWindowPos off: nothing stored
        QVERIFY(!store.stored(u"PosX"_s).isValid());

        // A second Settings on the same file reads back every value written above.
        auto again = store.load();
        QCOMPARE(again->Nick(), u"Eve"_s);
        QVERIFY(again->Mute());
        QVERIFY(!again->ShowPriv());
        QCOMPARE(again->SkinName(), u"blue"_s);
        QCOMPARE(again->DefaultDir(), u"/home/ann/in"_s);
        QCOMPARE(again->IPAddress(), u"10.1.2.3"_s);
    }

    void awayReasonsAreRewrittenAsAWhole() {
        Store store;
        // SaveWindowPos is on here, so writeWindowPos below really stores the position.
        store.preset({{u"SaveWindowPos"_s, 1}});
        for (int i = 0; i < 5; ++i)
            store.preset({{u"AwayReason"_s + QString::number(i), u"old"_s + QString::number(i)}});
        auto settings = store.load();
        TAdvancedArray& reasons = settings->AwayReasons();
        // The in-memory reasons are replaced: five old rows become two new ones.
        reasons.Clear();
        for (const QString& reason : {u"tea"_s, u"call"_s})
            reasons.SetCell(reasons.AddRow(), 0, reason);
        QVERIFY(settings->writeAwayReasons());
        QVERIFY(settings->writeWindowPos(11, 22));

        QCOMPARE(store.stored(u"AwayReason0"_s).toString(), u"tea"_s);
        QCOMPARE(store.stored(u"AwayReason1"_s).toString(), u"call"_s);
        // All old keys from AwayReason2 up are gone, so writing the reasons replaces the whole
        // list rather than updating rows in place.
        for (int i = 2; i < 10; ++i)
            QVERIFY(!store.stored(u"AwayReason"_s + QString::number(i)).isValid());
        QCOMPARE(store.load()->WindowPos(), std::optional<QPoint>(QPoint(11, 22)));
    }

    void ignoreListSurvivesAnyNick() {
        Store store;
        // Old must be gone after the rewrite, because the read-back list must equal exactly the
        // four new nicks.
        store.preset({{u"Ignored/Old"_s, QString()}});
        auto settings = store.load();
        TAdvancedArray& ignored = settings->IgnoreList();
        ignored.Clear();
        // The nicks contain a slash, a backslash, something that looks like a percent escape, and
        // blanks, brackets and an equals sign. These characters are special in QSettings keys or
        // INI syntax, and each must still come back unchanged.
        const QStringList nicks = {u"a/b"_s, u"back\\slash"_s, u"50%2F"_s, u"Zoë [x]=1"_s};
        for (const QString& nick : nicks)
            ignored.SetCell(ignored.AddRow(), 0, nick);
        QVERIFY(settings->writeIgnoreList());

        auto again = store.load();
        QStringList read;
        for (int row = 0; row < again->IgnoreList().RowCount(); ++row)
            read.append(again->IgnoreList().GetCell(row, 0));
        // Both lists are sorted before comparing, so the order of the ignore list is not part of
        // the contract.
        read.sort();
        QStringList expected = nicks;
        expected.sort();
        QCOMPARE(read, expected);
    }

    // Enabling writes murmurax.desktop into the environment's autostart folder, with the quoted
    // program path and -tray.
    void autostartEntryIsCreatedOnceAndNeverRewritten() {
        Store store;
        auto settings = store.load();
        QVERIFY(!settings->LoadAtStartup());
        QVERIFY(settings->setLoadAtStartup(true));
        QVERIFY(settings->LoadAtStartup());

        const QString path = store.autostartFolder() + u"/murmurax.desktop"_s;
        QFile entry(path);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("\nExec=\"/opt/mx/murmurax\" -tray\n"));
        entry.close();

        // An entry for an older location of the program stays as it is.
        QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write("[Desktop Entry]\nExec=\"/old/murmurax\" -tray\n");
        entry.close();
        QVERIFY(settings->setLoadAtStartup(true));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("/old/murmurax"));
        entry.close();
        QVERIFY(store.load()->LoadAtStartup());

        // Disabling deletes the entry whatever it contains.
        QVERIFY(settings->setLoadAtStartup(false));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!settings->LoadAtStartup());
    }

    // A path containing a newline could start a new section in the entry. It is refused with an
    // error message, and no file is created.
    void autostartRefusesAPathItCannotQuote() {
        QTemporaryDir dir;
        const Autostart autostart(dir.path(), u"/opt/mx\n[Desktop Entry]/x"_s);
        QString error;
        QVERIFY(!autostart.setEnabled(true, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!autostart.exists());
    }

    // An Exec value has two layers of escaping. Inside the double quotes a quote, dollar or
    // backslash gets a backslash before it, and then every backslash is doubled again for the
    // entry's string syntax. So /a"b$c becomes "/a\\"b\\$c" and one backslash becomes four. A
    // percent is doubled, and blanks need only the quotes.
    void autostartExecLineQuoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("blank") << u"/opt/Mur Murax/mx"_s << u"\"/opt/Mur Murax/mx\" -tray"_s;
        QTest::newRow("quote and dollar") << u"/a\"b$c"_s << u"\"/a\\\\\"b\\\\$c\" -tray"_s;
        QTest::newRow("backslash") << u"/a\\b"_s << u"\"/a\\\\\\\\b\" -tray"_s;
        QTest::newRow("percent") << u"/100%/mx"_s << u"\"/100%%/mx\" -tray"_s;
    }
    void autostartExecLineQuoting() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::execLine(path), exec);
    }

    // singleInstanceName reads the raw file, with no load. LAN=0 gives the TCP name followed by
    // ServerAddress, which may be empty. LAN absent, 1 or non-numeric all give the UDP name.
    void singleInstanceName_data() {
        QTest::addColumn<QVariant>("lan");
        QTest::addColumn<QVariant>("serverAddress");
        QTest::addColumn<QString>("name");
        const QVariant none;
        QTest::newRow("nothing") << none << none << u"MurMurax-UDP"_s;
        QTest::newRow("LAN=0 with server")
            << QVariant(0) << QVariant(u"10.0.0.1"_s) << u"MurMurax-TCP:10.0.0.1"_s;
        QTest::newRow("LAN=0 without server") << QVariant(0) << none << u"MurMurax-TCP:"_s;
        QTest::newRow("LAN=1") << QVariant(1) << QVariant(u"10.0.0.1"_s) << u"MurMurax-UDP"_s;
        QTest::newRow("LAN=abc") << QVariant(u"abc"_s) << none << u"MurMurax-UDP"_s;
    }
    void singleInstanceName() {
        QFETCH(QVariant, lan);
        QFETCH(QVariant, serverAddress);
        QFETCH(QString, name);
        Store store;
        if (lan.isValid())
            store.preset({{u"LAN"_s, lan}});
        if (serverAddress.isValid())
            store.preset({{u"ServerAddress"_s, serverAddress}});
        QSettings ini(store.iniPath(), QSettings::IniFormat);
        QCOMPARE(Settings::singleInstanceName(ini), name);
    }

    // FindParam ignores case and returns the index of the last match, so -Nick at index 3 wins
    // over -nick at index 0. It returns -1 when nothing matches or the list is empty.
    void findParam() {
        const QStringList args = {u"-nick"_s, u"Al"_s, u"-TRAY"_s, u"-Nick"_s, u"Cy"_s};
        QCOMPARE(Settings::FindParam(args, u"-nick"_s), 3);
        QCOMPARE(Settings::FindParam(args, u"-tray"_s), 2);
        QCOMPARE(Settings::FindParam(args, u"-pm1ap"_s), -1);
        QCOMPARE(Settings::FindParam({}, u"-nick"_s), -1);
    }

    // The interval is half the timeout in whole seconds, times 1000: 31 / 2 is 15, giving 15000. A
    // timeout of 1 halves to 0 and negatives give 0. INT_MAX would overflow int when multiplied,
    // so the result is capped at INT_MAX.
    void keepAliveInterval_data() {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("interval");
        QTest::newRow("30") << 30 << 15000;
        QTest::newRow("31 truncates") << 31 << 15000;
        QTest::newRow("1 is inactive") << 1 << 0;
        QTest::newRow("negative is inactive") << -8 << 0;
        QTest::newRow("huge is capped") << 2147483647 << 2147483647;
    }
    void keepAliveInterval() {
        QFETCH(int, timeout);
        QFETCH(int, interval);
        Store store;
        store.preset({{u"TimeoutTime"_s, timeout}});
        QCOMPARE(store.load()->KeepAliveIntervalMs(), interval);
    }

    // The rows are platform, major, minor and build. The build only decides between 98 and 98 SE.
    // Any other 4.10 build prints the whole value in decimal: 0x040A0001 is 67764225.
    void windowsVersionText_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<quint32>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("Win32s") << 0 << 3 << 11 << 0u << u"Windows 3.11"_s;
        QTest::newRow("95") << 1 << 4 << 0 << 0u << u"Windows 95"_s;
        QTest::newRow("98") << 1 << 4 << 10 << 0x040A07CEu << u"Windows 98"_s;
        QTest::newRow("98 SE") << 1 << 4 << 10 << 0x040A08AEu << u"Windows 98 SE"_s;
        QTest::newRow("98 other build")
            << 1 << 4 << 10 << 0x040A0001u << u"Windows 9x ver 4.10 Build: 67764225"_s;
        QTest::newRow("Me") << 1 << 4 << 90 << 0u << u"Windows Me"_s;
        QTest::newRow("2000") << 2 << 5 << 0 << 2195u << u"Windows 2000"_s;
        QTest::newRow("XP") << 2 << 5 << 1 << 2600u << u"Windows XP"_s;
        QTest::newRow("2003") << 2 << 5 << 2 << 3790u << u"Windows 2003"_s;
        QTest::newRow("Longhorn") << 2 << 6 << 0 << 6000u << u"Windows Longhorn"_s;
        // Versions the table does not name get the generic NT text.
        QTest::newRow("10") << 2 << 10 << 0 << 19045u << u"Windows NT 10.0"_s;
        // An unknown platform gives an empty text.
        QTest::newRow("other platform") << 3 << 10 << 0 << 0u << QString();
    }
    void windowsVersionText() {
        QFETCH(int, platform);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(quint32, build);
        QFETCH(QString, text);
        QCOMPARE(SystemInfo::windowsVersionText(platform, major, minor, build), text);
    }

#ifndef Q_OS_WIN
    // A lower nice value means a higher priority. The call must report true exactly when the nice
    // value dropped or was already at -20, the lowest.
    void raisingPriorityReportsWhatHappened() {
        const int before = getpriority(PRIO_PROCESS, 0);
        const bool raised = raiseProcessPriority();
        const int after = getpriority(PRIO_PROCESS, 0);
        QCOMPARE(raised, after < before || before == -20);
    }
#endif

    // Sound files: the data folder's as relative paths, any other file as chosen; a stored
    // file that is gone gives way to the event's shipped sound for this run.
    void soundPathsOutliveTheFolderTheyWereChosenIn() {
        // The temporary data folder stands in for programDir and ships join, leave and away
        // sounds, as empty files. mine.wav sits outside that folder.
        Store store;
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath(u"sounds"_s)));
        for (const char* name : {"join", "leave", "away"}) {
            QFile wav(data.filePath(u"sounds/"_s + QLatin1String(name) + u".wav"_s));
            QVERIFY(wav.open(QIODevice::WriteOnly));
        }
        QFile own(store.dir.filePath(u"mine.wav"_s)); // outside the data folder
        QVERIFY(own.open(QIODevice::WriteOnly));
        store.preset({{u"SoundPath_Join"_s, u"sounds/join.wav"_s},
                      {u"SoundPath_Leave"_s, u"/gone/build/sounds/leave.wav"_s},
                      {u"SoundPath_Away"_s, own.fileName()},
                      {u"SoundPath_TopicSet"_s, u"/gone/topicset.wav"_s}});
        SettingsEnvironment environment = store.environment();
        environment.programDir = data.path();
        auto settings = store.load(environment);
        // A relative stored path is joined to the data folder, and an absolute path outside it is
        // used as stored.
        QCOMPARE(settings->SoundPaths(TSoundEvent::Join), data.filePath(u"sounds/join.wav"_s));
        QCOMPARE(settings->SoundPaths(TSoundEvent::Away), own.fileName());

        // Replaced only where the shipped sound exists; the store keeps the user's choice.
        QCOMPARE(settings->replaceMissingSounds(), QStringList{u"/gone/build/sounds/leave.wav"_s});
        QCOMPARE(settings->SoundPaths(TSoundEvent::Leave), data.filePath(u"sounds/leave.wav"_s));
        QCOMPARE(settings->SoundPaths(TSoundEvent::TopicSet), u"/gone/topicset.wav"_s);
        QCOMPARE(store.stored(u"SoundPath_Leave"_s).toString(), u"/gone/build/sounds/leave.wav"_s);

        // A file inside the data folder is stored relative to it, and any other file keeps its
        // absolute path.
        QCOMPARE(settings->storedSoundPath(data.filePath(u"sounds/away.wav"_s)),
                 u"sounds/away.wav"_s);
        QCOMPARE(settings->storedSoundPath(own.fileName()), own.fileName());
    }

    // Where the programs find their data and write their logs.
    void sessionPathsByInstallKind() {
        // user stands for the per-user folder. None of these folders exists until a test creates
        // it.
        QTemporaryDir root;
        const QString user = root.filePath(u"user"_s);
        // Installed: /usr/bin has no lngs/; data from /usr/share/murmurax, logs with the user.
        QVERIFY(QDir().mkpath(root.filePath(u"usr/bin"_s)));
        // There is no lngs/ beside usr/bin, so the data folder is taken as usr/share/murmurax next
        // to it, and logs and keys go under user. No logs folder is created in the shared data
        // folder.
        SessionPaths installed = SessionPaths::locate(root.filePath(u"usr/bin"_s), {}, user);
        QCOMPARE(installed.programDir, root.filePath(u"usr/share/murmurax"_s));
        QCOMPARE(installed.logsDir, user + u"/logs"_s);
        QCOMPARE(installed.keysDir, user + u"/keys"_s);
        QVERIFY(!QDir(root.filePath(u"usr/share/murmurax/logs"_s)).exists());
        // A build tree or unpacked copy: data and (writable) logs beside the program.
        const QString tree = root.filePath(u"tree"_s);
        QVERIFY(QDir().mkpath(tree + u"/lngs"_s));
        // A folder with lngs/ is used as both data and logs folder. Keys still go under user.
        SessionPaths beside = SessionPaths::locate(tree, {}, user);
        QCOMPARE(beside.programDir, tree);
        QCOMPARE(beside.logsDir, tree + u"/logs"_s);
        QCOMPARE(beside.keysDir, user + u"/keys"_s);
        // --home wins over both.
        const QString home = root.filePath(u"portable"_s);
        // A --home folder takes data, logs and keys, whatever the program folder is.
        SessionPaths portable = SessionPaths::locate(root.filePath(u"usr/bin"_s), home, user);
        QCOMPARE(portable.programDir, home);
        QCOMPARE(portable.logsDir, home + u"/logs"_s);
        QCOMPARE(portable.keysDir, home + u"/keys"_s);
        // A --home folder without lngs/ cannot run: nothing is made in it.
        QVERIFY(!QDir(home).exists());
        // Once lngs/ exists, locate() creates the logs folder inside home.
        QVERIFY(QDir().mkpath(home + u"/lngs"_s));
        QCOMPARE(SessionPaths::locate(root.filePath(u"usr/bin"_s), home, user).logsDir,
                 home + u"/logs"_s);
        QVERIFY(QDir(home + u"/logs"_s).exists());
    }
};

// Runs the tests with only a core application and no GUI, so they need no display.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"

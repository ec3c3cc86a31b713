// Changing settings while the program runs: the bounds of every number, the apply order and its
// side effects, the nick refusal that stores nothing, the code page that follows a new language,
// and the keep-alive interval for stored time-outs of any size.
#include "SessionFixture.h"
#include "shell/SettingsApply.h"
#include "shell/SettingsCatalog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// The value of a fresh load of the copy's settings file, as the next start would see it.
QVariant reloaded(SessionFixture& copy, const QString& name) {
    Settings fresh(Settings::openStore(copy.settingsFile));
    SettingsEnvironment environment = copy.session->environment();
    environment.arguments.clear();
    fresh.LoadSettings(environment);
    return SettingsCatalog::find(name)->read(fresh);
}

// A valid value that differs from the current one.
QVariant otherValue(const SettingRule& rule, const QVariant& current, const SettingChoices& lists) {
    switch (rule.kind) {
    case SettingKind::Boolean:
        return !current.toBool();
    case SettingKind::Integer:
        return current.toInt() == rule.maximum ? rule.minimum : rule.maximum;
    case SettingKind::Choice:
        for (const QString& entry : rule.choiceList(lists))
            if (entry != current.toString())
                return entry;
        return current;
    case SettingKind::Font:
        return current.toString() == u"DejaVu Sans" ? u"DejaVu Serif"_s : u"DejaVu Sans"_s;
    case SettingKind::Text:
        break;
    }
    return rule.name == u"Nick" ? u"Zenon"_s : current.toString() + u" changed"_s;
}

} // namespace

class tst_SettingsApply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyValueIsAppliedAndStored();
    void numericBounds_data();
    void numericBounds();
    void typedValues_data();
    void typedValues();
    void refusedNickStoresNothing();
    void codePageFollowsLanguage_data();
    void codePageFollowsLanguage();
    void keepAliveInterval_data();
    void keepAliveInterval();
    void timeoutChangeRestartsTheCheck();
    void sideEffects();
    void typedPrivSounds();
};

// Every setting of the table changed at once: each field holds the new value, each change is
// announced once, and a fresh load reads the same values back.
void tst_SettingsApply::everyValueIsAppliedAndStored() {
    SessionFixture copy;
    copy.start();
    SettingsApply apply(*copy.session);
    const SettingChoices lists = apply.choices();
    SettingsDraft draft = SettingsCatalog::draftOf(*copy.settings);
    // The copy has one address only; the language, code page and mode have tests of their own.
    const QStringList untouched = {u"LoadAtStartup"_s, u"Language"_s, u"CodePage"_s, u"IPAddress"_s,
                                   u"LAN"_s};
    for (const SettingRule& rule : SettingsCatalog::all())
        if (!untouched.contains(rule.name))
            draft.values[rule.name] = otherValue(rule, draft.value(rule.name), lists);
    draft.privSounds = {{u"10.0.0.7"_s, u"/x/ann.wav"_s}, {u"any text"_s, u"/x/b.wav"_s}};

    QSignalSpy changes(copy.settings.get(), &Settings::changed);
    QCOMPARE(apply.apply(draft), QString());
    QStringList changedNames;
    for (const QList<QVariant>& change : changes)
        changedNames.append(change.at(0).toString());

    for (const SettingRule& rule : SettingsCatalog::all()) {
        if (untouched.contains(rule.name))
            continue;
        const QVariant wanted = draft.value(rule.name);
        QVERIFY2(rule.read(*copy.settings) == wanted, qPrintable(rule.name));
        QVERIFY2(changedNames.count(rule.name) == 1, qPrintable(rule.name));
        // Fonts fall back in memory when not installed; the store keeps the chosen name.
        if (rule.kind != SettingKind::Font)
            QVERIFY2(reloaded(copy, rule.name) == wanted, qPrintable(rule.name));
    }
    QSettings store(copy.settingsFile, QSettings::IniFormat);
    QCOMPARE(store.value(u"Font_Priv"_s), draft.value(u"Font_Priv"_s));
    QCOMPARE(store.value(u"Sounds/any text"_s).toString(), u"/x/b.wav"_s);
    QCOMPARE(copy.settings->PrivSounds().RowCount(), 2);
    QCOMPARE(copy.settings->PrivSounds().GetCell(0, 0), u"10.0.0.7"_s);
    // The new nick went out to the room as a nick change.
    QCOMPARE(copy.sentOfType("TNickChange").size(), 1);
}

void tst_SettingsApply::numericBounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::newRow("ColorR") << u"ColorR"_s << 0 << 255;
    QTest::newRow("ColorG") << u"ColorG"_s << 0 << 255;
    QTest::newRow("ColorB") << u"ColorB"_s << 0 << 255;
    QTest::newRow("Size") << u"Size"_s << 100 << 160;
    QTest::newRow("PrivSize") << u"PrivSize"_s << 100 << 160;
    QTest::newRow("TimeoutTime") << u"TimeoutTime"_s << 2 << 3600;
    QTest::newRow("AutoAwayTime") << u"AutoAwayTime"_s << 0 << 9999999;
    QTest::newRow("PublicFontSize") << u"PublicFontSize"_s << 8 << 48;
    QTest::newRow("PrivFontSize") << u"PrivFontSize"_s << 8 << 48;
}

// Both ends are taken; one past either end, a fraction, a word and an overflowing number are
// refused with the range in the message and change nothing.
void tst_SettingsApply::numericBounds() {
    QFETCH(QString, name);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    SessionFixture copy;
    copy.start();
    SettingsApply apply(*copy.session);
    const SettingRule& rule = *SettingsCatalog::find(name);
    QCOMPARE(rule.kind, SettingKind::Integer);
    QCOMPARE(rule.minimum, lowest);
    QCOMPARE(rule.maximum, highest);

    for (const int good : {lowest, highest}) {
        QCOMPARE(apply.set(name, QString::number(good)), QString());
        QCOMPARE(rule.read(*copy.settings).toInt(), good);
        QCOMPARE(reloaded(copy, name).toInt(), good);
    }
    const QVariant before = rule.read(*copy.settings);
    for (const QString& bad :
         {QString::number(qint64(lowest) - 1), QString::number(qint64(highest) + 1), u"1.5"_s,
          u"ten"_s, u"99999999999999"_s, QString()}) {
        const QString error = apply.set(name, bad);
        QVERIFY2(error.contains(QString::number(highest)), qPrintable(bad + u" -> "_s + error));
        QCOMPARE(rule.read(*copy.settings), before);
        QCOMPARE(reloaded(copy, name), before);
    }
}

void tst_SettingsApply::typedValues_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("on") << u"mute"_s << u"on"_s << u"1"_s;
    QTest::newRow("0") << u"LogMessages"_s << u"0"_s << u"0"_s;
    QTest::newRow("not a flag") << u"Mute"_s << u"maybe"_s << QString();
    QTest::newRow("choice in any case") << u"gender"_s << u"female"_s << u"Female"_s;
    QTest::newRow("choice not offered") << u"Gender"_s << u"other"_s << QString();
    QTest::newRow("language file") << u"Language"_s << u"romanian"_s << u"Romanian"_s;
    QTest::newRow("no such language") << u"Language"_s << u"Klingon"_s << QString();
    QTest::newRow("skin folder") << u"Skin"_s << u"compact"_s << u"compact"_s;
    QTest::newRow("own address") << u"IPAddress"_s << u"10.0.0.1"_s << u"10.0.0.1"_s;
    QTest::newRow("foreign address") << u"IPAddress"_s << u"8.8.8.8"_s << QString();
    QTest::newRow("code page") << u"CodePage"_s << u"UTF-8"_s << u"utf-8"_s;
    // Any name the converters know, as at start-up, in the converters' own spelling.
    QTest::newRow("code page beyond the list") << u"CodePage"_s << u"KOI8-R"_s << u"koi8-r"_s;
    QTest::newRow("code page alias") << u"CodePage"_s << u"latin2"_s << u"iso-8859-2"_s;
    QTest::newRow("unknown code page") << u"CodePage"_s << u"windows-9999"_s << QString();
    QTest::newRow("not ASCII-compatible") << u"CodePage"_s << u"UTF-16"_s << QString();
    QTest::newRow("text with blanks") << u"TimeFormat"_s << u"[hh:mm:ss] "_s << u"[hh:mm:ss] "_s;
    QTest::newRow("empty text") << u"DefaultDir"_s << QString() << QString::fromLatin1("");
    QTest::newRow("longest shortcut")
        << u"Shortcut0"_s << QString(1400, u'x') << QString(1400, u'x');
    QTest::newRow("shortcut too long") << u"Shortcut0"_s << QString(1401, u'x') << QString();
    QTest::newRow("unknown name") << u"NoSuchThing"_s << u"1"_s << QString();
}

// Typed values: names in any case, flags as words or digits, choices from the program's own
// lists; anything else is refused with a message and leaves the value as it was.
void tst_SettingsApply::typedValues() {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    SessionFixture copy;
    copy.start();
    SettingsApply apply(*copy.session);
    const std::optional<QString> before = apply.get(name);
    const QString error = apply.set(name, typed);
    if (stored.isNull()) {
        QVERIFY(!error.isEmpty());
        QCOMPARE(apply.get(name), before);
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(apply.get(name), stored);
        QSettings store(copy.settingsFile, QSettings::IniFormat);
        QCOMPARE(store.value(SettingsCatalog::find(name)->name).toString(), stored);
    }
}

// A refused nick shows its reason and stores nothing at all, not even the values before it.
void tst_SettingsApply::refusedNickStoresNothing() {
    // Blank, too long, and letters the code page cannot carry.
    const QString notCarried = u"Łukasz"_s;
    for (const QString& nick : {u"   "_s, QString(27, u'n'), notCarried}) {
        SessionFixture copy;
        copy.preset(u"CodePage"_s, u"windows-1252"_s);
        copy.start();
        SettingsApply apply(*copy.session);
        SettingsDraft draft = SettingsCatalog::draftOf(*copy.settings);
        draft.values[u"Nick"_s] = nick;
        draft.values[u"ColorR"_s] = 200;
        draft.values[u"Mute"_s] = true;
        const LanguageTable& lng = copy.session->language();
        const QString expected = nick == notCarried ? lng.LngToStr2(300, 0, nick, u"windows-1252"_s)
                                                    : lng.LngToStr0(nick.size() > 26 ? 80 : 79, 0);
        QCOMPARE(apply.apply(draft), expected);
        // ".set Nick" refuses as well (a long one already by its own check), never succeeds.
        const QString typed = apply.set(u"nick"_s, nick);
        QVERIFY(!typed.isEmpty());
        if (nick == notCarried)
            QCOMPARE(typed, expected);
        QCOMPARE(copy.settings->Nick(), u"me"_s);
        QCOMPARE(copy.settings->ColorR(), 0);
        QCOMPARE(reloaded(copy, u"ColorR"_s).toInt(), 0);
        QCOMPARE(reloaded(copy, u"Mute"_s).toBool(), false);
        QVERIFY(copy.sentOfType("TNickChange").isEmpty());
    }
}

void tst_SettingsApply::codePageFollowsLanguage_data() {
    QTest::addColumn<QString>("storedPage");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("page");
    QTest::newRow("first start, Polski") << QString() << u"Polski"_s << u"windows-1250"_s;
    QTest::newRow("first start, Romanian") << QString() << u"Romanian"_s << u"windows-1250"_s;
    QTest::newRow("chosen page stays") << u"utf-8"_s << u"Polski"_s << u"utf-8"_s;
    QTest::newRow("same language") << QString() << u"English"_s << u"windows-1252"_s;
}

// On an English system the first start gives English and windows-1252; choosing Polski then
// brings windows-1250 along unless a code page was chosen on purpose.
void tst_SettingsApply::codePageFollowsLanguage() {
    QFETCH(QString, storedPage);
    QFETCH(QString, language);
    QFETCH(QString, page);
    SessionFixture copy;
    if (!storedPage.isEmpty())
        copy.preset(u"CodePage"_s, storedPage);
    copy.start();
    QCOMPARE(copy.settings->Language(), u"English"_s);
    SettingsApply apply(*copy.session);
    QCOMPARE(apply.set(u"Language"_s, language), QString());
    QCOMPARE(apply.get(u"CodePage"_s), page);
    QCOMPARE(reloaded(copy, u"CodePage"_s).toString(), page);
}

void tst_SettingsApply::keepAliveInterval_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("interval");
    QTest::newRow("default") << 30 << 15000;
    QTest::newRow("odd") << 31 << 15000;
    QTest::newRow("one second: inactive") << 1 << 0;
    QTest::newRow("zero: inactive") << 0 << 0;
    QTest::newRow("negative: inactive") << -40 << 0;
    QTest::newRow("largest that fits") << 4294966 << 2147483000;
    QTest::newRow("first that overflowed") << 4294968 << std::numeric_limits<int>::max();
    QTest::newRow("overflowed to 0.7 s") << 8589936 << std::numeric_limits<int>::max();
    QTest::newRow("largest integer")
        << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
}

// Whatever the store holds, the check interval never wraps around to a short period.
void tst_SettingsApply::keepAliveInterval() {
    QFETCH(int, stored);
    QFETCH(int, interval);
    SessionFixture copy;
    copy.preset(u"TimeoutTime"_s, stored);
    copy.start();
    QCOMPARE(copy.settings->TimeoutTime(), stored);
    QCOMPARE(copy.settings->KeepAliveIntervalMs(), interval);
    QCOMPARE(copy.session->Timer1().interval(), interval);
    QCOMPARE(copy.session->Timer1().isActive(), interval > 0);
}

void tst_SettingsApply::timeoutChangeRestartsTheCheck() {
    SessionFixture copy;
    copy.preset(u"TimeoutTime"_s, 0);
    copy.preset(u"AutoAwayTime"_s, 9999999);
    copy.start();
    QVERIFY(!copy.session->Timer1().isActive());
    QCOMPARE(copy.settings->AutoAwayMs(), qint64(9999999) * 60000);
    SettingsApply apply(*copy.session);
    QCOMPARE(apply.set(u"TimeoutTime"_s, u"3600"_s), QString());
    QCOMPARE(copy.session->Timer1().interval(), 1800000);
    QVERIFY(copy.session->Timer1().isActive());
}

// Logging switched on creates today's empty log and never truncates one that exists; a sound
// switched on or given another file is read again; the per-person list replaces the old one.
void tst_SettingsApply::sideEffects() {
    SessionFixture copy;
    copy.preset(u"LogMessages"_s, 0);
    copy.preset(u"UseSound_Join"_s, 0);
    copy.preset(u"Sounds/10.0.0.9"_s, u"/old.wav"_s);
    copy.start();
    SettingsApply apply(*copy.session);
    const QString log =
        copy.logsDir() + u'/' + copy.clock.now().date().toString(u"yyyy-MM-dd") + u".log"_s;
    QVERIFY(!QFile::exists(log));
    QCOMPARE(apply.set(u"LogMessages"_s, u"1"_s), QString());
    QVERIFY(QFile::exists(log));
    QCOMPARE(QFileInfo(log).size(), 0);

    QFile file(log);
    QVERIFY(file.open(QIODevice::Append));
    file.write("kept\r\n");
    file.close();
    QCOMPARE(apply.set(u"LogMessages"_s, u"0"_s), QString());
    QCOMPARE(apply.set(u"LogMessages"_s, u"1"_s), QString());
    QCOMPARE(QFileInfo(log).size(), 6);

    copy.settings->setSoundReload(TSoundEvent::Join, false);
    copy.settings->setSoundReload(TSoundEvent::Leave, false);
    copy.settings->setSoundReload(TSoundEvent::Away, false);
    SettingsDraft draft = SettingsCatalog::draftOf(*copy.settings);
    draft.values[u"UseSound_Join"_s] = true;
    draft.values[u"SoundPath_Leave"_s] = u"/elsewhere/leave.wav"_s;
    draft.privSounds = {{u"10.0.0.5"_s, u"/new.wav"_s}};
    QCOMPARE(apply.apply(draft), QString());
    QVERIFY(copy.settings->SoundReload(TSoundEvent::Join));
    QVERIFY(copy.settings->SoundReload(TSoundEvent::Leave));
    QVERIFY(!copy.settings->SoundReload(TSoundEvent::Away));
    QSettings store(copy.settingsFile, QSettings::IniFormat);
    store.beginGroup(u"Sounds"_s);
    QCOMPARE(store.childKeys(), QStringList{u"10.0.0.5"_s});
}

// "Sounds/ADDRESS" sets, replaces and removes one person's sound; other rows stay.
void tst_SettingsApply::typedPrivSounds() {
    SessionFixture copy;
    copy.preset(u"Sounds/10.0.0.9"_s, u"/kept.wav"_s);
    copy.start();
    SettingsApply apply(*copy.session);
    QCOMPARE(apply.set(u"sounds/10.0.0.5"_s, u"/a b.wav"_s), QString());
    QCOMPARE(apply.get(u"Sounds/10.0.0.5"_s), u"/a b.wav"_s);
    QCOMPARE(apply.set(u"Sounds/10.0.0.5"_s, u"/b.wav"_s), QString());
    QCOMPARE(copy.settings->PrivSounds().RowCount(), 2);
    QSettings store(copy.settingsFile, QSettings::IniFormat);
    QCOMPARE(store.value(u"Sounds/10.0.0.5"_s).toString(), u"/b.wav"_s);
    QCOMPARE(apply.set(u"Sounds/10.0.0.5"_s, QString()), QString());
    QCOMPARE(apply.get(u"Sounds/10.0.0.5"_s), QString());
    store.sync();
    QVERIFY(!store.contains(u"Sounds/10.0.0.5"_s));
    QCOMPARE(store.value(u"Sounds/10.0.0.9"_s).toString(), u"/kept.wav"_s);
    QVERIFY(!apply.set(u"Sounds/"_s, u"/x.wav"_s).isEmpty());
}

QTEST_GUILESS_MAIN(tst_SettingsApply)
#include "tst_settingsapply.moc"

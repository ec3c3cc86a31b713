// The notification step: the standard and loose conditions, the tray mark and sound switches,
// the lazy reload of event sounds and the private-message sound with per-person files.
#include "SessionFixture.h"

#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Selects the call under test in conditions(): Standard calls NotifyStandard with Away, Loose
// calls NotifyLoose with TimeOut.
enum class Rule { Standard, Loose };

// Appends a row with the address in column 0 and the file path in column 1. Call order matters
// because privSound expects the first row for an address to win.
void addPrivSound(SessionFixture& copy, const QString& address, const QString& file) {
    TAdvancedArray& personal = copy.settings->PrivSounds();
    const int row = personal.AddRow();
    personal.SetCell(row, 0, address);
    personal.SetCell(row, 1, file);
}

} // namespace

// Needed so QTest::addColumn<Rule> and QFETCH can hold the enum.
Q_DECLARE_METATYPE(Rule)

class tst_Notify : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conditions_data();
    void conditions();
    void step_data();
    void step();
    void soundIsReloadedOnlyWhenFlagged();
    void privSound_data();
    void privSound();
};

// Who is notified under which rule; the own nick is "me", "Eve" is on the ignore list as "EVE".
void tst_Notify::conditions_data() {
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("alwaysPlay");
    QTest::addColumn<bool>("notified");

    const auto S = Rule::Standard;
    const auto L = Rule::Loose;
    QTest::newRow("standard: other, hidden") << S << u"Bob"_s << false << false << true;
    QTest::newRow("standard: other, visible") << S << u"Bob"_s << true << false << false;
    QTest::newRow("standard: other, visible, always") << S << u"Bob"_s << true << true << true;
    // Under the standard rule the own nick is never notified, even with AlwaysPlaySound.
    QTest::newRow("standard: own, hidden, always") << S << u"me"_s << false << true << false;
    // "ME" does not equal "me" here, so the sender counts as someone else, while "eve" below
    // matches the ignore entry "EVE".
    QTest::newRow("standard: own nick differs in case") << S << u"ME"_s << true << true << true;
    QTest::newRow("standard: ignored, any case") << S << u"eve"_s << false << true << false;
    QTest::newRow("loose: other, hidden") << L << u"Bob"_s << false << false << true;
    QTest::newRow("loose: other, visible") << L << u"Bob"_s << true << false << false;
    QTest::newRow("loose: own, hidden") << L << u"me"_s << false << false << false;
    // Unlike the standard rule, the loose rule notifies the own nick when the window is visible
    // and AlwaysPlaySound is on.
    QTest::newRow("loose: own, visible, always") << L << u"me"_s << true << true << true;
    // The loose rule does not consult the ignore list, so "eve" is notified like Bob.
    QTest::newRow("loose: ignored, hidden") << L << u"eve"_s << false << false << true;
    QTest::newRow("loose: ignored, visible") << L << u"eve"_s << true << false << false;
}

void tst_Notify::conditions() {
    QFETCH(Rule, rule);
    QFETCH(QString, sender);
    QFETCH(bool, visible);
    QFETCH(bool, alwaysPlay);
    QFETCH(bool, notified);

    // AlwaysPlaySound is preset before start; the ignore entry, visibility and clearing come after
    // it, so the counts below cover only the call under test.
    SessionFixture copy;
    copy.preset(u"AlwaysPlaySound"_s, alwaysPlay ? 1 : 0);
    copy.start();
    copy.ignore(u"EVE"_s);
    copy.frontEnd.windowVisible = visible;
    copy.frontEnd.clear();

    const bool ran = rule == Rule::Standard
                         ? copy.session->NotifyStandard(TSoundEvent::Away, sender)
                         : copy.session->NotifyLoose(TSoundEvent::TimeOut, sender);
    // The return value must agree with whether a notification was recorded.
    QCOMPARE(ran, notified);
    QCOMPARE(copy.frontEnd.notifications.size(), notified ? 1 : 0);
    if (notified)
        QCOMPARE(copy.frontEnd.notifications.first().nick, sender);
}

// The step itself: the tray mark needs the grey-icon switch and a hidden window, the sound the
// sound switch and no Mute.
void tst_Notify::step_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("greyIcon");
    QTest::addColumn<bool>("useSound");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("markTray");
    QTest::addColumn<bool>("playSound");

    QTest::newRow("hidden, all on") << false << true << true << false << true << true;
    QTest::newRow("visible") << true << true << true << false << false << true;
    QTest::newRow("muted keeps the tray mark") << false << true << true << true << true << false;
    QTest::newRow("grey icon off") << false << false << true << false << false << true;
    // With the sound switch off the tray mark still follows the grey-icon switch and the hidden
    // window.
    QTest::newRow("sound off") << false << true << false << false << true << false;
}

void tst_Notify::step() {
    QFETCH(bool, visible);
    QFETCH(bool, greyIcon);
    QFETCH(bool, useSound);
    QFETCH(bool, mute);
    QFETCH(bool, markTray);
    QFETCH(bool, playSound);

    SessionFixture copy;
    copy.preset(u"GreyIcon_NickChange"_s, greyIcon ? 1 : 0);
    copy.preset(u"UseSound_NickChange"_s, useSound ? 1 : 0);
    copy.preset(u"Mute"_s, mute ? 1 : 0);
    copy.start();
    copy.frontEnd.windowVisible = visible;
    copy.frontEnd.clear();

    copy.session->NotifyEvent(TSoundEvent::NickChange, u"Bob"_s);
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
    const Notification& n = copy.frontEnd.notifications.first();
    QCOMPARE(n.event, TSoundEvent::NickChange);
    QCOMPARE(n.markTray, markTray);
    QCOMPARE(n.playSound, playSound);
    // The configured path is sent even when nothing plays.
    QCOMPARE(n.soundFile, copy.settings->SoundPaths(TSoundEvent::NickChange));
    QVERIFY(!n.soundFromDisk);
    // Only a sound that plays takes the pending reload.
    QCOMPARE(n.reloadFile.has_value(), playSound);
    // Traced over the rows: only the muted row has the sound switch on and nothing playing, so
    // only there the flag stays set; with the switch off it reads false, and every row that plays
    // clears it.
    QCOMPARE(copy.settings->SoundReload(TSoundEvent::NickChange), useSound && !playSound);
}

// Nothing is read at start; the first sound asks for its file, later ones use the buffer until
// the options flag the event again.
void tst_Notify::soundIsReloadedOnlyWhenFlagged() {
    // Mute is preset so that the first Join notification can show the flag waiting.
    SessionFixture copy;
    copy.preset(u"Mute"_s, 1);
    copy.start();
    copy.frontEnd.windowVisible = false;
    // The flag is already set right after start, so the first sound that plays will ask for its
    // file.
    QVERIFY(copy.settings->SoundReload(TSoundEvent::Join));

    copy.session->NotifyEvent(TSoundEvent::Join, u"Bob"_s); // muted: the flag waits
    QVERIFY(!copy.frontEnd.notifications.last().reloadFile);
    // Unmuting lets the next Join play and take the pending reload.
    copy.settings->writeMute(false);

    copy.session->NotifyEvent(TSoundEvent::Join, u"Bob"_s);
    QCOMPARE(copy.frontEnd.notifications.last().reloadFile,
             std::optional(copy.settings->SoundPaths(TSoundEvent::Join)));
    copy.session->NotifyEvent(TSoundEvent::Join, u"Bob"_s);
    QVERIFY(!copy.frontEnd.notifications.last().reloadFile);
    // Another event keeps its own flag.
    QVERIFY(copy.settings->SoundReload(TSoundEvent::Leave));

    // Setting the flag again stands for the options marking the event, so the next Join asks for
    // its file once more.
    copy.settings->setSoundReload(TSoundEvent::Join, true);
    copy.session->NotifyEvent(TSoundEvent::Join, u"Bob"_s);
    QVERIFY(copy.frontEnd.notifications.last().reloadFile);
}

// The private sound: the sender's file (first row of his address) read from disk, else the Priv
// sound; the Priv buffer's reload is taken either way.
void tst_Notify::privSound_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("playSound");
    QTest::addColumn<bool>("personal");

    QTest::newRow("listed sender") << u"10.0.0.2"_s << true << true;
    QTest::newRow("other sender") << u"10.0.0.3"_s << true << false;
    QTest::newRow("tray only") << u"10.0.0.2"_s << false << false;
}

void tst_Notify::privSound() {
    QFETCH(QString, address);
    QFETCH(bool, playSound);
    QFETCH(bool, personal);

    SessionFixture copy;
    copy.start();
    addPrivSound(copy, u"10.0.0.9"_s, u"/elsewhere/nine.wav"_s);
    addPrivSound(copy, u"10.0.0.2"_s, u"/sounds/bob.wav"_s);
    addPrivSound(copy, u"10.0.0.2"_s, u"/sounds/second-row.wav"_s);
    copy.frontEnd.clear();

    copy.session->NotifyPriv(u"Bob"_s, address, true, playSound);
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
    const Notification& n = copy.frontEnd.notifications.first();
    QCOMPARE(n.event, TSoundEvent::Priv);
    QVERIFY(n.markTray);
    QCOMPARE(n.playSound, playSound);
    QCOMPARE(n.soundFromDisk, personal);
    // A personal file is used only when the sender is listed and the sound plays; the tray-only
    // row, though listed, reports the Priv path.
    QCOMPARE(n.soundFile,
             personal ? u"/sounds/bob.wav"_s : copy.settings->SoundPaths(TSoundEvent::Priv));
    QCOMPARE(n.reloadFile.has_value(), playSound);
    if (playSound)
        QCOMPARE(*n.reloadFile, copy.settings->SoundPaths(TSoundEvent::Priv));
    // Playing clears the Priv flag even when the personal file replaced the Priv sound.
    QCOMPARE(copy.settings->SoundReload(TSoundEvent::Priv), !playSound);
}

QTEST_GUILESS_MAIN(tst_Notify)
#include "tst_notify.moc"

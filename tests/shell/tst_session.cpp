// Start-up, the timers and shut-down of one copy, on the in-memory LAN with a stepped clock.
#include "SessionFixture.h"
#include "protocol/Packet.h"
#include "room/UserListModel.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

class tst_Session : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startSendsEnterAndRunsAfter100ms();
    void awayOnStartAnnouncesAway();
    void timersKeepAliveAndCheck_data();
    void timersKeepAliveAndCheck();
    void keepAliveOfOthersIgnoredUntilRunning();
    void missingLanguageClosesAtOnce();
    void secondCopyKeepsItsOwnLogs();
    void closeSendsExitAndWritesLog();
    void quitQuestion_data();
    void quitQuestion();
    void exceptionInHandlerBecomesChatLine();
};

void tst_Session::startSendsEnterAndRunsAfter100ms() {
    SessionFixture copy(u"Ala"_s);
    copy.create();
    QVERIFY(!copy.session->Running());

    // The join, then the own key's announcement (which older copies drop unread).
    const auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().first.PacketType, "TPublicKey"_ba);
    QCOMPARE(sent.last().first.Param2, "Announce"_ba);
    const TPacket& enter = sent.first().first;
    QCOMPARE(enter.PacketType, "TEnter"_ba);
    QCOMPARE(sent.first().second, u"255.255.255.255"_s);
    QCOMPARE(enter.Nick, "Ala"_ba);
    QCOMPARE(enter.Param2, "NotOnAway"_ba);
    QCOMPARE(enter.Param3, QByteArray(Random3));
    QCOMPARE(enter.Payload, "testbox"_ba);
    QCOMPARE(copy.transport->localAddress(), QString::fromLatin1(SessionFixture::OwnAddress));

    QStringList welcome = copy.frontEnd.texts();
    QVERIFY(!welcome.isEmpty());
    QVERIFY2(welcome.first().contains(u"MurMurax v1.11"_s), qPrintable(welcome.first()));

    copy.advance(99);
    QVERIFY(!copy.session->Running());
    copy.advance(1);
    QVERIFY(copy.session->Running());
}

void tst_Session::awayOnStartAnnouncesAway() {
    SessionFixture copy;
    copy.preset(u"AwayOnStart"_s, 1);
    copy.preset(u"StartAwayText"_s, u"lunch"_s);
    copy.start();
    const auto enters = copy.sentOfType("TEnter");
    QCOMPARE(enters.size(), 1);
    QCOMPARE(enters.first().Param2, "OnAway"_ba);
    QVERIFY(copy.session->IsAway);
}

void tst_Session::timersKeepAliveAndCheck_data() {
    QTest::addColumn<int>("timeoutTime");
    QTest::addColumn<int>("checkIntervalMs");
    QTest::newRow("30 s") << 30 << 15000;
    QTest::newRow("31 s rounds down") << 31 << 15000;
    QTest::newRow("4 s") << 4 << 2000;
}

// Keep-alive every 5 s; a silent peer is marked on one check and removed on the next.
void tst_Session::timersKeepAliveAndCheck() {
    QFETCH(int, timeoutTime);
    QFETCH(int, checkIntervalMs);
    SessionFixture copy;
    copy.preset(u"TimeoutTime"_s, timeoutTime);
    copy.start();
    copy.clearSent();
    copy.advance(4899);
    QCOMPARE(copy.sentOfType("TTimeOut").size(), 0);
    copy.advance(1);
    QCOMPARE(copy.sentOfType("TTimeOut").size(), 1);

    copy.receive("TEnter", "Bob", "0", "NotOnAway", Random3, "bobs", u"10.0.0.2"_s);
    QVERIFY(copy.session->users().LVFindItem(u"Bob"_s) >= 0);
    // The peer arrived 5 s in; whatever the phase, two check intervals later it is gone and
    // one check interval later it is not.
    const qint64 sinceStart = 5000;
    const qint64 firstCheck = (sinceStart / checkIntervalMs + 1) * checkIntervalMs;
    copy.advance(firstCheck - sinceStart);
    QVERIFY(copy.session->users().LVFindItem(u"Bob"_s) >= 0);
    copy.advance(checkIntervalMs - 1);
    QVERIFY(copy.session->users().LVFindItem(u"Bob"_s) >= 0);
    copy.advance(1);
    QCOMPARE(copy.session->users().LVFindItem(u"Bob"_s), -1);
}

void tst_Session::keepAliveOfOthersIgnoredUntilRunning() {
    SessionFixture copy;
    copy.create();
    copy.receive("TTimeOut", "Early", "0", Random2, Random3, "OnLine", u"10.0.0.3"_s);
    QCOMPARE(copy.session->users().LVFindItem(u"Early"_s), -1);
    copy.receive("TEnter", "Enterer", "0", "NotOnAway", Random3, "box", u"10.0.0.4"_s);
    QVERIFY(copy.session->users().LVFindItem(u"Enterer"_s) >= 0);
    copy.advance(100);
    copy.receive("TTimeOut", "Late", "0", Random2, Random3, "OnLine", u"10.0.0.5"_s);
    QVERIFY(copy.session->users().LVFindItem(u"Late"_s) >= 0);
}

void tst_Session::missingLanguageClosesAtOnce() {
    SessionFixture copy;
    copy.preset(u"Language"_s, u"Klingon"_s);
    copy.dataDir = copy.home.path(); // no lngs/ there
    copy.create();
    // The message names the folder it looked in; nothing was created for the logs.
    QCOMPARE(copy.frontEnd.errors.size(), 1);
    QVERIFY(copy.frontEnd.errors.first().startsWith(u"Couldn't load default language!"_s));
    QVERIFY(copy.frontEnd.errors.first().contains(copy.home.path() + u"/lngs"_s));
    QVERIFY(!QDir(copy.logsDir()).exists());
    QVERIFY(copy.session->closed());
    QCOMPARE(copy.frontEnd.quitCalls, 1);
    copy.advance(1000);
    QVERIFY(!copy.session->Running());
}

// Two running copies with one logs folder: the second writes below it and says where.
void tst_Session::secondCopyKeepsItsOwnLogs() {
    SessionFixture first(u"Ala"_s);
    first.start();
    SessionFixture second(u"Ola"_s);
    second.logsFolder = first.logsDir();
    second.start();
    const QString own = first.logsDir() + u"/copy2"_s;
    QCOMPARE(second.session->paths().logsDir, own);
    QCOMPARE(first.session->paths().logsDir, first.logsDir());
    QCOMPARE(second.frontEnd.linesContaining(own).size(), 1);
    QVERIFY(first.frontEnd.linesContaining(u"copy2"_s).isEmpty());
    const QString today = u"/"_s + second.clock.now().date().toString(u"yyyy-MM-dd"_s) + u".log"_s;
    QVERIFY(QFile::exists(own + today));

    // Once the first copy has gone, its folder is free again.
    first.session->FormClose();
    first.session.reset();
    SessionFixture third(u"Ela"_s);
    third.logsFolder = first.logsDir();
    third.start();
    QCOMPARE(third.session->paths().logsDir, first.logsDir());
}

void tst_Session::closeSendsExitAndWritesLog() {
    SessionFixture copy(u"Ala"_s);
    copy.start();
    copy.session->typeLine(u"hello"_s);
    copy.deliver(); // the own broadcast comes back and is shown and logged
    copy.clearSent();
    copy.session->FormClose();

    const auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first.PacketType, "TExit"_ba);
    QCOMPARE(sent.first().first.Payload, QByteArray(Komunikat));
    QVERIFY(!copy.session->Running());
    QCOMPARE(copy.frontEnd.quitCalls, 1);

    // Nothing more goes out once closed: timers are stopped, a second close does nothing.
    copy.advance(60000);
    copy.session->FormClose();
    QCOMPARE(copy.sentPackets().size(), 1);

    QFile log(copy.logsDir() + u"/"_s + copy.clock.now().date().toString(u"yyyy-MM-dd"_s) +
              u".log"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(u"MurMurax session started"_s));
    QVERIFY2(text.contains(u"[Ala]   hello"_s), qPrintable(text));
    QVERIFY(text.contains(u"MurMurax session ended"_s));
}

void tst_Session::quitQuestion_data() {
    QTest::addColumn<bool>("dontAsk");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("asked, yes") << false << true << true;
    QTest::newRow("asked, no") << false << false << false;
    QTest::newRow("not asked") << true << false << true;
}

void tst_Session::quitQuestion() {
    QFETCH(bool, dontAsk);
    QFETCH(bool, answer);
    QFETCH(bool, closes);
    SessionFixture copy;
    copy.preset(u"DontAskQuitQuestion"_s, dontAsk ? 1 : 0);
    copy.start();
    copy.clearSent();
    copy.session->requestQuit();
    QCOMPARE(copy.frontEnd.questions.size(), dontAsk ? 0 : 1);
    if (!dontAsk)
        QVERIFY(copy.frontEnd.answer(answer));
    QCOMPARE(copy.session->closed(), closes);
    QCOMPARE(copy.sentOfType("TExit").size(), closes ? 1 : 0);
    QCOMPARE(copy.sentPackets().size(), closes ? 1 : 0);
}

void tst_Session::exceptionInHandlerBecomesChatLine() {
    SessionFixture copy;
    copy.start();
    copy.session->onPacket(u"TKick"_s, [](const Received&) { throw std::runtime_error("broken"); });
    copy.receive("TKick", "x", "", "", "", "", u"10.0.0.9"_s);
    const auto lines = copy.frontEnd.linesContaining(u"!!!EXCEPTION!!!"_s);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, u"!!!EXCEPTION!!!: \"broken\""_s);
    QCOMPARE(lines.first().color, ChatColor::system());
    QVERIFY(copy.session->Running());
}

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"

// The terminal program in process: murmurax-cli's own code (options, dot commands, JSON events,
// transfers) on the in-memory LAN with a stepped clock, beside a core copy (Alice) that it talks
// to. No network and no root; what it prints is read back as JSON events.
#include "PrintedOutput.h"
#include "SessionFixture.h"
#include "TestSupport.h"
#include "protocol/MemoryNetwork.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"
#include "terminal/StdinReader.h"
#include "terminal/TerminalProgram.h"
#include "transfer/FileTransfers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

constexpr char AliceIP[] = "127.0.0.1";
constexpr char TermIP[] = "127.0.0.2";

// Alice, a core copy, and "Term", the terminal program started with --json and its own
// settings file and home folder; both on one in-memory LAN and one stepped clock. File data
// moves over real TCP on the loopback network.
class TerminalCopy {
public:
    explicit TerminalCopy(const QStringList& options = {}) {
        alice.transport =
            std::make_unique<MemoryTransport>(alice.network, QString::fromLatin1(AliceIP));
        alice.preset(u"IPAddress"_s, QString::fromLatin1(AliceIP));
        alice.start();
        settingsFile = home.filePath(u"settings.ini"_s);
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(u"Nick"_s, u"Term"_s);
        settings.setValue(u"IPAddress"_s, QString::fromLatin1(TermIP));
        settings.sync();
        QFile::link(alice.dataDir + u"/lngs"_s, home.filePath(u"lngs"_s));
        arguments = QStringList{u"--json"_s,  u"--second-copy"_s, u"--settings"_s,
                                settingsFile, u"--home"_s,        home.path()} +
                    options;
    }
    ~TerminalCopy() { program.reset(); }

    // Starts the program; true when it runs. Alice hears its join and it hears her answer.
    bool start() {
        const ProgramOptions parsed = ProgramOptions::parse(arguments);
        if (!parsed.error.isEmpty())
            return false;
        transport = std::make_unique<MemoryTransport>(alice.network, QString::fromLatin1(TermIP));
        TerminalWorld world;
        world.clock = &alice.clock;
        world.transport = transport.get();
        world.out = printed.out;
        world.err = printed.err;
        world.readsStandardInput = false;
        program = std::make_unique<TerminalProgram>(parsed, world);
        if (program->start())
            return false;
        step(100);
        return true;
    }
    // Lets the clock move and the LAN deliver what both copies sent.
    void step(qint64 ms = 0) {
        alice.deliver();
        alice.advance(ms);
        alice.deliver();
    }
    void type(const QString& line) {
        program->typeLine(line);
        step();
    }

    // Every JSON event printed so far, in order.
    QList<QJsonObject> events() const {
        QList<QJsonObject> all;
        for (const QByteArray& line : printed.output().split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            // A line that is not one JSON object breaks every script: make it a failing event.
            all.append(document.isObject() ? document.object()
                                           : QJsonObject{{u"event"_s, u"not JSON"_s},
                                                         {u"line"_s, QString::fromUtf8(line)}});
        }
        return all;
    }
    // The events of one kind; with nick, only those about that nick.
    QList<QJsonObject> eventsOf(const QString& kind, const QString& nick = {}) const {
        QList<QJsonObject> matching;
        for (const QJsonObject& e : events())
            if (e.value(u"event"_s).toString() == kind &&
                (nick.isEmpty() || e.value(u"nick"_s).toString() == nick))
                matching.append(e);
        return matching;
    }
    MXSession& session() { return program->session(); }

    test::SessionFixture alice{u"Alice"_s};
    QTemporaryDir home;
    QString settingsFile;
    QStringList arguments;
    test::PrintedOutput printed;
    std::unique_ptr<MemoryTransport> transport;
    std::unique_ptr<TerminalProgram> program;
};

QStringList keysOf(const QJsonObject& event) {
    QStringList keys = event.keys();
    keys.sort();
    return keys;
}

bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

class TerminalProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsThatScriptsReadComeWithTheirFields() {
        TerminalCopy term;
        QVERIFY(term.start());
        QCOMPARE(term.eventsOf(u"state"_s).size(), 1);
        QCOMPARE(term.eventsOf(u"state"_s).first().value(u"state"_s).toString(), u"running"_s);
        QVERIFY(term.printed.errors().isEmpty());

        // Alice answered the join: she is in the list, with every field a script reads.
        const QList<QJsonObject> users = term.eventsOf(u"user"_s, u"Alice"_s);
        QCOMPARE(users.size(), 1);
        const QJsonObject alice = users.first();
        QCOMPARE(keysOf(alice),
                 (QStringList{u"action"_s, u"clientType"_s, u"event"_s, u"gender"_s, u"icon"_s,
                              u"ip"_s, u"nick"_s, u"status"_s, u"timeOut"_s}));
        QCOMPARE(alice.value(u"action"_s).toString(), u"added"_s);
        QCOMPARE(alice.value(u"nick"_s).toString(), u"Alice"_s);
        QCOMPARE(alice.value(u"ip"_s).toString(), QString::fromLatin1(AliceIP));

        // Her public line, exact; ours reaches her.
        term.alice.session->typeLine(u"hello \x1b[2J there"_s);
        term.step();
        const QList<QJsonObject> chat = term.eventsOf(u"chat"_s);
        QVERIFY(!chat.isEmpty());
        QCOMPARE(chat.last().value(u"pane"_s).toString(), u"public"_s);
        QCOMPARE(chat.last().value(u"text"_s).toString(), u"[Alice]   hello \x1b[2J there"_s);
        QVERIFY(chat.last().value(u"color"_s).toString().startsWith(u'#'));
        term.type(u"hi Alice"_s);
        QVERIFY(term.alice.frontEnd.texts().contains(u"[Term]   hi Alice"_s));

        term.type(u".users"_s);
        const QList<QJsonObject> listed = term.eventsOf(u"user"_s, u"Alice"_s).mid(1);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().value(u"action"_s).toString(), u"listed"_s);
        QCOMPARE(term.eventsOf(u"users"_s).value(0).value(u"count"_s).toInt(),
                 term.session().users().count());
        QCOMPARE(term.eventsOf(u"not JSON"_s), QList<QJsonObject>());
    }

    void dotCommandsReachTheCore() {
        TerminalCopy term;
        QVERIFY(term.start());
        const Settings& settings = term.session().settings();

        // A private line goes to Alice's conversation with us.
        term.type(u".pm Alice psst"_s);
        QCOMPARE(term.alice.frontEnd.texts(u"Term"_s + QString::fromLatin1(TermIP)),
                 QStringList{u"[Term]   psst"_s});
        QCOMPARE(term.eventsOf(u"private"_s).value(0).value(u"nick"_s).toString(), u"Alice"_s);

        // .say types a line that begins with a dot as it stands.
        term.type(u".say .users is what I type"_s);
        QVERIFY(term.alice.frontEnd.texts().contains(u"[Term]   .users is what I type"_s));
        QVERIFY(term.eventsOf(u"users"_s).isEmpty());

        // Settings: shown, changed through the options dialog's checks, a bad value refused.
        term.type(u".get TimeoutTime"_s);
        const QJsonObject shown = term.eventsOf(u"setting"_s).value(0);
        QCOMPARE(shown.value(u"name"_s).toString(), u"TimeoutTime"_s);
        QCOMPARE(shown.value(u"value"_s).toInt(), settings.TimeoutTime());
        const int before = settings.TimeoutTime();
        const qsizetype errors = term.eventsOf(u"error"_s).size();
        term.type(u".set TimeoutTime 99999"_s);
        QCOMPARE(term.eventsOf(u"error"_s).size(), errors + 1);
        QCOMPARE(settings.TimeoutTime(), before);
        term.type(u".set timeouttime 30"_s);
        QCOMPARE(settings.TimeoutTime(), 30);
        QCOMPARE(term.eventsOf(u"setting"_s).last().value(u"value"_s).toInt(), 30);
        QCOMPARE(QSettings(term.settingsFile, QSettings::IniFormat).value(u"TimeoutTime"_s).toInt(),
                 30);

        // .find searches the public lines printed so far, in any letter case.
        term.alice.session->typeLine(u"Lunch at ONE"_s);
        term.alice.session->typeLine(u"something else"_s);
        term.step();
        term.type(u".find lunch"_s);
        const QJsonObject found = term.eventsOf(u"found"_s).value(0);
        QCOMPARE(found.value(u"text"_s).toString(), u"lunch"_s);
        QCOMPARE(found.value(u"lines"_s).toArray().size(), 1);
        QVERIFY(found.value(u"lines"_s).toArray().first().toString().contains(u"Lunch at ONE"_s));

        // Answering when nothing was asked is an error, and nothing is sent.
        term.alice.frontEnd.clear();
        term.type(u".yes"_s);
        QCOMPARE(term.eventsOf(u"error"_s).size(), errors + 2);
        QVERIFY(term.alice.frontEnd.lines.isEmpty());

        // .quit leaves the room in order: Alice sees us go.
        QVERIFY(term.alice.session->users().LVFindItem(u"Term"_s) >= 0);
        term.type(u".quit"_s);
        QVERIFY(term.session().closed());
        QCOMPARE(term.alice.session->users().LVFindItem(u"Term"_s), -1);
    }

    void acceptedFilesLandInTheDownloadFolder_data() {
        QTest::addColumn<QString>("where"); // "option", "setting" or "downloads"
        QTest::newRow("--downloads DIR") << u"option"_s;
        QTest::newRow("the setting DefaultDir") << u"setting"_s;
        QTest::newRow("else the user's download folder") << u"downloads"_s;
    }
    void acceptedFilesLandInTheDownloadFolder() {
        QFETCH(QString, where);
        QTemporaryDir option, setting, current, downloads, config;
        TerminalCopy term(where == u"option" ? QStringList{u"--downloads"_s, option.path()}
                                             : QStringList{});
        if (where != u"downloads") {
            QSettings stored(term.settingsFile, QSettings::IniFormat);
            stored.setValue(u"DefaultDir"_s, setting.path());
        }
        // The working folder is never where a file lands by itself.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current.path()));
        // The user's download folder, as the desktop's user-dirs file names it.
        QFile userDirs(config.filePath(u"user-dirs.dirs"_s));
        QVERIFY(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.path().toUtf8() + "\"\n");
        userDirs.close();
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(previous);
            if (previousConfig.isEmpty())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", previousConfig);
        });
        QVERIFY(term.start());
        term.session().transfers().download().listenPort = 0;

        QTemporaryDir outgoing;
        const QString source = outgoing.filePath(u"notes.txt"_s);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("some notes\n") == 11);
        file.close();
        QVERIFY(term.alice.session->transfers().sendFile(u"Term"_s, source));
        term.step();
        const QList<QJsonObject> questions = term.eventsOf(u"question"_s);
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().value(u"text"_s).toString().contains(u"notes.txt"_s));

        // Alice connects as soon as she hears the yes: she learns the port first.
        term.program->typeLine(u".yes"_s);
        term.alice.session->transfers().connectPort =
            term.session().transfers().download().listeningPort();
        term.step();
        const auto done = [&term] {
            for (const QJsonObject& e : term.eventsOf(u"transfer"_s))
                if (e.value(u"direction"_s) == u"down"_s && e.value(u"action"_s) == u"done"_s)
                    return true;
            return false;
        };
        QVERIFY2(waitFor([&] {
                     term.step();
                     return done() || !term.eventsOf(u"error"_s).isEmpty();
                 }),
                 term.printed.output().constData());
        QVERIFY2(done(), term.printed.output().constData());

        const QString folder = where == u"option"    ? option.path()
                               : where == u"setting" ? setting.path()
                                                     : downloads.path();
        const QString expected = QDir(folder).filePath(u"notes.txt"_s);
        QString reported;
        for (const QJsonObject& e : term.eventsOf(u"transfer"_s))
            if (e.value(u"action"_s) == u"done"_s)
                reported = e.value(u"path"_s).toString();
        QCOMPARE(QFileInfo(reported).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("some notes\n"));
        // Nothing lands anywhere else.
        for (const QTemporaryDir* other : {&option, &setting, &current, &downloads})
            if (other->path() != folder)
                QVERIFY(QDir(other->path()).isEmpty());
    }

    void standardInputIsCutIntoLines() {
        // The reader watches descriptor 0: a pipe stands in for it.
        int pipeEnds[2];
        QVERIFY(::pipe(pipeEnds) == 0);
        const int savedInput = ::dup(STDIN_FILENO);
        QVERIFY(::dup2(pipeEnds[0], STDIN_FILENO) >= 0);
        ::close(pipeEnds[0]);
        const auto restore = qScopeGuard([&] {
            ::dup2(savedInput, STDIN_FILENO);
            ::close(savedInput);
        });
        QStringList lines;
        int ends = 0;
        {
            StdinReader reader;
            connect(&reader, &StdinReader::lineRead, this,
                    [&lines](const QString& line) { lines.append(line); });
            connect(&reader, &StdinReader::endOfInput, this, [&ends] { ++ends; });
            const auto send = [&](const QByteArray& bytes) {
                QVERIFY(::write(pipeEnds[1], bytes.constData(), size_t(bytes.size())) ==
                        bytes.size());
                QTest::qWait(0);
            };
            // CR LF and LF; a line in two pieces; a UTF-8 letter split between two reads; an
            // empty line; a last line without its end.
            MX_CHECKED(send("first\r\nsec"));
            QTRY_COMPARE(lines, QStringList{u"first"_s});
            MX_CHECKED(send("ond\nza\xc5"));
            MX_CHECKED(send("\xbc\xc3\xb3\xc5\x82\xc4\x87\n\nlast"));
            ::close(pipeEnds[1]);
            QTRY_COMPARE(ends, 1);
        }
        QCOMPARE(lines, (QStringList{u"first"_s, u"second"_s, u"zażółć"_s, QString(), u"last"_s}));
    }
};

QTEST_GUILESS_MAIN(TerminalProgramTest)
#include "tst_terminalprogram.moc"

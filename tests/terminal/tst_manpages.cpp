// The manual pages list exactly the options, switches and terminal commands that the programs'
// --help lists: a command or option added to one and not the other fails here.
#include "server/RelayConfig.h"
#include "shell/ProgramOptions.h"
#include "terminal/TerminalProgram.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

using Names = QSet<QString>;

// A name as both texts spell it: "--json", "-nick", ".users".
const QRegularExpression nameToken(uR"(^(?:--?|\.)[a-z][a-z0-9-]*$)"_s);

// --help: the first words of the indented entries ("  --json  ...", "  .yes, .no  ...").
Names helpNames(const QString& help) {
    static const QRegularExpression entry(uR"(^  ((?:[-.][^\s,]+)(?:, [-.][^\s,]+)*))"_s,
                                          QRegularExpression::MultilineOption);
    Names names;
    for (const auto& match : entry.globalMatch(help))
        for (const QString& word : match.captured(1).split(u", "_s))
            if (nameToken.match(word).hasMatch())
                names.insert(word);
    return names;
}

// The manual page: the names in the tag line of each .TP entry (".BI \-\-home " DIR"").
Names manNames(const QString& page) {
    Names names;
    const QStringList lines = page.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].trimmed() != u".TP")
            continue;
        QString tag = lines[i + 1];
        tag.replace(uR"(\-)"_s, u"-"_s);
        const QStringList words = tag.split(u' ', Qt::SkipEmptyParts).mid(1); // the macro
        for (const QString& word : words)
            if (nameToken.match(word).hasMatch())
                names.insert(word);
    }
    return names;
}

QString manPage(const QString& program) {
    QFile file(QStringLiteral(MX_SOURCE_DIR "/packaging/man/") + program + u".1"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class ManPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsers() {
        QCOMPARE(helpNames(u"Usage: x\n  --json   print\n  .yes, .no  answer .quit\n"
                           "  -nick NAME  nick\n    --indented-more\n"_s),
                 (Names{u"--json"_s, u".yes"_s, u".no"_s, u"-nick"_s}));
        QCOMPARE(manNames(u".TP\n.BI \\-\\-home \" DIR\"\ntext .quit\n.TP\n.BR .yes \", \" .no\n"
                          ".TP\n.I /etc/file\n.B .users\n"_s),
                 (Names{u"--home"_s, u".yes"_s, u".no"_s}));
    }

    void pageMatchesHelp_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("help");
        QTest::newRow("murmurax") << u"murmurax"_s << ProgramOptions::helpText(false);
        QTest::newRow("murmurax-cli")
            << u"murmurax-cli"_s
            << ProgramOptions::helpText(true) + TerminalProgram::typedCommandsHelp();
        QTest::newRow("murmurax-relay") << u"murmurax-relay"_s << RelayOptions::helpText();
    }
    void pageMatchesHelp() {
        QFETCH(QString, program);
        QFETCH(QString, help);
        const QString page = manPage(program);
        QVERIFY2(!page.isEmpty(), qPrintable(program));
        const Names fromHelp = helpNames(help);
        const Names fromPage = manNames(page);
        QVERIFY(fromHelp.contains(u"--help"_s));
        const QStringList onlyHelp = (Names(fromHelp) - fromPage).values();
        const QStringList onlyPage = (Names(fromPage) - fromHelp).values();
        QVERIFY2(onlyHelp.isEmpty(),
                 qPrintable(u"missing from the page: "_s + onlyHelp.join(u' ')));
        QVERIFY2(onlyPage.isEmpty(), qPrintable(u"not in --help: "_s + onlyPage.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(ManPagesTest)
#include "tst_manpages.moc"

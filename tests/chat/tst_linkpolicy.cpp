// Which chat links may be opened: web and mail addresses only, whole, never anything that could
// reach a command line or a local program.
#include "chat/LinkPolicy.h"

#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

class tst_LinkPolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void allowList_data();
    void allowList();
};

void tst_LinkPolicy::allowList_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened"); // empty: refused

    QTest::newRow("http") << u"http://example.org/a?b=1"_s << u"http://example.org/a?b=1"_s;
    QTest::newRow("https, upper case scheme")
        << u"HTTPS://example.org"_s << u"https://example.org"_s;
    QTest::newRow("ftp") << u"ftp://files.example.org/x.zip"_s
                         << u"ftp://files.example.org/x.zip"_s;
    QTest::newRow("www becomes http")
        << u"www.example.org/page"_s << u"http://www.example.org/page"_s;
    QTest::newRow("WWW in capitals") << u"WWW.example.org"_s << u"http://www.example.org"_s;
    QTest::newRow("mail") << u"mailto:ann@example.org"_s << u"mailto:ann@example.org"_s;

    QTest::newRow("local file") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("another scheme") << u"smb://server/share"_s << QString();
    QTest::newRow("no scheme") << u"example.org"_s << QString();
    QTest::newRow("a command after a blank") << u"http://x.org\" & calc.exe & \""_s << QString();
    QTest::newRow("a quote closing the argument") << u"http://x.org\"calc"_s << QString();
    QTest::newRow("a command substitution") << u"http://x.org/`id`"_s << QString();
    QTest::newRow("a line break") << u"http://x.org\nrm -rf /"_s << QString();
    QTest::newRow("a tab") << u"www.x.org\tevil"_s << QString();
    QTest::newRow("web scheme without host") << u"http:/etc/passwd"_s << QString();
    QTest::newRow("mail without address") << u"mailto:"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_LinkPolicy::allowList() {
    QFETCH(QString, link);
    QFETCH(QString, opened);
    const std::optional<QUrl> url = allowedLink(link);
    QCOMPARE(url ? url->toString() : QString(), opened);
}

QTEST_GUILESS_MAIN(tst_LinkPolicy)
#include "tst_linkpolicy.moc"

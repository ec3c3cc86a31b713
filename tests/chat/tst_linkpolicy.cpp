// Which chat links may be opened: web and mail addresses only, never anything that could reach a
// command line or a local program, attach a file to a mail or carry credentials.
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
    // An allowed link comes back normalised, with the scheme in lower case.
    QTest::newRow("https, upper case scheme")
        << u"HTTPS://example.org"_s << u"https://example.org"_s;
    QTest::newRow("ftp") << u"ftp://files.example.org/x.zip"_s
                         << u"ftp://files.example.org/x.zip"_s;
    QTest::newRow("www becomes http")
        << u"www.example.org/page"_s << u"http://www.example.org/page"_s;
    QTest::newRow("WWW in capitals") << u"WWW.example.org"_s << u"http://www.example.org"_s;
    QTest::newRow("mail") << u"mailto:ann@example.org"_s << u"mailto:ann@example.org"_s;
    // The percent escapes of the query come back as spaces in the string form of the allowed url.
    QTest::newRow("mail with subject and body")
        << u"mailto:ann@example.org?subject=Hi%20there&body=See%20you"_s
        << u"mailto:ann@example.org?subject=Hi there&body=See you"_s;
    // Query field names are lower-cased along with the scheme.
    QTest::newRow("mail field names in capitals")
        << u"MAILTO:ann@example.org?Subject=x"_s << u"mailto:ann@example.org?subject=x"_s;

    QTest::newRow("local file") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("another scheme") << u"smb://server/share"_s << QString();
    // A host alone, with no scheme and no www start, is refused.
    QTest::newRow("no scheme") << u"example.org"_s << QString();
    // Quotes, blanks, backticks, line breaks and tabs anywhere in the link refuse it, whatever the
    // scheme or www start.
    QTest::newRow("a command after a blank") << u"http://x.org\" & calc.exe & \""_s << QString();
    QTest::newRow("a quote closing the argument") << u"http://x.org\"calc"_s << QString();
    QTest::newRow("a command substitution") << u"http://x.org/`id`"_s << QString();
    QTest::newRow("a line break") << u"http://x.org\nrm -rf /"_s << QString();
    QTest::newRow("a tab") << u"www.x.org\tevil"_s << QString();
    // A web scheme must be followed by a host, not just a path.
    QTest::newRow("web scheme without host") << u"http:/etc/passwd"_s << QString();
    QTest::newRow("mail without address") << u"mailto:"_s << QString();
    // Attachment fields are refused in any letter case and at any position in the query.
    QTest::newRow("mail attaching a local file")
        << u"mailto:ann@example.org?attach=/home/me/.ssh/id_rsa"_s << QString();
    QTest::newRow("mail attachment after a subject")
        << u"mailto:ann@example.org?subject=hi&Attachment=file:///etc/shadow"_s << QString();
    // Only a single plain recipient passes: hidden copies, several addresses, an escaped query
    // mark inside the address and a repeated field all refuse the link.
    QTest::newRow("mail with a hidden recipient")
        << u"mailto:ann@example.org?bcc=eve@example.org"_s << QString();
    QTest::newRow("mail to two addresses")
        << u"mailto:ann@example.org,eve@example.org"_s << QString();
    QTest::newRow("mail with an encoded query in the address")
        << u"mailto:ann@example.org%3Fattach=/etc/passwd"_s << QString();
    QTest::newRow("mail with a second subject")
        << u"mailto:ann@example.org?subject=a&subject=b"_s << QString();
    // Any user part before the host refuses web, ftp and www links alike, including one that makes
    // the link look like another host.
    QTest::newRow("web link with user and password")
        << u"http://user:pw@example.org/"_s << QString();
    QTest::newRow("web link dressed as another host")
        << u"https://bank.example@evil.example/login"_s << QString();
    QTest::newRow("ftp with a user") << u"ftp://anonymous@files.example.org/"_s << QString();
    QTest::newRow("www with a user") << u"www.example.org@evil.example"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_LinkPolicy::allowList() {
    QFETCH(QString, link);
    QFETCH(QString, opened);
    // allowedLink gives no value for a refused link; the comparison maps that to an empty string,
    // matching the empty expected cells.
    const std::optional<QUrl> url = allowedLink(link);
    QCOMPARE(url ? url->toString() : QString(), opened);
}

QTEST_GUILESS_MAIN(tst_LinkPolicy)
#include "tst_linkpolicy.moc"

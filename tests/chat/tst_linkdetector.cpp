/*
 * Table-driven check of LinkDetector::findLinks. Each row gives a chat text, the substrings that
 * should be marked as links and the targets they should open. The test rebuilds both lists from
 * the start, length and url of every returned link, so offsets, targets and their order are all
 * compared.
 */
#include "chat/LinkDetector.h"

#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

class LinkDetectorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsLinks_data() {
        QTest::addColumn<QString>("text");
        // Each link as its shown text and its target, in order of appearance.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("urls");
        auto row = [](const char* name, const QString& text, const QStringList& shown,
                      const QStringList& urls) { QTest::newRow(name) << text << shown << urls; };

        row("http in a sentence", u"see http://example.com/a?b=1&c=2#x now"_s,
            {u"http://example.com/a?b=1&c=2#x"_s}, {u"http://example.com/a?b=1&c=2#x"_s});
        // The scheme matches in any case and is kept as written; the full stop after the address
        // is left out.
        row("scheme in capitals, full stop after", u"HTTPS://Example.com."_s,
            {u"HTTPS://Example.com"_s}, {u"HTTPS://Example.com"_s});
        row("www gets http", u"go to www.example.com, please"_s, {u"www.example.com"_s},
            {u"http://www.example.com"_s});
        row("ftp in brackets", u"(ftp://files.lan/x)"_s, {u"ftp://files.lan/x"_s},
            {u"ftp://files.lan/x"_s});
        // A closing bracket whose opening bracket is inside the address stays, unlike the
        // enclosing brackets of the ftp row.
        row("bracket that belongs to the link", u"http://en.wikipedia.org/wiki/Foo_(bar)."_s,
            {u"http://en.wikipedia.org/wiki/Foo_(bar)"_s},
            {u"http://en.wikipedia.org/wiki/Foo_(bar)"_s});
        // Each trailing mark of ?!'), is trimmed, back to the last path character.
        row("several trailing marks", u"www.a.pl/x?!'),"_s, {u"www.a.pl/x"_s},
            {u"http://www.a.pl/x"_s});
        row("angle brackets and quotes", u"<http://a.com/x> \"www.q.pl\""_s,
            {u"http://a.com/x"_s, u"www.q.pl"_s}, {u"http://a.com/x"_s, u"http://www.q.pl"_s});
        // A plain mail address gets a mailto: target; the dotted local part and host stay whole.
        row("plain mail", u"mail me: ann.k@mail.example.com."_s, {u"ann.k@mail.example.com"_s},
            {u"mailto:ann.k@mail.example.com"_s});
        row("mailto", u"mailto:bob@lan.org!"_s, {u"mailto:bob@lan.org"_s},
            {u"mailto:bob@lan.org"_s});
        row("mail and web in order", u"ann@x.pl or www.x.pl"_s, {u"ann@x.pl"_s, u"www.x.pl"_s},
            {u"mailto:ann@x.pl"_s, u"http://www.x.pl"_s});
        // The user@host part of a web address stays inside that link instead of forming a mail
        // link.
        row("mail inside a web address is not a second link", u"http://user@host.com/p"_s,
            {u"http://user@host.com/p"_s}, {u"http://user@host.com/p"_s});
        row("non-ASCII address", u"zobacz http://przykład.pl/ą."_s, {u"http://przykład.pl/ą"_s},
            {u"http://przykład.pl/ą"_s});
        row("scheme or www alone", u"http:// and www. and mailto:"_s, {}, {});
        // A scheme glued to a preceding letter is not a link, and neither is a mail address
        // without a dotted host.
        row("glued to a word", u"xhttp://a.com abc@def"_s, {}, {});
        // Numbers with dots, a dotted pair of single letters and a mail address with an undotted
        // host all give nothing.
        row("no links", u"3.14, a.b, ann@host, end."_s, {}, {});
        row("empty", QString(), {}, {});
    }
    void findsLinks() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, urls);
        const QList<LinkDetector::Link> links = LinkDetector::findLinks(text);
        QStringList foundShown;
        QStringList foundUrls;
        for (const LinkDetector::Link& link : links) {
            // The shown text is cut from the input by start and length, so wrong offsets fail even
            // when the url is right.
            foundShown.append(text.mid(link.start, link.length));
            foundUrls.append(link.url);
        }
        QCOMPARE(foundShown, shown);
        QCOMPARE(foundUrls, urls);
    }
};

QTEST_GUILESS_MAIN(LinkDetectorTest)
#include "tst_linkdetector.moc"

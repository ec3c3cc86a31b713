// The history window on a desktop copy: Ctrl+H, results while typing with the words marked,
// the scope and date filters, a click that shows the day around a hit, export, and the page of
// waiting private lines with its cancel button.
#include "DesktopCopy.h"
#include "gui/HistoryGui.h"
#include "gui/HistoryWindow.h"
#include "history/History.h"
#include "history/PendingLines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Milliseconds since the epoch for the given hour of the day. A QDateTime built like this uses
// local time.
qint64 at(const QDate& day, int hour) {
    return QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch();
}

// Appends a line straight to the session's history store, without going through a chat. An empty
// partner makes it a public line; otherwise it is private with that partner.
void store(DesktopCopy& copy, qint64 atMs, const QString& partner, const QString& nick,
           const QString& text) {
    StoredLine line;
    line.atMs = atMs;
    line.kind = partner.isEmpty() ? StoredLine::Public : StoredLine::Private;
    line.partner = partner;
    line.nick = nick;
    line.text = text;
    copy.session->history().store().append(line);
}

} // namespace

class tst_HistoryWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchFiltersDayAndExport();
    void waitingLinesCanBeCancelled();
};

void tst_HistoryWindow::searchFiltersDayAndExport() {
    DesktopCopy copy(false);
    const QDate day(2026, 1, 2);
    // The angle brackets are there to check that both the results and the export escape HTML.
    store(copy, at(day, 9), {}, u"Ann"_s, u"the budget <is> late"_s);
    store(copy, at(day, 10), {}, u"Bob"_s, u"who cares"_s);
    // The next day, privately with Cy. It also contains "budget", so the scope and date filters
    // can separate it from Ann's line.
    store(copy, at(day.addDays(1), 9), u"Cy"_s, u"Cy"_s, u"budget talk"_s);

    copy.form->show();
    // Ctrl+H in the input line is what opens the history window.
    QTest::keyClick(&copy.form->inputLine(), Qt::Key_H, Qt::ControlModifier);
    HistoryWindow* window = copy.form->history().window();
    QVERIFY(window);
    QVERIFY(window->isVisible());

    QTest::keyClicks(window->searchBox(), u"budg"_s);
    // QTRY waits until the results have followed the typed prefix: "budg" matches Ann's line and
    // Cy's.
    QTRY_COMPARE(window->statusLabel()->text(), u"2 lines found"_s);
    const QString html = window->results()->toHtml();
    QVERIFY(html.contains(u"&lt;is&gt;"_s));
    QCOMPARE(window->results()->toPlainText().count(u"budget"_s), 2);
    // Marking ignores case and keeps the case of the text: "Budget" matches "budg" and is shown as
    // <b>Budg</b>.
    QVERIFY(window->highlighted(u"a Budget b"_s, {u"budg"_s}).contains(u"<b>Budg</b>"_s));

    // One partner; then the public room on one day.
    window->scopeBox()->setCurrentIndex(window->scopeBox()->findData(u"Cy"_s));
    QCOMPARE(window->statusLabel()->text(), u"1 lines found"_s);
    // Scope index 0 limited to the next day still finds Cy's private line, so that scope covers
    // private lines too.
    window->scopeBox()->setCurrentIndex(0);
    window->fromDate()->setDate(day.addDays(1));
    window->toDate()->setDate(day.addDays(1));
    window->datesBox()->setChecked(true);
    QCOMPARE(window->statusLabel()->text(), u"1 lines found"_s);
    QVERIFY(window->results()->toPlainText().contains(u"budget talk"_s));
    window->datesBox()->setChecked(false);

    // A click on the first public hit shows its day, the other line of that day included.
    window->scopeBox()->setCurrentIndex(1);
    HistoryFilter filter = window->filter();
    const QList<StoredLine> hits = copy.session->history().search(filter);
    QCOMPARE(hits.size(), 1);
    // Result links carry the line id as "#<id>". Emitting anchorClicked stands for the user's
    // click.
    Q_EMIT window->results()->anchorClicked(QUrl(u"#%1"_s.arg(hits.first().id)));
    const QString dayText = window->dayView()->toPlainText();
    // The day view shows the other public line of that day and leaves out the next day's private
    // one.
    QVERIFY(dayText.contains(u"who cares"_s));
    QVERIFY(!dayText.contains(u"budget talk"_s));

    const QString path = copy.home.filePath(u"room.html"_s);
    // The export follows the current filter and keeps the HTML escaping.
    QVERIFY(window->exportTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(file.readAll());
    QVERIFY(exported.contains(u"the budget &lt;is&gt; late"_s));
    QVERIFY(!exported.contains(u"budget talk"_s));
}

void tst_HistoryWindow::waitingLinesCanBeCancelled() {
    DesktopCopy copy(false);
    PrivateRegistry& registry = copy.session->privateMessages().registry();
    // A conversation with somebody who is not in the room.
    const int index = registry.FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.session->privateMessages().SendPrivLine(index, u"see you"_s);
    // The sent line is now waiting in the history's pending list.
    QCOMPARE(copy.session->history().pending().waiting().size(), 1);

    copy.form->history().open();
    HistoryWindow* window = copy.form->history().window();
    QCOMPARE(window->pendingList()->count(), 1);
    QVERIFY(window->pendingList()->item(0)->text().contains(u"see you"_s));
    // Cancel stays disabled until a waiting line is selected.
    QVERIFY(!window->cancelButton()->isEnabled());
    window->pendingList()->setCurrentRow(0);
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    // Cancelling removes the line from the page and from the pending list itself.
    QCOMPARE(window->pendingList()->count(), 0);
    QVERIFY(copy.session->history().pending().waiting().isEmpty());
}

QTEST_MAIN(tst_HistoryWindow)
#include "tst_historywindow.moc"

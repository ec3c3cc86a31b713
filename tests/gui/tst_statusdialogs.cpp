// The desktop status windows, offscreen: the away button and its reason dialog, the focus after
// coming back, the topic in the title bar, the statistics window, the ignore-list window and
// the users window, each opened by its main-window button.
#include "DesktopCopy.h"
#include "gui/ChatPane.h"
#include "gui/SkinWidgets.h"
#include "gui/StatusDialogs.h"
#include "gui/TAwayDialog.h"
#include "gui/TStats.h"
#include "gui/TfrmIgnore.h"
#include "gui/TfrmUsers.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"
#include "status/IgnoreList.h"
#include "status/StatusServices.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Tests the desktop status windows on an offscreen DesktopCopy, each opened through its skin
// button on the main form. Incoming packets are built with BuildPacket, passed through Szyfruj
// with the session's packet key and fed to the dispatcher, and outgoing ones are read back from
// the transport by reversing the same step, so each test checks both what a window shows and what
// it sends. The away dialog, TStats, TfrmIgnore and TfrmUsers are reached through statusDialogs()
// after their button is clicked, so every check on a window comes after that click.
QList<TPacket> sentOfType(DesktopCopy& copy, const QByteArray& type) {
    QList<TPacket> packets;
    for (const auto& [datagram, to] : copy.transport.sent()) {
        // Szyfruj with the same key is applied to the sent datagrams to undo it, the same call
        // that scrambles incoming packets in receive().
        const TPacket p = ParsePacket(Szyfruj(datagram, copy.settings->Keys().packetKey));
        if (p.PacketType == type)
            packets << p;
    }
    return packets;
}

void receive(DesktopCopy& copy, const QByteArray& type, const QByteArray& nick,
             const QByteArray& p1, const QByteArray& p2, const QByteArray& payload) {
    // Each packet gets a fresh RandomInt() number, so several packets of one type in a test are
    // not taken as repeats.
    const QByteArray packet = BuildPacket(type, RandomInt(), p1, p2, Random3, nick, payload);
    const QByteArray scrambled = Szyfruj(packet, copy.settings->Keys().packetKey);
    copy.session->dispatcher().ReceivePacket(scrambled, u"10.0.0.2"_s, int(scrambled.size()), true);
}

} // namespace

class tst_StatusDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void awayButtonAndDialog();
    void topicInTitleBar();
    void statisticsWindow();
    void ignoreWindowMirrorsList();
    void usersWindow();
};

void tst_StatusDialogs::awayButtonAndDialog() {
    DesktopCopy copy(false);
    QVERIFY(copy.showActive());
    // A reason is added to the stored list before the dialog opens, so the dialog offers it as the
    // current entry.
    copy.session->settings().AwayReasons().SetCell(copy.settings->AwayReasons().AddRow(), 0,
                                                   u"lunch"_s);
    QTest::mouseClick(&copy.form->skinButton(btnAway), Qt::LeftButton);
    TAwayDialog* dialog = copy.form->statusDialogs().awayDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->reasons().currentText(), u"lunch"_s);
    dialog->reasons().setEditText(u"meeting"_s);
    QTest::keyClick(dialog, Qt::Key_Return);
    QVERIFY(copy.session->IsAway);
    // The reason sent is the text edited into the box, not the stored entry.
    QCOMPARE(sentOfType(copy, "TAway").last().Payload, "meeting"_ba);
    QVERIFY(!copy.form->inputLine().isEnabled());
    QVERIFY(copy.form->inputLine().text().startsWith(u"meeting ("_s));

    // Back: the line takes the keyboard again.
    QTest::mouseClick(&copy.form->skinButton(btnAway), Qt::LeftButton);
    QVERIFY(!copy.session->IsAway);
    QVERIFY(copy.form->inputLine().isEnabled());
    // QTRY_VERIFY retries until a timeout, because focus returns to the line only after the event
    // loop runs.
    QTRY_VERIFY(copy.form->inputLine().hasFocus());

    // Cancel changes nothing.
    QTest::mouseClick(&copy.form->skinButton(btnAway), Qt::LeftButton);
    QTest::keyClick(copy.form->statusDialogs().awayDialog(), Qt::Key_Escape);
    QVERIFY(!copy.session->IsAway);
}

// Too wide: cut with "..." and the whole caption, "|" as a broken bar, in the hint.
void tst_StatusDialogs::topicInTitleBar() {
    DesktopCopy copy(false);
    QLabel& label = copy.form->topicLabel();
    receive(copy, "TTopicSet", "Bob", "Male", Random2, "short|topic");
    QCOMPARE(label.text(), u"short|topic (Bob)"_s);
    QVERIFY(label.toolTip().isEmpty());
    const QString longTopic = QString(200, u'w') + u"|end"_s;
    // A 200-character topic is far wider than the label, so the shown text is cut to fit the
    // label's width and ends with "...".
    receive(copy, "TTopicSet", "Bob", "Male", Random2, longTopic.toLatin1());
    QVERIFY(label.text().endsWith(u"..."_s));
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.width());
    // The hint keeps the whole text with the setter's nick, and shows each "|" as U+00A6.
    QCOMPARE(label.toolTip(), QString(200, u'w') + u"\u00A6end (Bob)"_s);
}

void tst_StatusDialogs::statisticsWindow() {
    DesktopCopy copy(false);
    receive(copy, "TTopicSet", "Bob", "Male", Random2, "Old");
    QTest::mouseClick(&copy.form->skinButton(btnSession), Qt::LeftButton);
    TStats* stats = copy.form->statusDialogs().stats();
    QVERIFY(stats && stats->isVisible());
    // The topic without its setter's nick: editing it does not add the nick a second time.
    QCOMPARE(stats->edcTopic().text(), u"Old"_s);
    QVERIFY(!stats->topicSetLabel().text().isEmpty());

    copy.transport.clearSent();
    // OK with the text unchanged closes the window without sending a TTopicSet.
    stats->przOKClick(); // unchanged: nothing sent
    QVERIFY(sentOfType(copy, "TTopicSet").isEmpty());
    QVERIFY(!stats->isVisible());

    QTest::mouseClick(&copy.form->skinButton(btnSession), Qt::LeftButton);
    stats->edcTopic().setText(u"Old, and new"_s);
    stats->przOKClick();
    QCOMPARE(sentOfType(copy, "TTopicSet").last().Payload, "Old, and new"_ba);

    QTest::mouseClick(&copy.form->skinButton(btnSession), Qt::LeftButton);
    stats->edcTopic().clear();
    stats->przOKClick();
    // Clearing the topic and pressing OK sends a fixed replacement text, not an empty topic.
    QCOMPARE(sentOfType(copy, "TTopicSet").last().Payload, "I didn't like the topic"_ba);
}

void tst_StatusDialogs::ignoreWindowMirrorsList() {
    DesktopCopy copy(false);
    Ignoring& ignoring = copy.session->status().ignoring();
    ignoring.add(u"Bobby"_s);
    QTest::mouseClick(&copy.form->skinButton(btnIgnoreList), Qt::LeftButton);
    TfrmIgnore* window = copy.form->statusDialogs().ignoreDialog();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->list().count(), 1);

    // Adding asks for the nick in a QInputDialog, which the test fills in and accepts directly.
    window->przDodajClick();
    QVERIFY(window->nickQuestion());
    window->nickQuestion()->setTextValue(u"Bob"_s);
    window->nickQuestion()->accept();
    // New nicks are appended in the order they were added.
    QCOMPARE(ignoring.nicks(), (QStringList{u"Bobby"_s, u"Bob"_s}));
    QCOMPARE(window->list().count(), 2);
    // Said in the pane, and shown with the ignored user's picture.
    const LanguageTable& lng = copy.session->language();
    const auto pane = [&] { return copy.form->publicPane().toPlainText(); };
    QVERIFY(pane().contains(lng.LngToStr1(304, 0, u"Bob"_s)));
    QVERIFY(!window->list().item(1)->icon().isNull());

    // A change elsewhere shows here; removal takes exactly the selected nick.
    ignoring.toggle(u"Eve"_s);
    QCOMPARE(window->list().count(), 3);
    // Row 1 is Bob, so removal takes that one nick and leaves Bobby and the toggled Eve in their
    // order.
    window->list().setCurrentRow(1);
    window->przUsunClick();
    QCOMPARE(ignoring.nicks(), (QStringList{u"Bobby"_s, u"Eve"_s}));
    QVERIFY(pane().contains(lng.LngToStr1(305, 0, u"Bob"_s)));
    QCOMPARE(window->list().item(0)->text(), u"Bobby"_s);
    QCOMPARE(window->list().item(1)->text(), u"Eve"_s);
}

void tst_StatusDialogs::usersWindow() {
    DesktopCopy copy(false);
    QTest::mouseClick(&copy.form->skinButton(btnUsers), Qt::LeftButton);
    TfrmUsers* users = copy.form->statusDialogs().users();
    QVERIFY(users && users->isVisible());
    QCOMPARE(sentOfType(copy, "TInfoRequest").size(), 1);
    // The clock moves 12 seconds before the answer, and the users window shows those 12 in column
    // 6.
    copy.clock.advance(12);
    receive(copy, "TInfo", "Bob", "NotOnAway", "Linux", "bob@pc");
    QCOMPARE(users->list().topLevelItemCount(), 1);
    const QTreeWidgetItem* row = users->list().topLevelItem(0);
    QCOMPARE(row->text(0), u"Bob"_s);
    QCOMPARE(row->text(2), u"10.0.0.2"_s);
    QCOMPARE(row->text(6), u"12"_s);
    QCOMPARE(users->list().headerItem()->text(6), copy.session->language().LngToStr0(319, 0));
}

QTEST_MAIN(tst_StatusDialogs)
#include "tst_statusdialogs.moc"

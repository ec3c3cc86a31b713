// The private windows' controls and the main window's keys, find, links and about box, with the
// real desktop front end offscreen: caption fitting, keys, Ctrl+Tab, the shared find dialog,
// windows made only when shown, staying on the screen, language texts, and the link allow-list.
#include "DesktopCopy.h"
#include "chat/InputLine.h"
#include "gui/CaptionFit.h"
#include "gui/ChatPane.h"
#include "gui/FindDialog.h"
#include "gui/PrivKeyControls.h"
#include "gui/PrivateWindows.h"
#include "gui/ScreenFit.h"
#include "gui/SkinWidgets.h"
#include "gui/TAbout.h"
#include "gui/TPriv.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <sodium.h>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Catches what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

QMessageBox* openMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

void closeMessageBoxes() {
    while (QMessageBox* box = openMessageBox())
        box->close();
}

// A "TPriv" for "me" from nick at ip.
void receivePriv(DesktopCopy& copy, const QByteArray& nick, const QString& ip,
                 const QByteArray& line) {
    const QByteArray serial = RandomInt();
    const QByteArray payload =
        Szyfruj(Szyfruj("me10.0.0.1" + QByteArray(1, '\0') + line, nick), serial);
    const QByteArray packet = BuildPacket("TPriv", serial, "1", "2", "3", nick, payload);
    const QByteArray scrambled = Szyfruj(packet, copy.settings->Keys().packetKey);
    copy.session->dispatcher().ReceivePacket(scrambled, ip, int(scrambled.size()), true);
}

// A key announcement of nick's copy at ip: a fresh key each time.
void receiveNewKey(DesktopCopy& copy, const QByteArray& nick, const QString& ip) {
    unsigned char publicKey[crypto_kx_PUBLICKEYBYTES], secretKey[crypto_kx_SECRETKEYBYTES];
    crypto_kx_keypair(publicKey, secretKey);
    const QByteArray key(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    const QByteArray packet =
        BuildPacket("TPublicKey", RandomInt(), "1", "Announce", Random3, nick, key.toBase64());
    const QByteArray scrambled = Szyfruj(packet, copy.settings->Keys().packetKey);
    copy.session->dispatcher().ReceivePacket(scrambled, ip, int(scrambled.size()), true);
}

int shownWindowCount(DesktopCopy& copy) {
    int shown = 0;
    for (int i = 0; i < copy.registry().count(); ++i) {
        if (TPriv* w = copy.form->privateWindow(copy.registry().at(i).key()); w && w->isVisible())
            ++shown;
    }
    return shown;
}

} // namespace

class tst_PrivWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionFitting_data();
    void captionFitting();
    void longNickIsShortenedWithHint();
    void languageTextsAfterStartUp();
    void privateKeys();
    void lockAndChangedKey();
    void firstActivationFocusesInput();
    void ctrlTabOrder();
    void findWrapsAndRetargets();
    void mainShortcuts();
    void windowsAreMadeWhenShownAndBurstsStayBounded();
    void windowsStayOnScreen();
    void linksOpenOnlyWhenAllowed();
    void aboutBoxOnce();
    void advancedListViewAndDiagnosticLists();
    void titleBarLogoKeepsItsShape();
    void paneFollowsLastLineAfterResize();
};

void tst_PrivWindow::captionFitting_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<int>("skinWidth");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("shortened");
    // Every character is 10 pixels wide here.
    QTest::newRow("fits exactly") << u"abcdef"_s << 60 << 60 << u"abcdef"_s << false;
    QTest::newRow("one pixel short") << u"abcdef"_s << 59 << 60 << u"ab..."_s << true;
    QTest::newRow("room for the dots only") << u"abcdef"_s << 30 << 30 << u"..."_s << true;
    QTest::newRow("not even the dots") << u"abcdef"_s << 20 << 20 << u"..."_s << true;
    QTest::newRow("skin without caption width") << u"abcdef"_s << 0 << 0 << u"abcdef"_s << false;
    QTest::newRow("empty caption") << QString() << 10 << 10 << QString() << false;
}

void tst_PrivWindow::captionFitting() {
    QFETCH(QString, caption);
    QFETCH(int, maxWidth);
    QFETCH(int, skinWidth);
    QFETCH(QString, shown);
    QFETCH(bool, shortened);
    const FittedCaption fitted = fitCaption(
        caption, maxWidth, skinWidth, [](const QString& text) { return 10 * int(text.size()); });
    QCOMPARE(fitted.text, shown);
    QCOMPARE(fitted.shortened, shortened);
}

void tst_PrivWindow::longNickIsShortenedWithHint() {
    DesktopCopy copy(false);
    const QString nick = u"AVeryLongNickThatCannotFitIntoTheCaptionOfAnyPrivateWindowAtAll"_s;
    TPriv* w = copy.privateWindow(nick, u"10.0.0.2"_s);
    QLabel& caption = w->captionLabel();
    QVERIFY(caption.text().endsWith(u"..."_s));
    QVERIFY(nick.startsWith(caption.text().chopped(3)));
    QVERIFY(caption.fontMetrics().horizontalAdvance(caption.text()) <= caption.width());
    QCOMPARE(caption.toolTip(), nick);
    QCOMPARE(w->titleBar().toolTip(), nick);

    TPriv* shortOne = copy.privateWindow(u"Ann"_s, u"10.0.0.3"_s);
    QCOMPARE(shortOne->captionLabel().text(), u"Ann"_s);
    QVERIFY(shortOne->captionLabel().toolTip().isEmpty());
}

void tst_PrivWindow::languageTextsAfterStartUp() {
    // The window exists before start-up loads the language: its texts still come from the file.
    DesktopCopy copy(DesktopCopy::Options{false, u"Polski"_s});
    const LanguageTable& lng = copy.session->language();
    QCOMPARE(lng.LngToStr0(11, 0), u"O programie"_s);
    QCOMPARE(copy.form->skinButton(btnAbout).toolTip(), lng.LngToStr0(11, 0));
    QCOMPARE(copy.form->skinButton(btnShowPriv).toolTip(), lng.LngToStr0(70, 0));
    QCOMPARE(copy.form->skinButton(btnClear).toolTip(), lng.LngToStr0(23, 0));
    for (MainSkinButton status : {btnSession, btnIgnoreList, btnUsers})
        QVERIFY(copy.form->skinButton(status).isEnabled());

    std::unique_ptr<QMenu> menu(copy.form->publicPane().createPaneMenu());
    QStringList words;
    for (QAction* action : menu->actions())
        words << action->text();
    QCOMPARE(words, (QStringList{u"Kopiuj"_s, u"Zaznacz wszystko"_s, u"Znajdź..."_s}));

    TPriv* w = copy.privateWindow(u"Ann"_s, u"10.0.0.2"_s);
    QCOMPARE(w->directPathDot().toolTip(), lng.LngToStr0(451, 0));
    QCOMPARE(copy.form->findDialog().windowTitle(), u"Znajdź"_s);

    // The quit question speaks Polish too.
    copy.session->requestQuit(QPoint());
    QTRY_VERIFY(openMessageBox());
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->button(QMessageBox::Yes)->text(), u"Tak"_s);
    QCOMPARE(box->button(QMessageBox::No)->text(), u"Nie"_s);
    box->button(QMessageBox::No)->click();
    QVERIFY(!copy.session->closed());
}

void tst_PrivWindow::privateKeys() {
    DesktopCopy copy(false);
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.registry().show(index, true);
    TPriv* w = copy.form->privateWindow(copy.registry().at(index).key());
    QVERIFY(w && w->isVisible());
    QLineEdit& input = w->input();

    // Enter sends; Up recalls it, Down after Up empties the line.
    QTest::keyClicks(&input, u"hello there"_s);
    QTest::keyClick(&input, Qt::Key_Return);
    QVERIFY(input.text().isEmpty());
    QTest::keyClick(&input, Qt::Key_Up);
    QCOMPARE(input.text(), u"hello there"_s);
    QCOMPARE(input.cursorPosition(), int(input.text().size()));
    QTest::keyClick(&input, Qt::Key_Down);
    QVERIFY(input.text().isEmpty());

    // Ctrl+Backspace deletes the word before the caret.
    QTest::keyClicks(&input, u"one two"_s);
    QTest::keyClick(&input, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(input.text(), u"one "_s);

    // Pasted lines show as the one line that will be sent.
    input.clear();
    input.insert(u"first\nsecond"_s);
    Q_EMIT input.textEdited(input.text());
    QCOMPARE(input.text(), u"first second"_s);

    // Esc: clear, then hide; the pane's Esc does the same from the pane.
    QTest::keyClick(&input, Qt::Key_Escape);
    QVERIFY(input.text().isEmpty());
    QVERIFY(w->isVisible());
    QTest::keyClick(&input, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QVERIFY(!copy.registry().at(index).visible);

    copy.registry().show(index, false);
    input.setText(u"draft"_s);
    QTest::keyClick(&w->pane(), Qt::Key_Escape);
    QVERIFY(input.text().isEmpty());
    QVERIFY(w->isVisible());
    QTest::keyClick(&w->pane(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
}

void tst_PrivWindow::lockAndChangedKey() {
    DesktopCopy copy(false);
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.registry().show(index, true);
    TPriv* w = copy.form->privateWindow(copy.registry().at(index).key());
    QVERIFY(w);
    PrivKeyControls& keys = w->keyControls();
    QVERIFY(!keys.lock().property("sealed").toBool()); // a classic partner: open lock
    QVERIFY(keys.acceptButton().isHidden());

    receiveNewKey(copy, "Ann", u"10.0.0.2"_s);
    QVERIFY(keys.lock().property("sealed").toBool());
    QVERIFY(keys.lock().toolTip().contains(copy.registry().at(index).fingerprint));

    // Another key under the same nick: the loud button, an open lock, until accepted.
    receiveNewKey(copy, "Ann", u"10.0.0.2"_s);
    QVERIFY(!keys.acceptButton().isHidden());
    QVERIFY(!keys.lock().property("sealed").toBool());
    QTest::mouseClick(&keys.acceptButton(), Qt::LeftButton);
    QVERIFY(keys.acceptButton().isHidden());
    QVERIFY(keys.lock().property("sealed").toBool());
    QVERIFY(!copy.registry().at(index).keyChanged);
}

void tst_PrivWindow::firstActivationFocusesInput() {
    DesktopCopy copy(false);
    QVERIFY(copy.showActive());
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.registry().show(index, true);
    TPriv* w = copy.form->privateWindow(copy.registry().at(index).key());
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_COMPARE(QApplication::focusWidget(), &w->input());
}

void tst_PrivWindow::ctrlTabOrder() {
    // The order itself, with hidden windows between: the core's walk.
    DesktopCopy copy(false);
    PrivateRegistry& registry = copy.registry();
    for (const char* nick : {"A", "B", "C", "D"})
        registry.FindOrCreatePriv(QString::fromLatin1(nick), u"10.0.0.9"_s);
    registry.show(0);
    registry.show(2);
    QCOMPARE(registry.nextVisible(0, true), 2);  // B is hidden
    QCOMPARE(registry.nextVisible(2, true), -1); // past the last: the main window
    QCOMPARE(registry.nextVisible(2, false), 0); // main hidden: round again
    QCOMPARE(registry.nextVisible(-1, true), 0); // from the main window
    registry.hide(0);
    QCOMPARE(registry.nextVisible(2, false), 2); // only itself is left

    // In the windows: from the last visible one with the main window hidden, round to the first.
    registry.show(0, true);
    TPriv* first = copy.form->privateWindow(registry.at(0).key());
    TPriv* third = copy.form->privateWindow(registry.at(2).key());
    third->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(third));
    QTest::keyClick(&third->input(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(first));
    QTRY_COMPARE(QApplication::focusWidget(), &first->input());
    // With the main window shown, the last one leads back to it.
    QVERIFY(copy.showActive());
    third->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(third));
    QTest::keyClick(&third->input(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(copy.form.get()));
    QVERIFY(third->input().text().isEmpty()); // the key was swallowed
}

void tst_PrivWindow::findWrapsAndRetargets() {
    DesktopCopy copy(false);
    QVERIFY(copy.showActive());
    ChatPane& pub = copy.form->publicPane();
    for (const QString& line : {u"alpha zebra"_s, u"beta"_s, u"gamma zebra"_s})
        pub.appendLine(ChatLine::system(line));
    // Start-up lines come first in the pane.
    const int first = int(pub.toPlainText().indexOf(u"alpha zebra"_s)) + 6;
    const int second = int(pub.toPlainText().indexOf(u"gamma zebra"_s)) + 6;
    FindDialog& find = copy.form->findDialog();

    // F3 with no search yet opens the dialog for the public pane.
    QTest::keyClick(&copy.form->inputLine(), Qt::Key_F3);
    QVERIFY(find.isVisible());
    QCOMPARE(find.target(), &pub);
    find.whatEdit().setText(u"zebra"_s);
    find.findNext();
    QCOMPARE(pub.textCursor().selectedText(), u"zebra"_s);
    QCOMPARE(pub.textCursor().selectionStart(), first);
    QVERIFY(!pub.autoScroll()); // frozen, so new lines do not carry the match away
    QVERIFY(copy.form->skinButton(btnFreezeScrolling).downShown());
    find.findNext();
    QCOMPARE(pub.textCursor().selectionStart(), second);

    // Past the last match: the question, and "yes" starts again from the top.
    find.findNext();
    QTRY_VERIFY(openMessageBox());
    QVERIFY(openMessageBox()->text().contains(copy.session->language().LngToStr0(153, 0)));
    openMessageBox()->button(QMessageBox::Yes)->click();
    QCOMPARE(pub.textCursor().selectionStart(), first);

    // F3 on a closed dialog searches again without opening it.
    find.close();
    QVERIFY(!find.FindDialogShown());
    QTest::keyClick(&copy.form->inputLine(), Qt::Key_F3);
    QVERIFY(!find.isVisible());
    QCOMPARE(pub.textCursor().selectionStart(), second);

    // Ctrl+F in a private window takes the dialog over; Ctrl+F in the main window takes it back.
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.registry().show(index, true);
    TPriv* w = copy.form->privateWindow(copy.registry().at(index).key());
    w->pane().appendLine(
        ChatLine::system(u"a zebra in private"_s, copy.registry().at(index).key()));
    QTest::keyClick(&w->input(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(find.isVisible());
    QCOMPARE(find.target(), &w->pane());
    find.findNext();
    QCOMPARE(w->pane().textCursor().selectedText(), u"zebra"_s);
    QTest::keyClick(&copy.form->inputLine(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(find.target(), &pub);
    QVERIFY(find.isVisible());
    find.close();
    closeMessageBoxes();
}

void tst_PrivWindow::mainShortcuts() {
    DesktopCopy copy(false);
    QVERIFY(copy.showActive());
    QLineEdit& input = copy.form->inputLine();
    copy.form->publicPane().appendLine(ChatLine::system(u"something"_s));

    const bool muted = copy.settings->Mute();
    QTest::keyClick(&input, Qt::Key_F8);
    QCOMPARE(copy.settings->Mute(), !muted);
    const bool showPriv = copy.settings->ShowPriv();
    QTest::keyClick(&input, Qt::Key_F7);
    QCOMPARE(copy.settings->ShowPriv(), !showPriv);
    QTest::keyClick(&input, Qt::Key_F4);
    QVERIFY(!copy.form->publicPane().autoScroll());
    QTest::keyClick(&input, Qt::Key_F4);
    QVERIFY(copy.form->publicPane().autoScroll());
    QTest::keyClick(&input, Qt::Key_F9);
    QVERIFY(copy.form->publicPane().document()->isEmpty());
    // F11 belongs to a window not built yet: nothing happens, nothing breaks.
    QTest::keyClick(&input, Qt::Key_F11);

    // Pasted lines show as the one line that will be sent.
    input.insert(u"first\r\nsecond\nthird"_s);
    Q_EMIT input.textEdited(input.text());
    QCOMPARE(input.text(), u"first second third"_s);
    QCOMPARE(copy.session->inputLine().text(), u"first second third"_s);
    QTest::keyClick(&input, Qt::Key_Escape);

    // Esc empties the input line, then hides the window (minimized: there is no tray here).
    QTest::keyClicks(&input, u"draft"_s);
    QTest::keyClick(&input, Qt::Key_Escape);
    QVERIFY(input.text().isEmpty());
    QVERIFY(copy.session->inputLine().text().isEmpty());
    QVERIFY(!copy.form->isMinimized());
    QTest::keyClick(&input, Qt::Key_Escape);
    QVERIFY(copy.form->isMinimized());
}

void tst_PrivWindow::windowsAreMadeWhenShownAndBurstsStayBounded() {
    DesktopCopy copy(false);
    // A conversation that never showed has no window; its lines wait and arrive with it.
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    const QString key = copy.registry().at(index).key();
    QVERIFY(copy.session->AddLineToRichEdit(ChatLine::system(u"kept for later"_s, key)));
    QVERIFY(!copy.form->privateWindow(key));
    copy.registry().show(index, false);
    TPriv* w = copy.form->privateWindow(key);
    QVERIFY(w);
    QVERIFY(w->pane().toPlainText().contains(u"kept for later"_s));

    // A thousand forged senders: a handful of windows, the rest unread marks in the list.
    for (int i = 0; i < 1000; ++i)
        receivePriv(copy, "forged" + QByteArray::number(i), u"10.0.0.66"_s, "spam");
    QCOMPARE(copy.registry().count(), 1001);
    QCOMPARE(shownWindowCount(copy), 1 + PrivateMessages::AutoShowBurst);
    QCOMPARE(copy.session->users().count(), 1000 - PrivateMessages::AutoShowBurst);
    QCOMPARE(copy.form->privates().windowCount(), 1 + PrivateMessages::AutoShowBurst);
    QCOMPARE(shownWindowCount(copy), 1 + PrivateMessages::AutoShowBurst);
    // Opening one of the held-back conversations shows its line.
    QVERIFY(copy.session->privateMessages().ListView1DblClick(u"forged999"_s) >= 0);
    TPriv* late = copy.form->privateWindow(u"forged99910.0.0.66"_s);
    QVERIFY(late && late->isVisible());
    QVERIFY(late->pane().toPlainText().contains(u"spam"_s));
}

void tst_PrivWindow::windowsStayOnScreen() {
    QCOMPARE(keptInside(QRect(1251, 100, 300, 250), QRect(0, 0, 1280, 1024)), QPoint(980, 100));
    QCOMPARE(keptInside(QRect(-40, -10, 300, 250), QRect(0, 0, 1280, 1024)), QPoint(0, 0));
    QCOMPARE(keptInside(QRect(10, 900, 300, 250), QRect(0, 0, 1280, 1024)), QPoint(10, 774));
    QCOMPARE(keptInside(QRect(10, 20, 300, 250), QRect(0, 0, 1280, 1024)), QPoint(10, 20));

    // The main window at the right edge: the new private window still opens on the screen.
    DesktopCopy copy(false);
    const QRect screen = copy.form->screen()->availableGeometry();
    copy.form->show();
    copy.form->move(screen.right() - copy.form->width() + 1, screen.top() + 10);
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.registry().show(index, false);
    TPriv* w = copy.form->privateWindow(copy.registry().at(index).key());
    QVERIFY(screen.contains(w->frameGeometry()));
    // A larger size later is kept on the screen too.
    w->move(screen.right() - w->width() + 1, screen.top());
    copy.form->privates().ChangePrivSkin(copy.form->skin(), 160);
    QVERIFY(screen.contains(w->frameGeometry()));
}

void tst_PrivWindow::linksOpenOnlyWhenAllowed() {
    DesktopCopy copy(false);
    QVERIFY(copy.showActive());
    UrlCatcher catcher;
    ChatPane& pub = copy.form->publicPane();
    copy.form->userList().setFocus();
    Q_EMIT pub.linkClicked(u"www.example.org/x"_s);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(u"http://www.example.org/x"_s)});
    QTRY_COMPARE(QApplication::focusWidget(), &copy.form->inputLine());

    Q_EMIT pub.linkClicked(u"file:///etc/passwd"_s);
    QCOMPARE(catcher.opened.size(), 1);
    QTRY_VERIFY(openMessageBox());
    QVERIFY(openMessageBox()->text().contains(u"file:///etc/passwd"_s));
    closeMessageBoxes();

    // A private pane's link goes the same checked way.
    const int index = copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.registry().show(index, true);
    TPriv* w = copy.form->privateWindow(copy.registry().at(index).key());
    Q_EMIT w->pane().linkClicked(u"mailto:ann@example.org"_s);
    QCOMPARE(catcher.opened.last(), QUrl(u"mailto:ann@example.org"_s));
}

void tst_PrivWindow::aboutBoxOnce() {
    DesktopCopy copy(false);
    copy.form->clickButton(btnAbout);
    TAbout* about = copy.form->aboutBox();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), copy.session->language().LngToStr0(11, 0));
    bool titled = false;
    for (QLabel* label : about->findChildren<QLabel*>())
        titled = titled || label->text().startsWith(u"MurMurax v"_s);
    QVERIFY(titled);
    copy.form->clickButton(btnAbout);
    QCOMPARE(copy.form->aboutBox(), about); // one at a time
    QCOMPARE(copy.form->findChildren<TAbout*>().size(), 1);
    QPointer<TAbout> gone(about);
    about->close();
    QTRY_VERIFY(!gone); // freed when closed
}

void tst_PrivWindow::advancedListViewAndDiagnosticLists() {
    DesktopCopy copy(false);
    QTableView& users = copy.form->userList();
    const QRect normal = users.geometry();
    copy.session->typeLine(u"/advlv true"_s);
    QCOMPARE(users.geometry().left(), 5);
    QCOMPARE(users.width(), copy.form->width() - 10);
    QVERIFY(!users.horizontalHeader()->isHidden());
    const QList<int> widths{70, 100, 60, 50, 70};
    for (int column = 1; column <= 5; ++column) {
        QVERIFY(!users.isColumnHidden(column));
        QCOMPARE(users.columnWidth(column), widths[column - 1]);
    }
    copy.session->typeLine(u"/advlv false"_s);
    QCOMPARE(users.geometry(), normal);
    QVERIFY(users.isColumnHidden(1));

    copy.registry().FindOrCreatePriv(u"Ann"_s, u"10.0.0.2"_s);
    copy.session->typeLine(u"/lstpriv.visible true"_s);
    auto* list = copy.form->findChild<QListWidget*>();
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), u"Ann10.0.0.2"_s);
    copy.session->typeLine(u"/lstpriv.visible false"_s);
    QVERIFY(!list->isVisible());
}

void tst_PrivWindow::titleBarLogoKeepsItsShape() {
    // A 100 x 10 picture whose first 20 columns hold a pattern: widened to 160, those columns
    // are copied unchanged and only the rest is stretched.
    QImage picture(100, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 10; ++y)
            picture.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    const QImage wide = stretchKeepingLeft(picture, QSize(160, 10), 20);
    QCOMPARE(wide.size(), QSize(160, 10));
    QCOMPARE(wide.copy(0, 0, 20, 10), picture.copy(0, 0, 20, 10));
    QCOMPARE(wide.pixelColor(159, 5), QColor(Qt::blue));
    // Same size: untouched; both ways scaled alike: a plain scale.
    QCOMPARE(stretchKeepingLeft(picture, QSize(100, 10), 20), picture);
    QCOMPARE(stretchKeepingLeft(picture, QSize(200, 20), 20).size(), QSize(200, 20));
}

void tst_PrivWindow::paneFollowsLastLineAfterResize() {
    DesktopCopy copy(false);
    copy.form->show();
    ChatPane& pub = copy.form->publicPane();
    for (int i = 0; i < 200; ++i)
        pub.appendLine(ChatLine::system(u"line %1 with some words to wrap around"_s.arg(i)));
    QTRY_COMPARE(pub.verticalScrollBar()->value(), pub.verticalScrollBar()->maximum());
    copy.form->SizePublic(160);
    QTRY_COMPARE(pub.verticalScrollBar()->value(), pub.verticalScrollBar()->maximum());
    QVERIFY(pub.verticalScrollBar()->maximum() > 0);
}

QTEST_MAIN(tst_PrivWindow)
#include "tst_privwindow.moc"

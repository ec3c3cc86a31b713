// The desktop side of file transfer: the incoming-file question and the two progress windows
// follow the core, and their buttons act on it.
#include "../transfer/TransferPair.h"
#include "TransferDesktop.h"
#include "gui/TfrmRecvFileDlg.h"
#include "gui/TransferAnimation.h"
#include "gui/TransferDoneWindow.h"
#include "gui/TransferGui.h"
#include "gui/TransferWindows.h"
#include "transfer/FolderTransfers.h"
#include "transfer/TransferUnits.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Bob saves in his folder and listens on a free port, where Alice connects for each file.
void receiveFoldersOnAFreePort(TransferPair& pair) {
    pair.bob.settings->writeDefaultDir(pair.bobDir.path());
    pair.followBobsListener();
}

} // namespace

class tst_TransferGui : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Walks one 200000-byte file from offer to finished window. Alice's upload window opens as
    // soon as sendFile returns. Bob's question is checked only after pump. Yes swaps the question
    // for the download window. Once Alice connects to Bob's listening port, both progress windows
    // close and only the done window stays.
    void questionAndWindowsFollowTheTransfer() {
        TransferPair pair;
        pair.bob.settings->writeDefaultDir(pair.bobDir.path());
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const LanguageTable& lng = pair.bob.session->language();
        const QString source = pair.makeFile(u"report.pdf"_s, 200000);

        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        TfrmUpload& up = alice.gui->uploadWindow();
        QVERIFY(up.isVisible());
        // The upload title fills entry 723 with the file name and the partner. Before any
        // connection, label2 shows "-" inside entry 110. The second gauge stays hidden for a
        // single file; the folder test expects it shown.
        QCOMPARE(up.windowTitle(), lng.LngToStr2(723, 0, u"report.pdf"_s, u"Bob"_s));
        QCOMPARE(up.label2().text(), lng.LngToStr1(110, 0, u"-"_s));
        QVERIFY(!up.gauge2().isVisible());
        pair.pump();

        TfrmRecvFileDlg* question = bob.gui->question();
        QVERIFY(question);
        QVERIFY(question->isVisible());
        // The proposed path is Bob's save folder plus the offered name, passed through
        // toNativeSeparators, so on Windows it is compared with backslashes.
        QCOMPARE(question->path(), QDir::toNativeSeparators(pair.bobDir.filePath(u"report.pdf"_s)));
        QCOMPARE(question->btnYes().text(), lng.LngToStr0(211, 0));
        // The path field is read-only, so the path shown is the one the question was built with.
        QVERIFY(question->LabeledEdit1().isReadOnly());
        // The title bar's close does not answer.
        question->close();
        // Closing from the title bar must leave the question visible. Only btnYes and btnNo answer
        // it.
        QVERIFY(question->isVisible());

        question->btnYes().click();
        // QTRY_VERIFY polls because the question is expected to go away after the click has been
        // handled, not within it.
        QTRY_VERIFY(!bob.gui->question());
        TfrmDownload& down = bob.gui->downloadWindow();
        QVERIFY(down.isVisible());
        QCOMPARE(down.windowTitle(), lng.LngToStr2(724, 0, u"report.pdf"_s, u"Alice"_s));

        // Alice's connectPort is read from Bob's download only after he has said yes, when his
        // listeningPort is asked for.
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();
        // A 200000-byte file can finish before the wait sees "TCP" in label2, so a window that has
        // already closed also passes.
        QVERIFY(pair.waitFor([&] { return up.label2().text().contains(u"TCP"_s); }) ||
                !up.isVisible());
        QVERIFY(pair.waitFor([&] { return !down.isVisible() && !up.isVisible(); }));
        // Matching the 200000 bytes exactly shows the whole file reached Bob's folder, not just
        // that the windows closed.
        QCOMPARE(QFile(pair.bobDir.filePath(u"report.pdf"_s)).size(), 200000);
        // What came and where it went stays on screen with the ways to open it.
        TransferDoneWindow* done = bob.gui->doneWindow();
        QVERIFY(done && done->isVisible());
        const QString saved = QDir::toNativeSeparators(pair.bobDir.filePath(u"report.pdf"_s));
        // Entry 726 takes the file name, the sender and the native saved path. folder() is the
        // absolute directory of the saved file, so opening the folder lands in bobDir.
        QCOMPARE(done->text().text(), lng.LngToStr3(726, 0, u"report.pdf"_s, u"Alice"_s, saved));
        QVERIFY(done->openFileButton());
        QCOMPARE(done->folder(), QFileInfo(pair.bobDir.filePath(u"report.pdf"_s)).absolutePath());
    }

    // Between two copies that seal: the question says so and both windows' titles carry it.
    void sealedTransferSaysSo() {
        // Only the fourth argument differs from the plain pair, so sealing is what adds the suffix
        // checked below.
        TransferPair pair(QString(), 0, QString(), true);
        pair.bob.settings->writeDefaultDir(pair.bobDir.path());
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const LanguageTable& lng = pair.bob.session->language();
        // Sealing appends the same " (…)" suffix around entry 794 to both titles, e.g. entry 723's
        // text followed by " (" + entry 794 + ")".
        const QString sealed = u" ("_s + lng.LngToStr0(794, 0) + u')';
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"plan.odt"_s, 5000)));
        TfrmUpload& up = alice.gui->uploadWindow();
        QCOMPARE(up.windowTitle(), lng.LngToStr2(723, 0, u"plan.odt"_s, u"Bob"_s) + sealed);
        pair.pump();
        TfrmRecvFileDlg* question = bob.gui->question();
        QVERIFY(question);
        // The question's first label ends with entry 800 when the transfer is sealed.
        QVERIFY(question->Label1().text().endsWith(lng.LngToStr0(800, 0)));
        question->btnYes().click();
        QTRY_VERIFY(!bob.gui->question());
        QCOMPARE(bob.gui->downloadWindow().windowTitle(),
                 lng.LngToStr2(724, 0, u"plan.odt"_s, u"Alice"_s) + sealed);
    }

    // Every transfer window in each shipped language: the cancel button's caption, titles with
    // the direction and the partner, the size in the question, the folder gauge's caption, the
    // replace question's buttons and the finished window's buttons.
    void captionsInEveryLanguage_data() {
        // Each row runs captionsInEveryLanguage once with a fresh pair built in that language.
        QTest::addColumn<QString>("language");
        for (const char* name : {"English", "Polski", "Romanian"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void captionsInEveryLanguage() {
        QFETCH(QString, language);
        // The third argument selects the language table that both sessions use.
        TransferPair pair(QString(), 0, language);
        pair.bob.settings->writeDefaultDir(pair.bobDir.path());
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const LanguageTable& lng = pair.bob.session->language();
        // For every row but English, entry 25 must differ from the English word. Otherwise a table
        // that quietly fell back to English would pass every comparison below.
        QVERIFY(lng.LngToStr0(25, 0) != u"Cancel"_s || language == u"English"_s);
        const QString source = pair.makeFile(u"film.mkv"_s, 3000000);
        // An empty file of the same name already in Bob's folder makes yes open the replace
        // question.
        QFile existing(pair.bobDir.filePath(u"film.mkv"_s)); // there already: Bob is asked
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();

        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        TfrmUpload& up = alice.gui->uploadWindow();
        QCOMPARE(up.przCancel().text(), lng.LngToStr0(25, 0));
        QCOMPARE(up.windowTitle(), lng.LngToStr2(723, 0, u"film.mkv"_s, u"Bob"_s));
        pair.pump();
        TfrmRecvFileDlg* question = bob.gui->question();
        QVERIFY(question);
        // The size text is built with TransferUnits::SizeText for 3000000 bytes in the table's own
        // units, then wrapped in entry 725. QVERIFY2 prints the whole label on failure.
        const QString size = lng.LngToStr1(725, 0, TransferUnits::SizeText(3000000, lng));
        QVERIFY2(question->Label1().text().endsWith(size), qPrintable(question->Label1().text()));
        QCOMPARE(question->btnNo().text(), lng.LngToStr0(212, 0));

        question->btnYes().click();
        // The replace box is looked up as a child of the question and must stay on top, so it
        // cannot fall behind the question.
        auto* replace = question->findChild<QMessageBox*>();
        QVERIFY(replace);
        QCOMPARE(replace->button(QMessageBox::Yes)->text(), lng.LngToStr0(211, 0));
        QCOMPARE(replace->button(QMessageBox::No)->text(), lng.LngToStr0(212, 0));
        QVERIFY(replace->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Yes on the replace box is what accepts the offer. Only after it does the question go
        // away.
        replace->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(!bob.gui->question());
        TfrmDownload& down = bob.gui->downloadWindow();
        QCOMPARE(down.przCancel().text(), lng.LngToStr0(25, 0));
        QCOMPARE(down.windowTitle(), lng.LngToStr2(724, 0, u"film.mkv"_s, u"Alice"_s));

        // The title bar's close asks, as the button does, and the window stays meanwhile.
        down.close();
        QVERIFY(down.isVisible());
        QCOMPARE(pair.bob.frontEnd.questions.size(), 1);
        QVERIFY(pair.bob.frontEnd.answer(false));
        QVERIFY(down.isVisible());

        // Bob only starts listening once he has accepted, so the port is copied over at this
        // point.
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();
        // The wait is for the done window to appear rather than for the progress windows to close.
        QVERIFY(pair.waitFor([&] { return bob.gui->doneWindow() != nullptr; }));
        TransferDoneWindow* done = bob.gui->doneWindow();
        QCOMPARE(done->windowTitle(), lng.LngToStr0(735, 0));
        QCOMPARE(done->openFileButton()->text(), lng.LngToStr0(733, 0));
        QCOMPARE(done->openFolderButton().text(), lng.LngToStr0(734, 0));

        // A folder: its gauge's caption, once Alice's side of the file has ended too.
        QVERIFY(pair.waitFor([&] {
            const Upload& upload = pair.aliceTransfers().upload();
            return !upload.Uploading && !upload.windowOpen;
        }));
        const QString base = pair.aliceDir.filePath(u"Docs"_s);
        QVERIFY(QDir().mkpath(base));
        // The folder holds one file, a copy of the 3000000-byte source named a.bin.
        QVERIFY(QFile::copy(source, base + u"/a.bin"_s));
        QVERIFY(pair.aliceTransfers().folders().sendFolder(u"Bob"_s, base));
        // The same upload window object is reused for the folder and now shows the folder gauge's
        // caption, entry 730.
        QCOMPARE(up.folderGaugeLabel().text(), lng.LngToStr0(730, 0));
        QCOMPARE(up.przCancel().text(), lng.LngToStr0(25, 0));
        // Cancel asks Alice's front end first. Answering true ends the folder send before the pair
        // is destroyed.
        up.przCancel().click();
        QVERIFY(pair.alice.frontEnd.answer(true));
    }

    // The windows open beside the main window (left of it when the right has no room), the
    // download below the upload, wholly on the screen.
    void windowsOpenBesideEachOther() {
        // Each pass builds its own pair, main window and gui, so the two placements cannot affect
        // each other.
        for (const bool roomOnTheRight : {true, false}) {
            TransferPair pair;
            QWidget main;
            const QRect screen = main.screen()->availableGeometry();
            // With room, main sits 20 px from the screen's left edge. Without room, it sits at
            // right−320 with width 300, so its right edge is 20 px inside the screen and the
            // windows must go to its left.
            main.setGeometry(roomOnTheRight ? screen.left() + 20 : screen.right() - 320,
                             screen.top() + 40, 300, 200);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            QTableView view;
            view.setModel(&pair.alice.session->users());
            // TransferGui is built directly with main as its parent. The lambda returns an empty
            // string for any int.
            TransferGui gui(
                *pair.alice.session, view, [](int) { return QString(); }, &main);
            QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.txt"_s, 10)));
            TransferWindow& up = gui.uploadWindow();
            TransferWindow& down = gui.downloadWindow();
            // The download window is shown through a TransferView with open set, not a real
            // download, so only its placement is under test.
            TransferView view2;
            view2.open = true;
            down.showView(view2);
            QVERIFY(up.isVisible() && down.isVisible());
            if (roomOnTheRight)
                QVERIFY(up.x() > main.frameGeometry().right());
            else
                QVERIFY(up.frameGeometry().right() < main.x());
            // Both windows share one x; the download starts at or below the upload's bottom edge.
            QCOMPARE(down.x(), up.x());
            QVERIFY(down.y() >= up.y() + up.height());
            QVERIFY(screen.contains(up.frameGeometry()));
            QVERIFY(screen.contains(down.frameGeometry()));
            // The download is hidden and the upload cancelled before this pass's pair and windows
            // go out of scope.
            down.hide();
            pair.aliceTransfers().cancelUpload();
        }
    }

    // Sends the same file twice. First, Alice withdraws while Bob's question is open: the question
    // closes and Bob has nothing pending. Second, Bob says no: Alice's window closes and her last
    // event is "refused".
    void withdrawnQuestionClosesAndNoRefuses() {
        TransferPair pair;
        pair.bob.settings->writeDefaultDir(pair.bobDir.path());
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const QString source = pair.makeFile(u"a.txt"_s, 10);

        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        QVERIFY(bob.gui->question());
        pair.aliceTransfers().cancelUpload();
        pair.pump();
        QTRY_VERIFY(!bob.gui->question());
        QVERIFY(pair.pending(pair.bob).isEmpty());
        QVERIFY(!alice.gui->uploadWindow().isVisible());

        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        QVERIFY(bob.gui->question());
        bob.gui->question()->btnNo().click();
        QTRY_VERIFY(!bob.gui->question());
        pair.pump();
        QVERIFY(!alice.gui->uploadWindow().isVisible());
        QCOMPARE(pair.aliceEvents.last().action, u"refused"_s);
    }

    // The cancel button asks first; the animation runs while blocks flow.
    void cancelButtonAndAnimation() {
        TransferPair pair;
        pair.bob.settings->writeDefaultDir(pair.bobDir.path());
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const QString source = pair.makeFile(u"a.txt"_s, 5000);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        // Bob accepts through his transfers rather than the dialog. dismiss then removes the
        // question without answering it.
        QCOMPARE(pair.bobTransfers().acceptOffer(pair.bobDir.filePath(u"a.txt"_s)),
                 FileTransfers::AcceptResult::Accepted);
        bob.gui->question()->dismiss();
        // Nothing listens where Alice connects: blocks.
        pair.aliceTransfers().connectPort = 1;
        pair.pump();
        // With the TCP connection failing, the test waits until the upload switches to ViaUDP.
        // After that, label2 must show "UDP" inside entry 110.
        QVERIFY(pair.waitFor([&] { return pair.aliceTransfers().upload().ViaUDP; }));
        pair.pump();
        TfrmUpload& up = alice.gui->uploadWindow();
        QCOMPARE(up.label2().text(), pair.alice.session->language().LngToStr1(110, 0, u"UDP"_s));
        QVERIFY(up.animation().isRunning());
        QVERIFY(bob.gui->downloadWindow().animation().isRunning());

        // Bob's cancel asks one question. Answering true hides his window at once; after pump,
        // Alice's window closes and its animation stops.
        bob.gui->downloadWindow().przCancel().click();
        QCOMPARE(pair.bob.frontEnd.questions.size(), 1);
        QVERIFY(pair.bob.frontEnd.answer(true));
        QVERIFY(!bob.gui->downloadWindow().isVisible());
        pair.pump();
        QVERIFY(!up.isVisible());
        QVERIFY(!up.animation().isRunning());
    }

    // A folder: the menu item, a folder dropped onto a user, the question in folder mode, both
    // windows with the whole-folder gauge and the current file, the cancel button ending the
    // transfer on both sides.
    void folderQuestionWindowsAndCancel() {
        // The pair is built with the windows-1250 encoding name. The folder and file names below
        // contain ę and ó and are compared exactly.
        TransferPair pair(u"windows-1250"_s);
        receiveFoldersOnAFreePort(pair);
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const LanguageTable& lng = pair.bob.session->language();
        QMenu menu;
        // The menu for Bob holds two actions; the second carries entry 96.
        alice.gui->addMenuItems(menu, u"Bob"_s);
        QCOMPARE(menu.actions().size(), 2);
        QCOMPARE(menu.actions()[1]->text(), lng.LngToStr0(96, 0));

        // The folder has góry.jpg at its top and lato/morze.jpg one level down, both with the same
        // 3000 pattern bytes.
        const QString base = pair.aliceDir.filePath(u"Zdjęcia"_s);
        QVERIFY(QDir().mkpath(base + u"/lato"_s));
        QFile first(base + u"/lato/morze.jpg"_s);
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write(TransferPair::pattern(3000));
        first.close();
        QVERIFY(QFile::copy(first.fileName(), base + u"/góry.jpg"_s));

        // Dropped onto Bob in the user list.
        alice.view.resize(300, 200);
        alice.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alice.view));
        // Bob's row is found with LVFindItem in the nick column, and the drop lands on the centre
        // of that cell.
        const QModelIndex bobRow = alice.view.model()->index(
            pair.alice.session->users().LVFindItem(u"Bob"_s), UserListModel::NickColumn);
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(base)});
        const QPoint onBob = alice.view.visualRect(bobRow).center();
        // Both events go to the viewport, where item views take drag and drop. The enter must be
        // accepted for the drop that follows to count.
        QDragEnterEvent enter(onBob, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(alice.view.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onBob, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(alice.view.viewport(), &drop);
        TfrmUpload& up = alice.gui->uploadWindow();
        QVERIFY(up.isVisible());
        QCOMPARE(up.windowTitle(), lng.LngToStr2(723, 0, u"Zdjęcia"_s, u"Bob"_s));
        // For a folder, gauge2 is shown and label1 shows "-" inside entry 97 until a file is
        // named.
        QVERIFY(up.gauge2().isVisible());
        QCOMPARE(up.label1().text(), lng.LngToStr1(97, 0, u"-"_s));
        pair.pump();

        TfrmRecvFileDlg* question = bob.gui->question();
        QVERIFY(question);
        // FileMode is false for a folder offer, while the path still joins bobDir with the
        // folder's name.
        QVERIFY(!question->FileMode());
        QCOMPARE(question->path(), QDir::toNativeSeparators(pair.bobDir.filePath(u"Zdjęcia"_s)));
        question->btnYes().click();
        QTRY_VERIFY(!bob.gui->question());
        TfrmDownload& down = bob.gui->downloadWindow();
        QVERIFY(down.isVisible());
        QCOMPARE(down.windowTitle(), lng.LngToStr2(724, 0, u"Zdjęcia"_s, u"Alice"_s));
        QVERIFY(down.gauge2().isVisible());
        QVERIFY(down.label1().isVisible());

        // The first file is announced: both windows name it.
        pair.pump([](const SessionFixture&, const TPacket& p) {
            return p.PacketType != "TForceSendFileAccept";
        });
        QCOMPARE(up.label1().text(), lng.LngToStr1(97, 0, u"góry.jpg"_s));
        QCOMPARE(down.label1().text(), lng.LngToStr1(98, 0, u"góry.jpg"_s));

        down.przCancel().click();
        QCOMPARE(pair.bob.frontEnd.questions.size(), 1);
        QVERIFY(pair.bob.frontEnd.answer(true));
        QVERIFY(!down.isVisible());
        pair.pump();
        QVERIFY(!up.isVisible());
        QCOMPARE(pair.aliceEvents.last().action, u"cancelled"_s);
        // After the cancel, nothing of the announced file is left in Bob's copy of the folder.
        QVERIFY(!QFileInfo::exists(pair.bobDir.filePath(u"Zdjęcia/góry.jpg"_s)));
    }

    // A folder of the offered name that holds files: yes asks once more; no keeps the question
    // open and the folder untouched, yes there replaces the files of the same names.
    void existingFolderAsksBeforeReplacing() {
        TransferPair pair;
        receiveFoldersOnAFreePort(pair);
        TransferDesktop alice(pair.alice), bob(pair.bob);
        const QString base = pair.aliceDir.filePath(u"Docs"_s);
        const QString target = pair.bobDir.filePath(u"Docs"_s);
        // Creates the parent folders first. Returns true only if every byte was written.
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
                   file.write(bytes) == bytes.size();
        };
        QVERIFY(write(base + u"/a.txt"_s, "new"));
        QVERIFY(write(target + u"/a.txt"_s, "old"));
        // An unreadable or missing file gives an empty array, which matches neither "old" nor
        // "new".
        const auto contents = [&] {
            QFile file(target + u"/a.txt"_s);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Says yes to the folder question and returns the question that follows it.
        const auto yes = [&]() -> QMessageBox* {
            // Returns nullptr when no visible question arrived, so QVERIFY(replace) fails there
            // rather than dereferencing.
            pair.pump();
            TfrmRecvFileDlg* question = bob.gui->question();
            if (!question || !question->isVisible())
                return nullptr;
            question->btnYes().click();
            return question->findChild<QMessageBox*>();
        };
        // Pumps on each poll, because Alice's window closes only after Bob's answer has travelled
        // back to her.
        const auto uploadEnds = [&] {
            return pair.waitFor([&] {
                pair.pump();
                return !alice.gui->uploadWindow().isVisible();
            });
        };

        QVERIFY(pair.aliceTransfers().folders().sendFolder(u"Bob"_s, base));
        QMessageBox* replace = yes();
        QVERIFY(replace);
        // The replace question fills entry 440 with Bob's target folder path.
        QCOMPARE(replace->text(), pair.bob.session->language().LngToStr1(440, 0, target));
        replace->button(QMessageBox::No)->click();
        // No on the replace box closes only the box. The folder question stays visible and the
        // offer stays pending until btnNo refuses it.
        QTRY_VERIFY(!bob.gui->question()->findChild<QMessageBox*>());
        QVERIFY(bob.gui->question()->isVisible());
        QVERIFY(pair.bobTransfers().folders().pendingOffer());
        bob.gui->question()->btnNo().click();
        QTRY_VERIFY(!bob.gui->question());
        QVERIFY(uploadEnds());
        QCOMPARE(pair.aliceEvents.last().action, u"refused"_s);
        // A refused folder leaves Bob's existing a.txt untouched.
        QCOMPARE(contents(), "old");

        QVERIFY(pair.aliceTransfers().folders().sendFolder(u"Bob"_s, base));
        replace = yes();
        QVERIFY(replace);
        replace->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(!bob.gui->question());
        QVERIFY(uploadEnds());
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        // Yes on both questions overwrites the same-named file with Alice's bytes.
        QCOMPARE(contents(), "new");
    }
};

// Runs every private slot in order and needs the moc include because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(tst_TransferGui)
#include "tst_transfergui.moc"

// The desktop front end's tray and sounds, offscreen: the show/hide toggle, hiding only into a
// tray that exists, the tray's pictures and menu, Ctrl+Tab, and the sound buffers' loading.
#include "DesktopCopy.h"
#include "TestSupport.h"
#include "common/ManualClock.h"
#include "gui/GuiFrontEnd.h"
#include "gui/SoundPlayer.h"
#include "gui/StatusDialogs.h"
#include "gui/TMXMainForm.h"
#include "gui/TPriv.h"
#include "gui/TrayImages.h"
#include "private/PrivateMessages.h"
#include "protocol/MemoryNetwork.h"
#include "shell/MXSession.h"
#include "shell/Settings.h"
#include "status/Away.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace mx;
using mx::test::DesktopCopy;
using namespace Qt::StringLiterals;

namespace {

// reloadFile is set only when reload is true and otherwise left unset, so the player can tell
// "load this" from "play what is loaded".
Notification soundOf(TSoundEvent event, const QString& file, bool reload) {
    Notification n;
    n.event = event;
    n.playSound = true;
    n.soundFile = file;
    if (reload)
        n.reloadFile = file;
    return n;
}

// Truncate keeps a shorter rewrite from leaving the old tail behind. The QVERIFY here returns only
// from this helper, and the callers wrap it in MX_CHECKED.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Each declared slot is defined below and run by QTEST_MAIN with its own DesktopCopy or
// SoundPlayer, so no state carries over.
class tst_Tray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toggleHidesActiveWindowAndShowsHiddenOne();
    void toggleBringsInactiveWindowToFront();
    void withoutTrayWindowIsNeverHidden();
    void minimizeGoesIntoTray();
    void eventMarksTrayUntilShown();
    void trayMenuItems();
    void awayItemWaitsForTheReasonDialog();
    void ctrlTabActivatesFirstVisiblePrivateWindow();
    void soundsLoadLazily();
    void personalSoundIsReadEveryTime();
    void decodesShippedSounds();
    void rejectsBrokenWaves_data();
    void rejectsBrokenWaves();
    void withoutDeviceNothingPlays();
};

// With a tray, toggling an active window hides it. Toggling again shows and activates it, clears
// the tray mark and puts focus on the input line.
void tst_Tray::toggleHidesActiveWindowAndShowsHiddenOne() {
    DesktopCopy copy(true);
    QVERIFY(copy.frontEnd.tray());
    QVERIFY(copy.showActive());

    // Focus starts on the user list, so the later focus check shows the toggle itself moved it to
    // the input line.
    copy.form->userList().setFocus();
    copy.frontEnd.ToggleMainWindow();
    QVERIFY(!copy.form->isVisible());
    QVERIFY(!copy.frontEnd.isMainWindowVisible());

    // The tray is marked with index 1 before showing, so the reset to 0 is caused by the toggle.
    copy.frontEnd.ChangeTrayIcon(1);
    copy.frontEnd.ToggleMainWindow();
    QVERIFY(copy.form->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(copy.form.get()));
    QCOMPARE(copy.frontEnd.trayIconIndex(), 0);
    QCOMPARE(copy.form->focusWidget(), &copy.form->inputLine());

    // A second copy's request is the same toggle.
    // (offscreen does not pass a re-shown window's activation on to the widgets by itself)
    QApplication::setActiveWindow(copy.form.get());
    QVERIFY(copy.form->isActiveWindow());
    // bringToFront on the visible, active form hides it, just as ToggleMainWindow does.
    copy.frontEnd.bringToFront();
    QVERIFY(!copy.form->isVisible());
}

void tst_Tray::toggleBringsInactiveWindowToFront() {
    DesktopCopy copy(true);
    // Another window takes activation, leaving the form visible but inactive. In that state the
    // toggle must raise it, not hide it.
    QVERIFY(copy.showActive());
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!copy.form->isActiveWindow());

    copy.frontEnd.ToggleMainWindow();
    QVERIFY(copy.form->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(copy.form.get()));
}

void tst_Tray::withoutTrayWindowIsNeverHidden() {
    // Without a tray, toggling minimizes instead of hiding. isMainWindowVisible then reports false
    // though the form stays visible, and a second toggle restores it.
    DesktopCopy copy(false);
    QVERIFY(!copy.frontEnd.tray());
    QVERIFY(copy.showActive());

    copy.frontEnd.ToggleMainWindow();
    QVERIFY(copy.form->isVisible());
    QVERIFY(copy.form->isMinimized());
    QVERIFY(!copy.frontEnd.isMainWindowVisible());
    // Lets the minimize's pending events run before checking the form was not hidden afterwards.
    QCoreApplication::processEvents();
    QVERIFY(copy.form->isVisible()); // not hidden after the minimize either

    copy.frontEnd.ToggleMainWindow();
    QVERIFY(!copy.form->isMinimized());
    QVERIFY(copy.frontEnd.isMainWindowVisible());
}

void tst_Tray::minimizeGoesIntoTray() {
    DesktopCopy copy(true);
    QVERIFY(copy.showActive());
    copy.form->showMinimized();
    // With a tray, minimizing hides the form. QTRY is used because the hide follows the minimize's
    // events.
    QTRY_VERIFY(!copy.form->isVisible());

    copy.frontEnd.ToggleMainWindow();
    QVERIFY(copy.form->isVisible());
    QVERIFY(!copy.form->isMinimized());
}

void tst_Tray::eventMarksTrayUntilShown() {
    // Only indexes 0 and 1 give pictures, and they differ. Index 2 gives a null image.
    const QImage normal = TrayIconImage(0);
    const QImage event = TrayIconImage(1);
    QVERIFY(!normal.isNull() && !event.isNull());
    QVERIFY(normal != event);
    QVERIFY(TrayIconImage(2).isNull());

    DesktopCopy copy(true);
    // The icon's cacheKey changes when a new icon is set, which is how the test tells a replaced
    // icon from an untouched one.
    const qint64 plainIcon = copy.frontEnd.tray()->icon().cacheKey();
    Notification n;
    n.event = TSoundEvent::Public;
    copy.frontEnd.notify(n); // no mark asked for
    QCOMPARE(copy.frontEnd.trayIconIndex(), 0);
    QCOMPARE(copy.frontEnd.tray()->icon().cacheKey(), plainIcon);

    n.markTray = true;
    copy.frontEnd.notify(n);
    QCOMPARE(copy.frontEnd.trayIconIndex(), 1);
    const qint64 markedIcon = copy.frontEnd.tray()->icon().cacheKey();
    QVERIFY(markedIcon != plainIcon);
    copy.frontEnd.notify(n); // the same index: the icon is left alone
    QCOMPARE(copy.frontEnd.tray()->icon().cacheKey(), markedIcon);

    // Showing the window through the toggle clears the mark back to index 0.
    copy.frontEnd.ToggleMainWindow();
    QCOMPARE(copy.frontEnd.trayIconIndex(), 0);
}

void tst_Tray::trayMenuItems() {
    DesktopCopy copy(true);
    QMenu* menu = copy.frontEnd.trayMenu();
    QVERIFY(menu);
    QCOMPARE(copy.frontEnd.tray()->contextMenu(), menu);
    const QList<QAction*> all = menu->actions();
    // Eight actions: the show item, a separator, four items, another separator and quit.
    QCOMPARE(all.size(), 8);
    QCOMPARE(all[0]->text(), copy.session->language().LngToStr0(741, 0));
    QVERIFY(all[1]->isSeparator());
    // Dropping the first two makes items[0] the same action as all[2].
    const QList<QAction*> items = all.mid(2);
    QCOMPARE(items[0]->text(), copy.session->language().LngToStr0(13, 0));
    QCOMPARE(items[1]->text(), copy.session->language().LngToStr0(21, 0));
    QCOMPARE(items[2]->text(), copy.session->language().LngToStr0(820, 0));
    QCOMPARE(items[3]->text(), copy.session->language().LngToStr0(18, 0));
    QVERIFY(items[4]->isSeparator());
    QCOMPARE(items[5]->text(), copy.session->language().LngToStr0(61, 0));
    QVERIFY(!items[0]->text().isEmpty());

    // "Show window" brings the hidden window back where it was, even when it was moved off
    // meanwhile (as a window manager may place a window shown again).
    copy.form->move(123, 77);
    copy.form->show();
    // The position is saved when hiding. Moving the form to (0, 0) while hidden checks that
    // showing restores (123, 77), not the later spot.
    copy.frontEnd.hideMainWindow();
    QVERIFY(!copy.form->isVisible());
    copy.form->move(0, 0);
    all[0]->trigger();
    QVERIFY(copy.form->isVisible());
    QCOMPARE(copy.form->pos(), QPoint(123, 77));

    QSignalSpy away(&copy.frontEnd, &GuiFrontEnd::awayToggleRequested);
    QSignalSpy users(&copy.frontEnd, &GuiFrontEnd::usersRequested);
    QSignalSpy options(&copy.frontEnd, &GuiFrontEnd::optionsRequested);
    QSignalSpy history(&copy.frontEnd, &GuiFrontEnd::historyRequested);
    // Triggering each of the first four items once yields exactly one emission on each of the four
    // signals.
    for (int item : {0, 1, 2, 3})
        items[item]->trigger();
    QCOMPARE(away.size(), 1);
    QCOMPARE(users.size(), 1);
    QCOMPARE(history.size(), 1);
    QCOMPARE(options.size(), 1);
    // The check mark shows the away state, not the click.
    QVERIFY(!items[0]->isChecked());
    // Going away through the session sets the check, even though the earlier trigger did not.
    copy.session->away().GotoAway(u"lunch"_s);
    QVERIFY(items[0]->isChecked());

    // Quit asks the quit question first.
    items[5]->trigger();
    // The quit question appears as a modal QMessageBox, and QTRY waits for it. Closing it without
    // answering leaves the session open.
    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    QVERIFY(!copy.session->closed());
    QApplication::activeModalWidget()->close();
}

void tst_Tray::awayItemWaitsForTheReasonDialog() {
    DesktopCopy copy(true);
    // Index 2 is the first item after the show item and separator, the one that checks with the
    // away state.
    QAction* awayItem = copy.frontEnd.trayMenu()->actions().at(2);
    awayItem->trigger(); // an empty input line: the reason dialog opens
    QPointer<TAwayDialog> dialog = copy.form->statusDialogs().awayDialog();
    QVERIFY(dialog);
    // The item stays disabled while the reason dialog exists. Rejecting the dialog re-enables it
    // and leaves the session not away.
    QVERIFY(!awayItem->isEnabled());
    dialog->reject();
    // QPointer becomes null once the dialog is deleted, and QTRY waits for that deletion.
    QTRY_VERIFY(!dialog);
    QVERIFY(awayItem->isEnabled());
    QVERIFY(!copy.session->IsAway);
}

void tst_Tray::ctrlTabActivatesFirstVisiblePrivateWindow() {
    DesktopCopy copy(false);
    QVERIFY(copy.showActive());
    // With no private windows, Ctrl+Tab's handler returns false and the form keeps activation.
    QVERIFY(!copy.frontEnd.activateFirstPrivateWindow()); // none open: nothing happens
    QVERIFY(copy.form->isActiveWindow());

    TPriv* first = copy.privateWindow(u"Ala"_s, u"10.0.0.2"_s);
    TPriv* second = copy.privateWindow(u"Bob"_s, u"10.0.0.3"_s);
    QVERIFY(first && second);
    // Only the second window is shown, so the first visible one is second even though first was
    // created earlier.
    copy.registry().show(second->index());
    copy.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(copy.form.get()));

    QTest::keyClick(&copy.form->inputLine(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(second));
    QVERIFY(!first->isVisible());
    // Focus reaches the private window's input after its activation, so QTRY polls for it.
    QTRY_COMPARE(QApplication::focusWidget(), &second->input());
    QVERIFY(copy.form->inputLine().text().isEmpty()); // the key was swallowed
}

// Nothing is read until the core asks for a reload; then the buffer is played until the next one.
void tst_Tray::soundsLoadLazily() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"join.wav"_s);
    MX_CHECKED(writeFile(path, "first"));
    SoundPlayer player;
    QByteArrayList played;
    player.setOutput([&played](const QByteArray& wav) { played.append(wav); });

    // With no reload yet, the buffer is empty and the empty array is still handed to the output.
    player.play(soundOf(TSoundEvent::Join, path, false));
    QCOMPARE(played, QByteArrayList{QByteArray()});
    player.play(soundOf(TSoundEvent::Join, path, true));
    // Rewriting the file after the reload does not change what plays until the next reload.
    MX_CHECKED(writeFile(path, "second"));
    player.play(soundOf(TSoundEvent::Join, path, false));
    QCOMPARE(played.mid(1), (QByteArrayList{"first", "first"}));
    QCOMPARE(player.buffer(TSoundEvent::Join), "first"_ba);
    QVERIFY(player.buffer(TSoundEvent::Leave).isEmpty());

    player.play(soundOf(TSoundEvent::Join, path, true));
    QCOMPARE(played.last(), "second"_ba);

    // A missing file empties the buffer and the (empty) sound is still handed on.
    player.play(soundOf(TSoundEvent::Join, dir.filePath(u"gone.wav"_s), true));
    QCOMPARE(played.last(), QByteArray());
    QVERIFY(player.buffer(TSoundEvent::Join).isEmpty());

    // A reload without a sound (muted tray-only notifications never carry one) plays nothing.
    Notification silent = soundOf(TSoundEvent::Join, path, true);
    // playSound false with a reloadFile set must not call the output at all, so the list keeps its
    // size.
    silent.playSound = false;
    const qsizetype before = played.size();
    player.play(silent);
    QCOMPARE(played.size(), before);
}

// A per-person file is read from disk on every play; the Priv buffer takes its reload aside.
void tst_Tray::personalSoundIsReadEveryTime() {
    QTemporaryDir dir;
    const QString priv = dir.filePath(u"priv.wav"_s);
    const QString bob = dir.filePath(u"bob.wav"_s);
    MX_CHECKED(writeFile(priv, "priv"));
    MX_CHECKED(writeFile(bob, "bob 1"));
    SoundPlayer player;
    QByteArrayList played;
    player.setOutput([&played](const QByteArray& wav) { played.append(wav); });

    Notification n = soundOf(TSoundEvent::Priv, bob, false);
    // soundFromDisk reads the bob file on each play: "bob 1" then "bob 2". The reloadFile priv
    // only refills the Priv buffer, which a later plain play of priv outputs.
    n.soundFromDisk = true;
    n.reloadFile = priv;
    player.play(n);
    MX_CHECKED(writeFile(bob, "bob 2"));
    n.reloadFile.reset();
    player.play(n);
    QCOMPARE(played, (QByteArrayList{"bob 1", "bob 2"}));
    QCOMPARE(player.buffer(TSoundEvent::Priv), "priv"_ba);
    player.play(soundOf(TSoundEvent::Priv, priv, false));
    QCOMPARE(played.last(), "priv"_ba);
}

void tst_Tray::decodesShippedSounds() {
    // For each event, the file name is soundEventName in lower case plus ".wav", in the shipped
    // sounds folder.
    const QString folder = QStringLiteral(MX_SOURCE_DATA_DIR) + u"/sounds/"_s;
    QSet<QByteArray> distinct;
    for (int i = 0; i < SoundEventCount; ++i) {
        const QString name = Settings::soundEventName(TSoundEvent(i)).toLower();
        const QByteArray bytes = SoundPlayer::LoadWavFile(folder + name + u".wav"_s);
        QVERIFY2(!bytes.isEmpty(), qPrintable(name));
        const std::optional<PcmWave> wave = SoundPlayer::decodeWav(bytes);
        QVERIFY2(wave, qPrintable(name));
        QCOMPARE(wave->format.sampleFormat(), QAudioFormat::Int16);
        QCOMPARE(wave->format.channelCount(), 1);
        // durationForBytes returns microseconds, so dividing by 1000 gives milliseconds for the
        // 100–1000 range.
        const qint64 ms = wave->format.durationForBytes(qint32(wave->samples.size())) / 1000;
        QVERIFY2(ms >= 100 && ms <= 1000, qPrintable(name));
        distinct.insert(wave->samples);
    }
    // As many distinct sample arrays as events means no two events ship identical samples.
    QCOMPARE(distinct.size(), SoundEventCount);
}

void tst_Tray::rejectsBrokenWaves_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("samples");

    // Builds a RIFF chunk: id, little-endian 32-bit size, body, plus one zero pad byte when the
    // body length is odd. For example, "LIST" with "abc" has size 3 and totals 12 bytes.
    const auto chunk = [](const QByteArray& id, const QByteArray& body) {
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size()), size.data());
        return id + size + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    const auto fmt = [&chunk](quint16 tag, quint16 bits) {
        // A 16-byte fmt body with the tag at 0, one channel at 2, 8000 Hz at 4 and the bit depth
        // at 14. The remaining fields stay zero.
        QByteArray body(16, '\0');
        qToLittleEndian<quint16>(tag, body.data());
        qToLittleEndian<quint16>(1, body.data() + 2);
        qToLittleEndian<quint32>(8000, body.data() + 4);
        qToLittleEndian<quint16>(bits, body.data() + 14);
        return chunk("fmt ", body);
    };
    const QByteArray head = "RIFF\0\0\0\0WAVE"_ba;
    const QByteArray pcm = QByteArray(6, '\x10');
    // The samples column counts bytes: six bytes of 16-bit mono data come back as 6.
    QTest::newRow("16 bit") << head + fmt(1, 16) + chunk("data", pcm) << true << 6;
    QTest::newRow("extra chunk first")
        << head + chunk("LIST", "abc") + fmt(1, 8) + chunk("data", pcm) << true << 6;
    QTest::newRow("data cut short: whole frames kept")
        << head + fmt(1, 16) + chunk("data", pcm).left(8 + 5) << true << 4;
    QTest::newRow("24 bit") << head + fmt(1, 24) + chunk("data", pcm) << false << 0;
    QTest::newRow("compressed") << head + fmt(2, 4) + chunk("data", pcm) << false << 0;
    QTest::newRow("data before fmt") << head + chunk("data", pcm) + fmt(1, 16) << false << 0;
    QTest::newRow("not riff") << "RIFX\0\0\0\0WAVE"_ba + fmt(1, 16) << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    // The fmt chunk claims 0x7fffffff bytes, far more than the buffer holds, so it must be
    // rejected.
    QTest::newRow("huge chunk size") << head + "fmt \xff\xff\xff\x7f"_ba << false << 0;
}

void tst_Tray::rejectsBrokenWaves() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, samples);
    const std::optional<PcmWave> wave = SoundPlayer::decodeWav(bytes);
    QCOMPARE(wave.has_value(), valid);
    if (wave)
        QCOMPARE(wave->samples.size(), samples);
}

// On a machine without an audio output the step returns at once and keeps its buffers current.
void tst_Tray::withoutDeviceNothingPlays() {
    SoundPlayer player;
    // The test applies only where no audio output exists; elsewhere it is skipped.
    if (player.hasAudioOutput())
        QSKIP("this machine has an audio output");
    const QString path = QStringLiteral(MX_SOURCE_DATA_DIR) + u"/sounds/public.wav"_s;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i)
        player.play(soundOf(TSoundEvent::Public, path, i == 0));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(player.buffer(TSoundEvent::Public), SoundPlayer::LoadWavFile(path));
}

// Creates the application and runs every slot declared in tst_Tray.
QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"

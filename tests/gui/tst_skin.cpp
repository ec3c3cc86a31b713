// Skins: skin.ini read with Windows profile rules, the layout arithmetic at the scales that
// matter, paths that leave the skin folder, pictures that fail, the start-up fallback, the shipped
// skins, and the main window laid out from a skin.
#include "SessionFixture.h"
#include "TestSupport.h"
#include "gui/ChatPane.h"
#include "gui/GuiFrontEnd.h"
#include "gui/SkinLayout.h"
#include "gui/SkinPictures.h"
#include "gui/SkinWidgets.h"
#include "gui/TMXMainForm.h"
#include "gui/TSkin.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;

namespace {

// Checks the skin code from the ini text up to the main window. SkinIni answers profile-style
// lookups, TSkinLayout::read fills a layout from it, and SizePublic and SizePriv turn a layout and
// a size percentage into window and control rectangles. SkinPictures::LoadSkin reads a skin folder
// through its layout and resolveSkinPath, and collects the pictures that fail, while
// chooseStartSkin picks the folder to start with. The form tests drive TMXMainForm through
// loadStartSkin and the TSkin chooser on a session fixture. The helpers below build throwaway skin
// folders under temporary directories, copied from the source data folder named by
// MX_SOURCE_DATA_DIR.
const QString kData = QStringLiteral(MX_SOURCE_DATA_DIR);

// Turns an absent rectangle into (-1, -1, -1, -1), so a hidden button can be compared with
// QCOMPARE and never matches a real geometry.
QRect rect(const std::optional<QRect>& r) {
    return r.value_or(QRect(-1, -1, -1, -1));
}

void write(const QString& path, const QByteArray& text) {
    // The parent folders are created first, because QFile cannot open a file inside a folder that
    // does not exist.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Truncate keeps a rewritten skin.ini from holding leftover bytes of a longer earlier text. A
    // failing QVERIFY here returns only from this helper, which is why callers wrap it in
    // MX_CHECKED.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    // NoDotAndDotDot keeps the recursion from following "." and ".." back into the same or the
    // parent folder.
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + entry.fileName();
        // Subfolders are copied depth first. QFile::copy does not overwrite, so the target tree
        // must not exist yet.
        if (entry.isDir())
            MX_CHECKED(copyTree(entry.filePath(), target));
        else
            QVERIFY(QFile::copy(entry.filePath(), target));
    }
}

// Starts from the built-in defaults, so every key the ini text leaves out keeps its default value.
TSkinLayout layoutFrom(const QByteArray& ini) {
    TSkinLayout layout;
    layout.read(SkinIni(ini));
    return layout;
}

} // namespace

class TestSkin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iniValues_data();
    void iniValues();
    void iniColoursAndSections();
    void missingIniGivesDefaults();
    void scale100And120();
    void fixedTitleBarAt160();
    void invisibleButtonKeepsItsValues();
    void privateLayout();
    void pathsLeavingTheFolderAreRefused_data();
    void pathsLeavingTheFolderAreRefused();
    void missingPictureIsReported();
    void startSkinFallsBackToDefault();
    void shippedSkinsLoadCompletely_data();
    void shippedSkinsLoadCompletely();
    void defaultIniMatchesBuiltInDefaults();
    void mainWindowLaidOutFromSkin();
    void noSkinFolderIsError0();
    void transparentColourCutsTheWindow();
    void chooserSwitchesSkins();
};

// Only a value that is wholly a decimal integer, spaces aside, is taken. Any other text, including
// an empty one, gives the default 7 that the test passes.
void TestSkin::iniValues_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("spaces") << QByteArray("  42  ") << 42;
    QTest::newRow("negative") << QByteArray("-3") << -3;
    QTest::newRow("empty") << QByteArray("") << 7;
    QTest::newRow("word") << QByteArray("wide") << 7;
    QTest::newRow("trailing text") << QByteArray("12px") << 7;
    QTest::newRow("fraction") << QByteArray("1.5") << 7;
}

void TestSkin::iniValues() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    // A key with CRLF line ends, so the value comes out with no trailing carriage return.
    const SkinIni ini("[main]\r\nwidth=" + value + "\r\n");
    QCOMPARE(ini.readInteger(QStringLiteral("main"), QStringLiteral("width"), 7), expected);
}

void TestSkin::iniColoursAndSections() {
    const SkinIni ini("; comment\n"
                      "[TitleBar]\n"
                      "Topic_Visible=0\n"
                      "topic_visible=1\n" // the first of two wins, as Windows reads it
                      "sizeable_height=5\n"
                      "topic_enabled_color_b=10\n"
                      "topic_enabled_color_g=20\n"
                      "topic_enabled_color_r=30\n"
                      "[PATH]\n"
                      "Main=\"pics\\body.bmp\"\n");
    // The section is asked in lower case, while the text writes "TitleBar": section and key
    // lookups ignore case.
    const QString tb = QStringLiteral("titlebar");
    // Two keys differ only in case, so the lookup finds "Topic_Visible=0" first and reads false,
    // despite the later "=1".
    QCOMPARE(ini.readBool(tb, QStringLiteral("TOPIC_VISIBLE"), true), false);
    // Any nonzero integer counts as true: "5" reads as true here.
    QCOMPARE(ini.readBool(tb, QStringLiteral("sizeable_height"), false), true);
    // A colour is read from three keys named with _r, _g and _b suffixes, so r=30, g=20, b=10 give
    // QColor(30, 20, 10) whatever their order in the text.
    QCOMPARE(ini.readColor(tb, QStringLiteral("topic_enabled_color"), 1, 2, 3), QColor(30, 20, 10));
    // A colour with a missing part takes that part's default only.
    QCOMPARE(ini.readColor(tb, QStringLiteral("topic_disabled_color"), 212, 208, 200),
             QColor(212, 208, 200));
    // The surrounding double quotes are stripped and the backslash is kept as written. Separators
    // are converted later, by resolveSkinPath.
    QCOMPARE(ini.readString(QStringLiteral("path"), QStringLiteral("main"), QString()),
             QStringLiteral("pics\\body.bmp"));
    // A key outside its section is not found.
    QCOMPARE(ini.readInteger(QStringLiteral("path"), QStringLiteral("sizeable_height"), 9), 9);
}

void TestSkin::missingIniGivesDefaults() {
    QTemporaryDir dir;
    TSkinLayout layout;
    // The folder is empty, so fromFile has no skin.ini to read, and every value below is a
    // built-in default.
    layout.read(SkinIni::fromFile(dir.path() + QStringLiteral("/skin.ini")));
    QCOMPARE(layout.MainWidth, 500);
    QCOMPARE(layout.MainHeight, 318);
    QCOMPARE(layout.TitleBar.Height, 26);
    QCOMPARE(layout.Buttons[btnMute].Left, 458);
    QCOMPARE(layout.Buttons[btnMute].Top, 153);
    QCOMPARE(layout.Buttons[btnMute].DownPath, QStringLiteral("buttons_down\\mute_down.bmp"));
    QCOMPARE(layout.IconsMaskColor, QColor(255, 206, 255));
    QCOMPARE(layout.InputMemo.DisabledColor, QColor(212, 208, 200));
    QCOMPARE(layout.TransferAviPath, QStringLiteral("others/file_transfer.avi"));
    QCOMPARE(layout.PrivTitleBar.EnabledPath, QStringLiteral("backgrounds\\priv_titlebar.bmp"));
    // With no disabled picture given, the private title bar uses its enabled picture for both
    // states.
    QCOMPARE(layout.PrivTitleBar.DisabledPath, layout.PrivTitleBar.EnabledPath);
}

void TestSkin::scale100And120() {
    const TSkinLayout skin;
    // At 100 % the geometry is the raw layout, with the 26-pixel title bar added above every
    // element of the body: the about button's 113 becomes 139.
    const PublicGeometry at100 = SizePublic(skin, 100);
    QCOMPARE(at100.form, QSize(500, 26 + 318));
    QCOMPARE(rect(at100.buttons[btnAbout]), QRect(458, 113 + 26, 40, 40));
    QCOMPARE(at100.richEdit, QRect(12, 1 + 26, 366, 270));
    QCOMPARE(at100.userList, QRect(381, 27, 111, 102));
    // The first column is the list width minus 25, which leaves room beside it: 111 - 25 = 86.
    QCOMPARE(at100.userListFirstColumn, 111 - 25);
    // The close button sits its right offset of 8 in from the form's right edge: 500 - 18 - 8 =
    // 474.
    QCOMPARE(at100.closeButton, QRect(500 - 18 - 8, 7, 18, 18));
    QCOMPARE(at100.topic, QPoint(133, 8));

    const PublicGeometry at120 = SizePublic(skin, 120);
    // The title bar keeps its 26 pixels: sizeable_height is off by default.
    QCOMPARE(at120.titleBar, QRect(0, 0, 600, 26));
    // Each value is scaled by 1.2 and rounded: 458 -> 549.6 -> 550, 113 -> 135.6 -> 136, 40 -> 48.
    QCOMPARE(rect(at120.buttons[btnAbout]), QRect(550, 136 + 26, 48, 48));
    QCOMPARE(at120.form, QSize(600, 26 + 382)); // 318 * 1.2 = 381.6
    QCOMPARE(at120.inputMemo, QRect(14, 341 + 26, 439, 26));

    QCOMPARE(ScaleBySize(318, 120), 382);
    // Rounding goes half up: 5 * 1.5 = 7.5 gives 8. Zero stays zero at any size.
    QCOMPARE(ScaleBySize(5, 150), 8); // 7.5: halves go up
    QCOMPARE(ScaleBySize(0, 160), 0);
}

void TestSkin::fixedTitleBarAt160() {
    // The title bar and the close button are both set fixed in height, but the close button is set
    // to scale its height.
    TSkinLayout skin = layoutFrom("[titlebar]\nsizeable_height=0\ntopic_top=8\ntopic_left=133\n"
                                  "topic_font_size=8\n"
                                  "[closebutton]\nright=8\ntop=7\nsizeable_width=0\n"
                                  "sizeable_height=1\n");
    const PublicGeometry g = SizePublic(skin, 160);
    // sizeable_height=0 keeps the title bar at 26 instead of 26 * 1.6 = 41.6 -> 42.
    QCOMPARE(g.titleBar.height(), 26);
    // The topic's left is scaled, 133 * 1.6 = 212.8 -> 213, and its top stays 8 with the fixed
    // bar.
    QCOMPARE(g.topic, QPoint(213, 8)); // left scales, top does not
    QCOMPARE(g.topicFontSize, 8);
    // Close button: its top follows the title bar's flag, not its own; the right offset scales.
    QCOMPARE(g.closeButton, QRect(800 - 18 - 13, 7, 18, 29));
    // The body below the bar still scales: 113 * 1.6 = 180.8 -> 181, placed below the fixed 26.
    QCOMPARE(rect(g.buttons[btnAbout]).top(), 181 + 26);

    skin = layoutFrom("[titlebar]\nsizeable_height=1\n");
    const PublicGeometry s = SizePublic(skin, 160);
    // A scaling bar gives 26 * 1.6 = 41.6 -> 42, and the topic's top and font size follow it: 8 ->
    // 12.8 -> 13.
    QCOMPARE(s.titleBar.height(), 42);
    QCOMPARE(s.topic, QPoint(213, 13));
    QCOMPARE(s.topicFontSize, 13);
    // With the bar scaling, the close button's top scales too, 7 -> 11.2 -> 11. Its size stays 18
    // x 18 because this layout leaves its own flags at their defaults.
    QCOMPARE(s.closeButton, QRect(800 - 18 - 13, 11, 18, 18));
    QCOMPARE(rect(s.buttons[btnAbout]).top(), 181 + 42);
    // The body height is 318 * 1.6 = 508.8 -> 509, below the 42-pixel bar.
    QCOMPARE(s.form.height(), 42 + 509);
}

void TestSkin::invisibleButtonKeepsItsValues() {
    TSkinLayout layout = layoutFrom("[mutebutton]\nleft=10\ntop=20\nwidth=30\nheight=32\n"
                                    "sizeable_width=0\n[path]\nmutebutton_up=a\\up.bmp\n");
    // Hidden: nothing more is read, the earlier values stay, and the layout does not move it.
    layout.read(SkinIni("[mutebutton]\nvisible=0\nleft=99\ntop=99\n[path]\nmutebutton_up=b.bmp\n"));
    const TSkinButton& mute = layout.Buttons[btnMute];
    QVERIFY(!mute.Visible);
    QCOMPARE(QRect(mute.Left, mute.Top, mute.Width, mute.Height), QRect(10, 20, 30, 32));
    QCOMPARE(mute.SizeableWidth, false);
    QCOMPARE(mute.UpPath, QStringLiteral("a\\up.bmp"));
    const PublicGeometry g = SizePublic(layout, 120);
    // A hidden button gets no geometry at all, while the other buttons are laid out as usual.
    QVERIFY(!g.buttons[btnMute]);
    QVERIFY(g.buttons[btnAway]);

    // Visible again: its values are read afresh, missing ones from the defaults.
    layout.read(SkinIni("[mutebutton]\nvisible=1\nleft=5\n"));
    QVERIFY(layout.Buttons[btnMute].Visible);
    // The button gets the default top 153 plus the 26-pixel bar, and the default 40 x 40 size.
    QCOMPARE(rect(SizePublic(layout, 100).buttons[btnMute]), QRect(5, 153 + 26, 40, 40));
    QCOMPARE(layout.Buttons[btnMute].UpPath, QStringLiteral("buttons_up\\mute_up.bmp"));
}

void TestSkin::privateLayout() {
    TSkinLayout skin;
    PrivGeometry g = SizePriv(skin, 100);
    // The private window's defaults: 294 x 224 below the same 26-pixel title bar.
    QCOMPARE(g.form, QSize(294, 26 + 224));
    QCOMPARE(rect(g.buttons[btnPrivP2pStatus]), QRect(282, 212 + 26, 11, 11));
    QCOMPARE(g.inputMemo, QRect(8, 194 + 26, 218, 24));
    QCOMPARE(g.icon, QPoint(8, 8));

    // This fixes the private title bar's height, hides the status dot and makes the clear button
    // fixed in both directions.
    skin = layoutFrom("[priv_titlebar]\nsizeable_height=0\n[priv_p2pstatus]\nvisible=0\n"
                      "[priv_clearbutton]\nsizeable_width=0\nsizeable_height=0\n");
    g = SizePriv(skin, 150);
    QCOMPARE(g.titleBar.height(), 26);
    // At 150 % the icon's left is 8 * 1.5 = 12, and its top stays 8 because the private title bar
    // is fixed.
    QCOMPARE(g.icon, QPoint(12, 8)); // left scales, top only with the title bar
    QCOMPARE(g.caption, QPoint(39, 8));
    QVERIFY(!g.buttons[btnPrivP2pStatus]);
    // The clear button keeps its unscaled 25 x 25 size while its position scales.
    QCOMPARE(rect(g.buttons[btnPrivClear]), QRect(393, 290 + 26, 25, 25));
    // The form is 294 * 1.5 = 441 wide, and the right offset is 8 * 1.5 = 12.
    QCOMPARE(g.closeButton, QRect(441 - 18 - 12, 7, 18, 18));
}

void TestSkin::pathsLeavingTheFolderAreRefused_data() {
    QTest::addColumn<QString>("path");
    // An expected path is written with forward slashes and in the on-disk case, because
    // resolveSkinPath gives the real file's path.
    QTest::addColumn<QString>("expected"); // relative to the skin folder; empty: refused
    QTest::newRow("backslashes") << u"sub\\pic.bmp"_qs << u"sub/pic.bmp"_qs;
    QTest::newRow("slashes") << u"sub/pic.bmp"_qs << u"sub/pic.bmp"_qs;
    // The name is matched to the file on disk ignoring case, so SUB\Pic.BMP resolves to the
    // sub/pic.bmp written below.
    QTest::newRow("other case") << u"SUB\\Pic.BMP"_qs << u"sub/pic.bmp"_qs;
    QTest::newRow("parent") << u"..\\outside.bmp"_qs << QString();
    // The path is refused once it climbs out of the skin folder, even though it first steps into a
    // subfolder.
    QTest::newRow("parent inside") << u"sub\\..\\..\\outside.bmp"_qs << QString();
    QTest::newRow("absolute") << u"/etc/hostname"_qs << QString();
    QTest::newRow("drive") << u"C:\\outside.bmp"_qs << QString();
    QTest::newRow("unc") << u"\\\\server\\share\\x.bmp"_qs << QString();
    // "link" is a symbolic link to the skins folder, so the path names a real file that lies
    // outside the skin once the link is followed.
    QTest::newRow("link out") << u"link\\outside.bmp"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestSkin::pathsLeavingTheFolderAreRefused() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString skin = root.path() + QStringLiteral("/skins/one");
    MX_CHECKED(write(skin + QStringLiteral("/sub/pic.bmp"), "x"));
    // This file really exists, so the "parent" and "link out" rows are refused for leaving the
    // folder, not for a missing file.
    MX_CHECKED(write(root.path() + QStringLiteral("/skins/outside.bmp"), "x"));
    QVERIFY(QFile::link(root.path() + QStringLiteral("/skins"), skin + QStringLiteral("/link")));
    const QString resolved = resolveSkinPath(skin, path);
    // A refusal gives an empty string. An accepted path is the skin folder joined with the
    // relative path.
    QCOMPARE(resolved, expected.isEmpty() ? QString() : skin + u'/' + expected);
}

void TestSkin::missingPictureIsReported() {
    QTemporaryDir root;
    const QString good = root.path() + QStringLiteral("/good");
    const QString broken = root.path() + QStringLiteral("/broken");
    MX_CHECKED(copyTree(kData + QStringLiteral("/skins/default"), good));
    MX_CHECKED(copyTree(kData + QStringLiteral("/skins/default"), broken));
    // The broken copy loses one picture outright, and below its about button is pointed at the
    // good copy by a relative path.
    QVERIFY(QFile::remove(broken + QStringLiteral("/buttons_down/mute_down.bmp")));
    // A picture that exists, but outside the skin, counts as missing too.
    QFile ini(broken + QStringLiteral("/skin.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    const QByteArray line = "aboutbutton_up=buttons_up\\about_up.bmp";
    // The replacement needs the exact line in the shipped ini, so this check catches a change to
    // that file before the replace silently does nothing.
    QVERIFY(text.contains(line));
    text.replace(line, "aboutbutton_up=..\\good\\buttons_up\\about_up.bmp");
    MX_CHECKED(write(broken + QStringLiteral("/skin.ini"), text));

    SkinPictures first;
    // LoadSkin returns false when any picture fails, and failures() lists the paths as written in
    // skin.ini.
    QVERIFY(!first.LoadSkin(broken));
    QCOMPARE(first.failures(), QStringList({QStringLiteral("..\\good\\buttons_up\\about_up.bmp"),
                                            QStringLiteral("buttons_down\\mute_down.bmp")}));
    // A failed picture stays null when no earlier skin was loaded into this object.
    QVERIFY(first.Buttons[btnMute].Down.isNull()); // nothing to keep on a first load
    QVERIFY(first.Buttons[btnAbout].Up.isNull());
    QVERIFY(!first.Buttons[btnMute].Up.isNull()); // loading went on after the failures
    QCOMPARE(first.Icons.size(), 21);

    SkinPictures reloaded;
    QVERIFY(reloaded.LoadSkin(good));
    QVERIFY(reloaded.failures().isEmpty());
    const QImage before = reloaded.Buttons[btnMute].Down;
    // On a reload a failed picture keeps the image from the previous skin instead of turning null.
    QVERIFY(!reloaded.LoadSkin(broken));
    QCOMPARE(reloaded.Buttons[btnMute].Down, before); // the previous skin's picture stays
}

void TestSkin::startSkinFallsBackToDefault() {
    QTemporaryDir root;
    const QString skins = root.path();
    // With no folder at all, neither the stored name nor "default" can be used, so an empty name
    // is returned.
    QCOMPARE(chooseStartSkin(skins, QStringLiteral("default")), QString());
    QCOMPARE(chooseStartSkin(skins, QStringLiteral("gone")), QString());
    QVERIFY(QDir().mkpath(skins + QStringLiteral("/default")));
    QVERIFY(QDir().mkpath(skins + QStringLiteral("/night")));
    // A stored skin whose folder is gone falls back to "default".
    QCOMPARE(chooseStartSkin(skins, QStringLiteral("gone")), QStringLiteral("default"));
    QCOMPARE(chooseStartSkin(skins, QStringLiteral("night")), QStringLiteral("night"));
    QCOMPARE(chooseStartSkin(skins, QString()), QStringLiteral("default"));
    // A name that would leave the skins folder is not used as a skin, and "default" is chosen
    // instead.
    QCOMPARE(chooseStartSkin(skins, QStringLiteral("..")), QStringLiteral("default"));
    QVERIFY(QDir(skins + QStringLiteral("/default")).removeRecursively());
    // The stored skin alone is enough.
    QCOMPARE(chooseStartSkin(skins, QStringLiteral("night")), QStringLiteral("night"));
}

void TestSkin::shippedSkinsLoadCompletely_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("default") << u"default"_qs;
    QTest::newRow("compact") << u"compact"_qs;
}

void TestSkin::shippedSkinsLoadCompletely() {
    QFETCH(QString, name);
    const QString dir = kData + QStringLiteral("/skins/") + name;
    SkinPictures skin;
    // On a failure the message shows every failed path, joined with commas.
    QVERIFY2(skin.LoadSkin(dir), qPrintable(skin.failures().join(u", ")));
    QCOMPARE(skin.Icons.size(), 21);
    // Every picture of a shown element has the size the layout gives it at 100 %.
    const TSkinLayout& s = skin.layout();
    for (int i = 0; i < MainSkinButtonCount; ++i) {
        if (!s.Buttons[i].Visible)
            continue;
        // A picture whose size differs from the layout's rectangle would be stretched or cut when
        // drawn, so every visible button's up and down pictures must match it exactly.
        QCOMPARE(skin.Buttons[i].Up.size(), QSize(s.Buttons[i].Width, s.Buttons[i].Height));
        QCOMPARE(skin.Buttons[i].Down.size(), skin.Buttons[i].Up.size());
    }
    QCOMPARE(skin.Main.size(), QSize(s.MainWidth, s.MainHeight));
    QCOMPARE(skin.TitleBarEnabled.size(), QSize(s.MainWidth, s.TitleBar.Height));
    QCOMPARE(skin.Priv.size(), QSize(s.PrivWidth, s.PrivHeight));
    QVERIFY(QFile::exists(dir + QStringLiteral("/preview.bmp")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/skin.txt")));
    // The icon strip's mask colour is see-through, the icons are not.
    QCOMPARE(qAlpha(skin.Icons[0].pixel(0, 0)), 0);
    QCOMPARE(qAlpha(skin.Icons[0].pixel(8, 8)), 255);
}

void TestSkin::defaultIniMatchesBuiltInDefaults() {
    // The shipped default skin and the built-in defaults describe the same layout.
    const TSkinLayout builtIn;
    SkinPictures shipped;
    QVERIFY(shipped.LoadSkin(kData + QStringLiteral("/skins/default")));
    // 137 is a size whose factor gives fractions on most values, so both layouts must round the
    // same way, not only at the even sizes.
    for (int size : {100, 137, 160}) {
        const PublicGeometry a = SizePublic(builtIn, size);
        const PublicGeometry b = SizePublic(shipped.layout(), size);
        QCOMPARE(b.form, a.form);
        QCOMPARE(b.closeButton, a.closeButton);
        QCOMPARE(b.topic, a.topic);
        for (int i = 0; i < MainSkinButtonCount; ++i)
            QCOMPARE(rect(b.buttons[i]), rect(a.buttons[i]));
        QCOMPARE(b.richEdit, a.richEdit);
        QCOMPARE(b.inputMemo, a.inputMemo);
        QCOMPARE(b.userList, a.userList);
        const PrivGeometry pa = SizePriv(builtIn, size);
        const PrivGeometry pb = SizePriv(shipped.layout(), size);
        QCOMPARE(pb.form, pa.form);
        QCOMPARE(pb.closeButton, pa.closeButton);
        QCOMPARE(rect(pb.buttons[btnPrivFreezeScrolling]),
                 rect(pa.buttons[btnPrivFreezeScrolling]));
        QCOMPARE(rect(pb.buttons[btnPrivClear]), rect(pa.buttons[btnPrivClear]));
        QCOMPARE(pb.richEdit, pa.richEdit);
        // The shipped skin moves the direct-path dot off the clear button's corner, beside a
        // narrower input line: it overlaps no other control at any size.
        const QRect dot = rect(pb.buttons[btnPrivP2pStatus]);
        for (const QRect& other :
             {rect(pb.buttons[btnPrivClear]), rect(pb.buttons[btnPrivFreezeScrolling]),
              pb.inputMemo, pb.richEdit, pb.closeButton})
            QVERIFY2(!dot.intersects(other), qPrintable(QStringLiteral("size %1").arg(size)));
        QVERIFY(QRect(QPoint(), pb.form).contains(dot));
    }
}

void TestSkin::mainWindowLaidOutFromSkin() {
    test::SessionFixture fixture;
    // The preset stored settings make loadStartSkin pick the compact skin at 150 %.
    fixture.preset(QStringLiteral("Skin"), QStringLiteral("compact"));
    fixture.preset(QStringLiteral("Size"), 150);
    fixture.create();
    GuiFrontEnd frontEnd;
    TMXMainForm form(*fixture.session, frontEnd);
    QString errors;
    form.loadStartSkin(errors);
    QCOMPARE(errors, QString());
    QCOMPARE(form.skinName(), QStringLiteral("compact"));
    // compact: title bar 22 and sizeable, buttons 26 x 26 and fixed, about hidden.
    QCOMPARE(form.size(), QSize(660, 33 + 450));
    // The left scales to ScaleBySize(346, 150) while the size stays 26 x 26, because compact's
    // buttons are fixed in size.
    QCOMPARE(form.skinButton(btnAway).geometry(), QRect(ScaleBySize(346, 150), 288 + 33, 26, 26));
    QVERIFY(form.skinButton(btnAbout).isHidden());
    QCOMPARE(form.publicPane().geometry(), QRect(12, 9 + 33, 450, 396));
    QCOMPARE(form.inputLine().geometry().top(), 414 + 33);

    // Pressed look: down while held, the state picture after the click (mute stays down).
    SkinButton& mute = form.skinButton(btnMute);
    QVERIFY(!mute.downShown());
    const bool wasMuted = fixture.settings->Mute();
    QTest::mousePress(&mute, Qt::LeftButton);
    QVERIFY(mute.downShown());
    QTest::mouseRelease(&mute, Qt::LeftButton);
    // The release is the click: it flips the Mute setting, whatever its value before.
    QCOMPARE(fixture.settings->Mute(), !wasMuted);
    QCOMPARE(mute.downShown(), !wasMuted);
    SkinButton& clear = form.skinButton(btnClear);
    QTest::mousePress(&clear, Qt::LeftButton);
    QVERIFY(clear.downShown());
    QTest::mouseRelease(&clear, Qt::LeftButton);
    // Clear has no state to show, so it looks pressed only while held.
    QVERIFY(!clear.downShown());
    // A disabled button never looks pressed.
    SkinButton& disabled = form.skinButton(btnIgnoreList);
    disabled.setEnabled(false);
    QTest::mousePress(&disabled, Qt::LeftButton);
    QVERIFY(!disabled.downShown());
    disabled.setEnabled(true);

    // A skin whose folder was deleted: back to "default", and the stored choice is kept.
    QVERIFY(fixture.settings->writeSkin(QStringLiteral("vanished")));
    errors.clear();
    form.loadStartSkin(errors);
    QCOMPARE(errors, QString());
    QCOMPARE(form.skinName(), QStringLiteral("default"));
    QVERIFY(form.skinButton(btnAbout).isVisibleTo(&form));
    // default at 150 %: 458 * 1.5 = 687, 113 * 1.5 = 169.5 -> 170 below the fixed 26-pixel bar,
    // and 40 * 1.5 = 60.
    QCOMPARE(form.skinButton(btnAbout).geometry(), QRect(687, 170 + 26, 60, 60));
    // The fallback does not rewrite the stored choice, so the vanished skin is picked again once
    // its folder comes back.
    QCOMPARE(fixture.settings->store().value(QStringLiteral("Skin")).toString(),
             QStringLiteral("vanished"));
}

void TestSkin::noSkinFolderIsError0() {
    QTemporaryDir program;
    // Only the language files are copied, so the program folder has no skins folder.
    MX_CHECKED(copyTree(kData + QStringLiteral("/lngs"), program.path() + QStringLiteral("/lngs")));
    test::SessionFixture fixture;
    fixture.dataDir = program.path();
    fixture.create();
    GuiFrontEnd frontEnd;
    TMXMainForm form(*fixture.session, frontEnd);
    // loadStartSkin appends its code to the text passed in, so the earlier "2" stays and "0" is
    // added for the missing skins folder.
    QString errors = QStringLiteral("2");
    form.loadStartSkin(errors);
    QCOMPARE(errors, QStringLiteral("20"));

    // A skin with a missing picture still loads: error "1".
    MX_CHECKED(copyTree(kData + QStringLiteral("/skins/default"),
                        program.path() + QStringLiteral("/skins/default")));
    QVERIFY(QFile::remove(program.path() + QStringLiteral("/skins/default/backgrounds/main.bmp")));
    errors.clear();
    form.loadStartSkin(errors);
    // The code is "1" for a missing picture, but the rest of the skin is still applied, so the
    // title bar picture is loaded.
    QCOMPARE(errors, QStringLiteral("1"));
    QVERIFY(!form.skin().TitleBarEnabled.isNull());
}

void TestSkin::transparentColourCutsTheWindow() {
    test::SessionFixture fixture;
    fixture.preset(QStringLiteral("Skin"), QStringLiteral("compact"));
    fixture.create();
    GuiFrontEnd frontEnd;
    TMXMainForm form(*fixture.session, frontEnd);
    QString errors;
    form.loadStartSkin(errors);
    // compact sets FormTransparent, so its transparent colour is cut out of the form by a window
    // mask.
    QVERIFY(form.skin().layout().FormTransparent);
    const QRegion mask = form.mask();
    QVERIFY(!mask.isEmpty());
    // The corners of compact's pictures have the transparent colour, so those points fall outside
    // the mask, while the title bar and the middle of the body stay inside it.
    QVERIFY(!mask.contains(QPoint(0, 0)));                 // rounded corner, magenta
    QVERIFY(!mask.contains(QPoint(0, form.height() - 1))); // bottom corner
    QVERIFY(mask.contains(QPoint(form.width() / 2, 10)));  // title bar
    QVERIFY(mask.contains(QPoint(form.width() / 2, form.height() / 2)));
}

void TestSkin::chooserSwitchesSkins() {
    QTemporaryDir program;
    // The whole data folder is copied, so the chooser lists exactly the shipped skins plus the
    // "Broken" copy made below.
    MX_CHECKED(copyTree(kData, program.path()));
    const QString skins = program.path() + QStringLiteral("/skins");
    MX_CHECKED(copyTree(skins + QStringLiteral("/compact"), skins + QStringLiteral("/Broken")));
    // Broken loses its main picture, its preview and its description, so it loads with a failure
    // and shows neither a preview nor a text.
    QVERIFY(QFile::remove(skins + QStringLiteral("/Broken/pics/body.bmp")));
    QVERIFY(QFile::remove(skins + QStringLiteral("/Broken/preview.bmp")));
    QVERIFY(QFile::remove(skins + QStringLiteral("/Broken/skin.txt")));
    test::SessionFixture fixture;
    fixture.dataDir = program.path();
    fixture.create();
    GuiFrontEnd frontEnd;
    TMXMainForm form(*fixture.session, frontEnd);
    QString errors;
    form.loadStartSkin(errors);
    // No skin is stored, so the start skin is "default" at 100 %: 500 x (26 + 318).
    QCOMPARE(form.size(), QSize(500, 344));

    form.imgChangeSkinClick();
    TSkin* chooser = form.skinChooser();
    QVERIFY(chooser);
    QComboBox& list = chooser->skinList();
    QCOMPARE(list.count(), 3);
    // The list has Broken, compact and default, and "Broken" sorts first although its upper-case B
    // would sort after lower case by code.
    QCOMPARE(list.itemText(0), QStringLiteral("Broken")); // sorted without regard to case
    // The current entry is the skin now in use, not the first entry.
    QCOMPARE(list.currentText(), QStringLiteral("default"));
    QVERIFY(chooser->preview().isVisibleTo(chooser));
    QVERIFY(chooser->description().toPlainText().startsWith(u"MurMurax default skin"));

    list.setCurrentIndex(list.findText(QStringLiteral("Broken")));
    QVERIFY(!chooser->preview().isVisibleTo(chooser));
    QCOMPARE(chooser->description().toPlainText(), QString());
    // A skin with a missing picture is used but not stored.
    chooser->przOKClick();
    QCOMPARE(form.skinName(), QStringLiteral("Broken"));
    QCOMPARE(form.size(), QSize(440, 322));
    QCOMPARE(fixture.settings->SkinName(), QStringLiteral("default"));

    form.imgChangeSkinClick();
    chooser = form.skinChooser();
    QVERIFY(chooser);
    chooser->skinList().setCurrentIndex(chooser->skinList().findText(QStringLiteral("compact")));
    QVERIFY(chooser->description().toPlainText().startsWith(u"Compact night skin"));
    chooser->przOKClick();
    // A skin that loads without failure is stored as the new choice.
    QCOMPARE(fixture.settings->SkinName(), QStringLiteral("compact"));
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"

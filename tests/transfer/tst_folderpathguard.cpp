/*
 * Tests FolderPathGuard. A data table runs the static parse() on backslash-separated relative
 * paths and compares the refusal and, when the path is accepted, its components. The other cases
 * build real temporary folders with symbolic links. They check that check() maps paths inside the
 * chosen folder without creating anything, and that createFolders() makes only the folders. They
 * also check that links, non-folders, a missing chosen folder, and links swapped in between
 * check() and createFolders() are refused.
 */
#include "TestSupport.h"
#include "transfer/FolderPathGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

// These let QTest data columns hold both enum types.
Q_DECLARE_METATYPE(mx::PathRefusal)
Q_DECLARE_METATYPE(mx::FileNameRules)

namespace {

// On failure, QVERIFY inside a helper returns only from the helper, not from the calling test.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class FolderPathGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Components are compared only for rows whose refusal is None; refused rows carry the empty
    // list.
    void syntax_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("folderAllowed");
        QTest::addColumn<FileNameRules>("rules");
        QTest::addColumn<PathRefusal>("refusal");
        QTest::addColumn<QStringList>("components");
        const auto posix = FileNameRules::Posix;
        const auto windows = FileNameRules::Windows;
        using R = PathRefusal;
        const QStringList none;

        QTest::newRow("plain") << u"\\a.txt"_s << false << posix << R::None
                               << QStringList{u"a.txt"_s};
        QTest::newRow("nested") << u"\\sub\\deeper\\b.txt"_s << false << posix << R::None
                                << QStringList{u"sub"_s, u"deeper"_s, u"b.txt"_s};
        QTest::newRow("polish") << QStringLiteral("\\zażółć\\gęślą.txt") << false << windows
                                << R::None
                                << QStringList{QStringLiteral("zażółć"),
                                               QStringLiteral("gęślą.txt")};
        // Only components that are exactly "." or ".." are refused; dots elsewhere in a name pass.
        QTest::newRow("dots inside a name") << u"\\..a\\b..\\..."_s << false << posix << R::None
                                            << QStringList{u"..a"_s, u"b.."_s, u"..."_s};
        // With folderAllowed, a trailing separator marks a folder, and the empty last piece is not
        // a component.
        QTest::newRow("empty folder")
            << u"\\a\\empty\\"_s << true << posix << R::None << QStringList{u"a"_s, u"empty"_s};

        QTest::newRow("parent") << u"\\..\\x"_s << false << posix << R::DotComponent << none;
        QTest::newRow("parent deep")
            << u"\\a\\..\\..\\x"_s << false << posix << R::DotComponent << none;
        // A forward slash also separates components here.
        QTest::newRow("parent by slash")
            << u"\\a/../../x"_s << false << posix << R::DotComponent << none;
        QTest::newRow("dot") << u"\\.\\x"_s << false << posix << R::DotComponent << none;
        QTest::newRow("only parent") << u"\\.."_s << false << posix << R::DotComponent << none;
        QTest::newRow("no separator") << u"x"_s << false << posix << R::NoLeadingSeparator << none;
        // The missing leading separator is reported before the ".." component.
        QTest::newRow("sibling of folder")
            << u"..\\x"_s << false << posix << R::NoLeadingSeparator << none;
        QTest::newRow("empty") << u""_s << false << posix << R::NoLeadingSeparator << none;
        // With nothing after the separator there is no name, even when folders are allowed.
        QTest::newRow("lone separator") << u"\\"_s << true << posix << R::EmptyComponent << none;
        QTest::newRow("double separator")
            << u"\\a\\\\b"_s << false << posix << R::EmptyComponent << none;
        // Without folderAllowed, a trailing separator leaves an empty last component.
        QTest::newRow("folder where a file is due")
            << u"\\a\\"_s << false << posix << R::EmptyComponent << none;
        QTest::newRow("absolute posix")
            << u"/etc/passwd"_s << false << posix << R::AbsolutePath << none;
        // A separator followed by a slash is reported as a UNC prefix, not as an absolute path.
        QTest::newRow("absolute after separator")
            << u"\\/etc/passwd"_s << false << posix << R::UncPrefix << none;
        QTest::newRow("unc") << u"\\\\server\\share\\x"_s << false << posix << R::UncPrefix << none;
        QTest::newRow("device namespace")
            << u"\\\\?\\C:\\x"_s << false << posix << R::UncPrefix << none;
        // Drive letters and device names are refused even under Posix rules.
        QTest::newRow("drive") << u"C:\\Windows\\x"_s << false << posix << R::DriveLetter << none;
        QTest::newRow("drive after separator")
            << u"\\C:\\x"_s << false << posix << R::DriveLetter << none;
        QTest::newRow("drive relative") << u"\\d:x"_s << false << posix << R::DriveLetter << none;
        QTest::newRow("device") << u"\\CON"_s << false << posix << R::DeviceName << none;
        QTest::newRow("device with extension")
            << u"\\sub\\nul.txt"_s << false << posix << R::DeviceName << none;
        // The device check ignores case and a space before the extension, and counts a superscript
        // digit (row below) as a device number.
        QTest::newRow("device lower case, space")
            << u"\\com1 .log"_s << false << windows << R::DeviceName << none;
        QTest::newRow("device superscript")
            << QStringLiteral("\\LPT\u00B9") << false << posix << R::DeviceName << none;
        // A longer name that only starts with a device name passes.
        QTest::newRow("not a device")
            << u"\\CONSOLE.txt"_s << false << windows << R::None << QStringList{u"CONSOLE.txt"_s};
        QTest::newRow("nul character") << QString(u"\\a"_s) + QChar(0) + u"b"_s << false << posix
                                       << R::InvalidCharacter << none;
        QTest::newRow("colon on windows")
            << u"\\ab:c"_s << false << windows << R::InvalidCharacter << none;
        // The colon is refused only under Windows rules.
        QTest::newRow("colon on posix")
            << u"\\ab:c"_s << false << posix << R::None << QStringList{u"ab:c"_s};
        QTest::newRow("question mark on windows")
            << u"\\a?"_s << false << windows << R::InvalidCharacter << none;
        QTest::newRow("trailing dot on windows")
            << u"\\a."_s << false << windows << R::InvalidCharacter << none;
        QTest::newRow("control character on windows")
            << u"\\a\tb"_s << false << windows << R::InvalidCharacter << none;
        // The limit counts bytes: 256 ASCII characters are refused, while 255 pass in the last
        // row.
        QTest::newRow("long name posix")
            << u"\\"_s + QString(256, u'x') << false << posix << R::NameTooLong << none;
        // 128 two-byte letters are 256 bytes on disk.
        QTest::newRow("long name in bytes")
            << u"\\"_s + QString(128, QChar(0x0142)) << false << posix << R::NameTooLong << none;
        QTest::newRow("longest name") << u"\\"_s + QString(255, u'x') << false << posix << R::None
                                      << QStringList{QString(255, u'x')};
    }

    void syntax() {
        QFETCH(QString, relative);
        QFETCH(bool, folderAllowed);
        QFETCH(FileNameRules, rules);
        QFETCH(PathRefusal, refusal);
        QFETCH(QStringList, components);
        const CheckedPath checked = FolderPathGuard::parse(relative, folderAllowed, rules);
        QCOMPARE(checked.refusal, refusal);
        // Components are compared only for accepted paths.
        if (checked.ok())
            QCOMPARE(checked.components, components);
    }

    void resolvesInsideAndCreatesFolders() {
        QTemporaryDir dir;
        const QString target = dir.path() + u"/In/Data"_s;
        QVERIFY(QDir().mkpath(target));
        const FolderPathGuard guard(target);

        const CheckedPath file = guard.check(u"\\sub\\deeper\\b.txt"_s, false);
        QVERIFY(file.ok());
        // check() builds localPath under chosenFolder() with forward slashes, and creates nothing.
        QCOMPARE(file.localPath, guard.chosenFolder() + u"/sub/deeper/b.txt"_s);
        QVERIFY(!QFileInfo::exists(target + u"/sub"_s));
        // An empty string means success; any other string reports failure.
        QCOMPARE(guard.createFolders(file), QString());
        QVERIFY(QFileInfo(target + u"/sub/deeper"_s).isDir());
        // Only the parent folders are made; the file itself is left to the caller.
        QVERIFY(!QFileInfo::exists(file.localPath));

        const CheckedPath folder = guard.check(u"\\sub\\empty\\"_s, true);
        // folderOnly is set for a path with a trailing separator, so createFolders makes the last
        // component too.
        QVERIFY(folder.ok() && folder.folderOnly);
        QCOMPARE(guard.createFolders(folder), QString());
        QVERIFY(QFileInfo(target + u"/sub/empty"_s).isDir());
        // Existing folders are reused.
        QCOMPARE(guard.createFolders(guard.check(u"\\sub\\deeper\\c.txt"_s, false)), QString());
    }

    void linksAlreadyInTheFolderCannotLeadOut() {
        QTemporaryDir dir;
        const QString target = dir.path() + u"/in"_s;
        const QString outside = dir.path() + u"/outside"_s;
        QVERIFY(QDir().mkpath(target) && QDir().mkpath(outside));
        MX_CHECKED(touch(outside + u"/secret"_s));
        // The setup has links leading out (folder, file and dangling), a link to a folder inside,
        // and a plain file.
        QVERIFY(QFile::link(outside, target + u"/out"_s));
        QVERIFY(QFile::link(outside + u"/secret"_s, target + u"/secret"_s));
        QVERIFY(QFile::link(outside + u"/missing"_s, target + u"/dangling"_s));
        QVERIFY(QDir().mkpath(target + u"/real"_s));
        QVERIFY(QFile::link(target + u"/real"_s, target + u"/alias"_s));
        MX_CHECKED(touch(target + u"/file"_s));
        const FolderPathGuard guard(target);

        // No link is gone through, not even one that stays inside.
        QCOMPARE(guard.check(u"\\out\\x.txt"_s, false).refusal, PathRefusal::Link);
        QCOMPARE(guard.check(u"\\out\\new\\"_s, true).refusal, PathRefusal::Link);
        QCOMPARE(guard.check(u"\\alias\\x.txt"_s, false).refusal, PathRefusal::Link);
        // A plain file used as a folder, and a folder named as a file, both give NotAFolder.
        QCOMPARE(guard.check(u"\\file\\x.txt"_s, false).refusal, PathRefusal::NotAFolder);
        QCOMPARE(guard.check(u"\\real"_s, false).refusal, PathRefusal::NotAFolder);
        QCOMPARE(guard.check(u"\\file\\"_s, true).refusal, PathRefusal::NotAFolder);
        // A link at a file's own name is replaced by the file, never followed.
        for (const QString& name : {u"secret"_s, u"dangling"_s}) {
            const CheckedPath atLink = guard.check(u'\\' + name, false);
            QVERIFY(atLink.ok());
            QCOMPARE(atLink.localPath, guard.chosenFolder() + u'/' + name);
        }

        // A folder swapped for a link between the check and its creation is not gone through.
        const CheckedPath checked = guard.check(u"\\later\\deep\\x.txt"_s, false);
        QVERIFY(checked.ok());
        // "later" did not exist when the path was checked, so the check passed; the link is made
        // only afterwards.
        QVERIFY(QFile::link(outside, target + u"/later"_s));
        QVERIFY(!guard.createFolders(checked).isEmpty());
        // Nothing new appears outside: only the original secret is there.
        QCOMPARE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{u"secret"_s});
    }

    // The chosen folder's name is the sender's: swapped for a link after the answer, it is not
    // gone through either.
    void chosenFolderSwappedForALinkIsRefused() {
        QTemporaryDir dir;
        const QString target = dir.path() + u"/in"_s;
        const QString outside = dir.path() + u"/outside"_s;
        QVERIFY(QDir().mkpath(target) && QDir().mkpath(outside));
        const FolderPathGuard guard(target);
        const CheckedPath checked = guard.check(u"\\sub\\x.txt"_s, false);
        QVERIFY(checked.ok());
        QVERIFY(QDir(target).removeRecursively());
        // The chosen folder itself is replaced by a link after the check.
        QVERIFY(QFile::link(outside, target));
        QVERIFY(!guard.createFolders(checked).isEmpty());
        // Once the chosen folder is a link, even a top-level file is refused.
        QCOMPARE(guard.check(u"\\x.txt"_s, false).refusal, PathRefusal::NotAFolder);
        QVERIFY(QDir(outside).isEmpty());
    }

    void missingChosenFolderRefusesEverything() {
        QTemporaryDir dir;
        // The chosen folder is never created on disk.
        const FolderPathGuard guard(dir.path() + u"/gone"_s);
        QCOMPARE(guard.check(u"\\a.txt"_s, false).refusal, PathRefusal::NotAFolder);
    }
};

QTEST_GUILESS_MAIN(FolderPathGuardTest)
#include "tst_folderpathguard.moc"

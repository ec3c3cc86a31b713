/*
 * Checks FolderWalk::walk against real trees built in temporary folders, so every case reads the
 * actual file system, links and a named pipe included. Each walk is given a WireText code page,
 * and the result is read back through two helpers. One flattens the queue into backslash relative
 * paths. The other turns the skipped list into path and reason pairs. Tests compare whole lists,
 * so they check the order of entries as well as which entries are present.
 */
#include "TestSupport.h"
#include "transfer/FolderWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// Makes the parent folders, then writes size bytes of 'x'. A failed QVERIFY here returns only from
// this helper, not from the calling test.
void write(const QString& path, qint64 size) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), qint64(size));
}

// Keeps the queue's order, so a comparison against this list also checks the walk's ordering.
QStringList relatives(const FolderWalk& walk) {
    QStringList list;
    for (const QueuedEntry& entry : walk.queue)
        list.append(entry.relative);
    return list;
}

// Keeps the order of the skipped list, pairing each relative path with its reason.
QList<std::pair<QString, SkipReason>> skips(const FolderWalk& walk) {
    QList<std::pair<QString, SkipReason>> list;
    for (const SkippedEntry& entry : walk.skipped)
        list.append({entry.relative, entry.reason});
    return list;
}

} // namespace

class FolderWalkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queuesFolderFilesBeforeSubfoldersThenEmptyFolders() {
        QTemporaryDir dir;
        const QString base = dir.path() + u"/Data"_s;
        MX_CHECKED(write(base + u"/a.txt"_s, 10));
        MX_CHECKED(write(base + u"/empty.txt"_s, 0));
        MX_CHECKED(write(base + u"/sub/b.txt"_s, 20));
        MX_CHECKED(write(base + u"/sub/deeper/c.txt"_s, 5));
        MX_CHECKED(write(base + u"/.hidden"_s, 1));
        QVERIFY(QDir().mkpath(base + u"/sub/nothing"_s));
        QVERIFY(QDir().mkpath(base + u"/bare/inner"_s));

        // The trailing slash on the path must not change the folder's name, which stays "Data".
        const FolderWalk walk =
            FolderWalk::walk(base + u"/"_s, WireText(QStringLiteral("windows-1250")));
        QVERIFY(walk.readable);
        QCOMPARE(walk.folderName, u"Data"_s);
        // Files sit directly under each folder, names sorted, ".hidden" included, and come before
        // any subfolder's files. Folders with no file at any depth come last, ending in a
        // backslash. Only the deepest empty folder of "bare" appears, as "\bare\inner\".
        QCOMPARE(relatives(walk), (QStringList{
                                      u"\\.hidden"_s,
                                      u"\\a.txt"_s,
                                      u"\\empty.txt"_s,
                                      u"\\sub\\b.txt"_s,
                                      u"\\sub\\deeper\\c.txt"_s,
                                      u"\\bare\\inner\\"_s,
                                      u"\\sub\\nothing\\"_s,
                                  }));
        // The sum of 10 + 0 + 20 + 5 + 1 bytes.
        QCOMPARE(walk.totalSize, 36);
        // Index 2 is "\empty.txt": a zero-byte file is still a file entry, not a folder-only one.
        QCOMPARE(walk.queue[2].size, 0);
        QVERIFY(!walk.queue[2].folderOnly);
        // Index 5 is "\bare\inner\", a folder-only entry.
        QVERIFY(walk.queue[5].folderOnly);
        // Index 3 is "\sub\b.txt", and its localPath is the canonical absolute path.
        QCOMPARE(walk.queue[3].localPath, QFileInfo(base + u"/sub/b.txt"_s).canonicalFilePath());
        QVERIFY(walk.skipped.isEmpty());
    }

    // A folder with nothing in it is readable with an empty queue and a total of zero. A folder
    // that does not exist is not readable. nameOf gives "root" for "/", the drive letter for
    // "E:\", and the last part of a path even with a trailing slash.
    void emptyAndMissingFolders() {
        QTemporaryDir dir;
        const FolderWalk empty = FolderWalk::walk(dir.path(), WireText());
        QVERIFY(empty.readable);
        QVERIFY(empty.queue.isEmpty());
        QCOMPARE(empty.totalSize, 0);
        QVERIFY(!FolderWalk::walk(dir.path() + u"/gone"_s, WireText()).readable);
        QCOMPARE(FolderWalk::nameOf(u"/"_s), u"root"_s);
        QCOMPARE(FolderWalk::nameOf(u"E:\\"_s), u"E"_s);
        QCOMPARE(FolderWalk::nameOf(u"/home/ala/Data/"_s), u"Data"_s);
    }

    void linksStayInsideAndLoopsEnd() {
        QTemporaryDir dir;
        const QString base = dir.path() + u"/base"_s;
        MX_CHECKED(write(base + u"/real/f.txt"_s, 3));
        MX_CHECKED(write(dir.path() + u"/outside/secret"_s, 7));
        QVERIFY(QFile::link(dir.path() + u"/outside"_s, base + u"/out"_s));
        QVERIFY(QFile::link(dir.path() + u"/outside/secret"_s, base + u"/secret"_s));
        QVERIFY(QFile::link(base + u"/missing"_s, base + u"/dangling"_s));
        QVERIFY(QFile::link(base, base + u"/real/up"_s));
        QVERIFY(QFile::link(base + u"/real/f.txt"_s, base + u"/alias.txt"_s));
        QVERIFY(QFile::link(base + u"/real"_s, base + u"/again"_s));

        const FolderWalk walk = FolderWalk::walk(base, WireText());
        // A link inside the folder is sent as what it points at; "again/up" and "real/up" lead
        // back to the offered folder and end the walk there.
        QCOMPARE(relatives(walk),
                 (QStringList{u"\\alias.txt"_s, u"\\again\\f.txt"_s, u"\\real\\f.txt"_s}));
        // Three copies of the 3-byte f.txt make 9; the 7-byte file outside the folder is not
        // counted.
        QCOMPARE(walk.totalSize, 9);
        // A dangling link is reported as LinkOutside. The top-level skips come before those inside
        // the linked subfolders.
        const QList<std::pair<QString, SkipReason>> expected{
            {u"\\dangling"_s, SkipReason::LinkOutside}, {u"\\out"_s, SkipReason::LinkOutside},
            {u"\\secret"_s, SkipReason::LinkOutside},   {u"\\again\\up"_s, SkipReason::LinkLoop},
            {u"\\real\\up"_s, SkipReason::LinkLoop},
        };
        QCOMPARE(skips(walk), expected);
    }

    void namesTheWireCannotCarry() {
        QTemporaryDir dir;
        MX_CHECKED(write(dir.path() + QStringLiteral("/zażółć.txt"), 1));
        MX_CHECKED(write(dir.path() + QStringLiteral("/Ελλάδα.txt"), 1));
        // The walk would show this name as "\a\b.txt", which reads as a file in a subfolder, so it
        // is skipped with BackslashInName.
        MX_CHECKED(write(dir.path() + u"/a\\b.txt"_s, 1));
        // mkfifo is POSIX, so this test needs a system that provides it.
        QVERIFY(::mkfifo(QFile::encodeName(dir.path() + u"/pipe"_s).constData(), 0600) == 0);

        const FolderWalk polish =
            FolderWalk::walk(dir.path(), WireText(QStringLiteral("windows-1250")));
        QCOMPARE(relatives(polish), QStringList{QStringLiteral("\\zażółć.txt")});
        const QList<std::pair<QString, SkipReason>> expected{
            {u"\\a\\b.txt"_s, SkipReason::BackslashInName},
            {u"\\pipe"_s, SkipReason::NotRegularFile},
            {QStringLiteral("\\Ελλάδα.txt"), SkipReason::NotEncodable},
        };
        QCOMPARE(skips(polish), expected);
        // Western code page: now the Polish name is the one that cannot travel.
        const FolderWalk western =
            FolderWalk::walk(dir.path(), WireText(QStringLiteral("windows-1252")));
        QVERIFY(relatives(western).isEmpty());
        // UTF-8 carries both non-ASCII names. The backslash name and the pipe are still skipped,
        // which leaves two entries.
        QCOMPARE(FolderWalk::walk(dir.path(), WireText(QStringLiteral("utf-8"))).queue.size(), 2);
    }
};

QTEST_GUILESS_MAIN(FolderWalkTest)
#include "tst_folderwalk.moc"

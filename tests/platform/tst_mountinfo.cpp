// The Linux mount table as text: which mounts a mountinfo file lists, and
// which mount point holds a path, found from the strings alone.
#include "platform/filename.h"
#include "platform/mountinfo.h"

#include <QStringList>
#include <QTest>

#include <algorithm>

using namespace dorvella;

namespace {

// id parent major:minor root mountpoint options [optional...] - type source superoptions
const QByteArray kNested =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 8:2 / /mnt rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
    "31 30 0:40 / /mnt/a rw,relatime shared:5 master:3 - nfs4 server:/a rw,vers=4.2\n"
    "32 30 0:41 / /mnt/a\\040b rw,relatime - cifs //nas/a\\040b rw\n"
    "33 30 8:17 / /mnt/back\\134slash rw - vfat /dev/sdb1 rw\n"
    "34 30 8:33 / /mnt/tab\\011and\\012line rw - vfat /dev/sdc1 rw\n"
    "35 31 0:42 / /mnt/a/inner rw - tmpfs tmpfs rw\n";

// The same mounts, the deeper ones listed before the ones that hold them.
QByteArray reversed(const QByteArray& table) {
    // Trimming first drops the final newline, so splitting yields no empty line that reversal
    // would move to the front. With kNested, the inner mount /mnt/a/inner comes first and the root
    // comes last.
    QList<QByteArray> lines = table.trimmed().split('\n');
    std::reverse(lines.begin(), lines.end());
    return lines.join('\n');
}

// Each mount is flattened to "point|type|source", for example "/mnt/a|nfs4|server:/a". Comparing
// the resulting lists checks every decoded field, the count of mounts and their order, all at
// once.
QStringList described(const std::vector<platform::Mount>& mounts) {
    QStringList out;
    for (const platform::Mount& m : mounts) out << m.point + u'|' + m.type + u'|' + m.source;
    return out;
}

}  // namespace

// Both tests are data-driven. The first reads a table into mounts, and the second picks the mount
// point that holds a given path.
class TstMountInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEachMount_data();
    void readsEachMount();
    void mountPointHoldsPath_data();
    void mountPointHoldsPath();
};

// Escapes are octal, three digits after a backslash: \040 is a blank, \011 a tab, \012 a new line
// and \134 a backslash. They are decoded in the mount point and in the source alike.
void TstMountInfo::readsEachMount_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("mounts");
    QTest::newRow("root only") << QByteArray("22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n")
                               << QStringList{"/|ext4|/dev/sda1"};
    QTest::newRow("no optional fields")
        << QByteArray("40 22 0:50 / /media/usb rw - vfat /dev/sdb1 rw")
        << QStringList{"/media/usb|vfat|/dev/sdb1"};
    QTest::newRow("several optional fields")
        << QByteArray("31 30 0:40 / /mnt/a rw shared:5 master:3 propagate_from:2 - nfs4 s:/a rw")
        << QStringList{"/mnt/a|nfs4|s:/a"};
    QTest::newRow("escaped blank, tab, new line, backslash")
        << QByteArray("32 30 0:41 / /mnt/a\\040b\\011c\\012d\\134e rw - cifs //nas/x\\040y rw")
        << QStringList{"/mnt/a b\tc\nd\\e|cifs|//nas/x y"};
    // "\9z" and "\04" do not have three octal digits after the backslash, so they are kept as
    // written, backslash included.
    QTest::newRow("a backslash that is no escape stays")
        << QByteArray("32 30 0:41 / /mnt/a\\9z\\04 rw - ext4 /dev/sda3 rw")
        << QStringList{"/mnt/a\\9z\\04|ext4|/dev/sda3"};
    // The expected point is built with nameFromDisk, so a byte that is not valid UTF-8 must come
    // out exactly as the file-name code would name it on disk.
    QTest::newRow("a Latin-1 mount point: each byte kept")
        << QByteArray("40 22 8:17 / /media/Caf\xe9 rw - vfat /dev/sdb1 rw")
        << QStringList{platform::nameFromDisk("/media/Caf\xe9") + "|vfat|/dev/sdb1"};
    QTest::newRow("a Latin-1 mount point with an escaped blank")
        << QByteArray("40 22 8:17 / /media/Caf\xe9\\040b rw - vfat /dev/sdb1 rw")
        << QStringList{platform::nameFromDisk("/media/Caf\xe9 b") + "|vfat|/dev/sdb1"};
    QTest::newRow("a UTF-8 mount point")
        << QByteArray("40 22 8:17 / /media/Caf\xc3\xa9 rw - vfat /dev/sdb1 rw")
        << QStringList{QStringLiteral("/media/Caf\u00e9|vfat|/dev/sdb1")};
    // The fourth field, /srv/music, is the root within the filesystem. The point reported is the
    // fifth field.
    QTest::newRow("a bind of a sub-folder: its own mount point")
        << QByteArray("50 22 8:1 /srv/music /home/u/music rw - ext4 /dev/sda1 rw")
        << QStringList{"/home/u/music|ext4|/dev/sda1"};
    // These lines are left out: one with no "-" separator, one with nothing after "-", one whose
    // mount point is not absolute, and one whose mount point is "-". Only the root line survives.
    QTest::newRow("malformed lines left out")
        << QByteArray(
               "garbage\n"
               "\n"
               "35 30 0:44 / /mnt/no-dash rw ext4 /dev/sdd1 rw\n"
               "36 30 0:45 / /mnt/no-type rw -\n"
               "37 30 0:46 / relative rw - ext4 /dev/sde1 rw\n"
               "38 30 0:47 / - rw - ext4 /dev/sdf1 rw\n"
               "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n")
        << QStringList{"/|ext4|/dev/sda1"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TstMountInfo::readsEachMount() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, mounts);
    QCOMPARE(described(platform::parseMountInfo(text)), mounts);
}

// Each row gives a mountinfo table, an already-decoded path, and the mount point expected to hold
// that path.
void TstMountInfo::mountPointHoldsPath_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");
    const QByteArray rootOnly = "22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n";
    QTest::newRow("root only") << rootOnly << "/home/u/song.mp3"
                               << "/";
    QTest::newRow("root itself") << rootOnly << "/"
                                 << "/";
    // With no table at all, the answer still falls back to "/".
    QTest::newRow("no table: root") << QByteArray() << "/mnt/a/song.mp3"
                                    << "/";
    QTest::newRow("on root beside mounts") << kNested << "/home/u/song.mp3"
                                           << "/";
    QTest::newRow("nested: outer") << kNested << "/mnt/x/song.mp3"
                                   << "/mnt";
    QTest::newRow("nested: inner") << kNested << "/mnt/a/song.mp3"
                                   << "/mnt/a";
    QTest::newRow("nested: deepest") << kNested << "/mnt/a/inner/x/song.mp3"
                                     << "/mnt/a/inner";
    // Reversing the table puts the deepest mount first and the root last. The answer must come
    // from the longest matching point, not from the first or last match in the list.
    QTest::newRow("longest wins whatever the order") << reversed(kNested) << "/mnt/a/inner/song.mp3"
                                                     << "/mnt/a/inner";
    QTest::newRow("the mount point itself") << kNested << "/mnt/a"
                                            << "/mnt/a";
    QTest::newRow("escaped blank") << kNested << "/mnt/a b/song.mp3"
                                   << "/mnt/a b";
    QTest::newRow("escaped backslash") << kNested << "/mnt/back\\slash/song.mp3"
                                       << "/mnt/back\\slash";
    QTest::newRow("escaped tab and new line") << kNested << "/mnt/tab\tand\nline/song.mp3"
                                              << "/mnt/tab\tand\nline";
    // The match is by whole path component. "/mnt/ab" starts with the text "/mnt/a" but is not
    // inside it.
    QTest::newRow("a prefix is no parent") << kNested << "/mnt/ab/song.mp3"
                                           << "/mnt";
    QTest::newRow("a prefix with a blank is no parent") << kNested << "/mnt/a bc/song.mp3"
                                                        << "/mnt";
    // Paths are compared with decoded mount points. A folder literally named with the characters
    // "\040" is therefore not "/mnt/a b".
    QTest::newRow("unescaped spelling is another folder") << kNested << "/mnt/a\\040b/song.mp3"
                                                          << "/mnt";
    // ".." is resolved from the path text alone before matching. So "/mnt/a/../b" is "/mnt/b", and
    // "/../.." stays at the root.
    QTest::newRow("dot-dot out of a mount") << kNested << "/mnt/a/../b/song.mp3"
                                            << "/mnt";
    QTest::newRow("dot-dot into a mount") << kNested << "/mnt/x/../a/song.mp3"
                                          << "/mnt/a";
    QTest::newRow("dot-dot above the root") << kNested << "/../../mnt/a/song.mp3"
                                            << "/mnt/a";
    QTest::newRow("dot and double separators") << kNested << "//mnt//./a///song.mp3"
                                               << "/mnt/a";
    QTest::newRow("trailing separator") << kNested << "/mnt/a/"
                                        << "/mnt/a";
    // Matching is case-sensitive, so "/MNT/A" matches no mount but the root.
    QTest::newRow("case differs: another folder") << kNested << "/MNT/A/song.mp3"
                                                  << "/";
    // The root line comes first in this table, so a path outside the Latin-1 mount falls back to
    // "/".
    const QByteArray latin1 = rootOnly + "40 22 8:17 / /media/Caf\xe9 rw - vfat /dev/sdb1 rw\n";
    QTest::newRow("Latin-1 mount point")
        << latin1 << platform::nameFromDisk("/media/Caf\xe9/song.mp3")
        << platform::nameFromDisk("/media/Caf\xe9");
    QTest::newRow("Latin-1 mount point itself")
        << latin1 << platform::nameFromDisk("/media/Caf\xe9")
        << platform::nameFromDisk("/media/Caf\xe9");
    // The UTF-8 spelling of the same visible name is a different string from the nameFromDisk form
    // of the 0xE9 byte. It therefore does not match.
    QTest::newRow("Latin-1 mount point: the UTF-8 spelling is another folder")
        << latin1 << QStringLiteral("/media/Caf\u00e9/song.mp3") << "/";
    QTest::newRow("Latin-1 mount point: another undecodable byte is another folder")
        << latin1 << platform::nameFromDisk("/media/Caf\xe8/song.mp3") << "/";
    // Both the garbage line and the line without "-" are dropped, so "/mnt/broken" is unknown and
    // its path falls to the root.
    QTest::newRow("malformed line left out")
        << QByteArray(rootOnly + "garbage /mnt/broken\n35 22 0:44 / /mnt/broken rw ext4 x rw\n")
        << "/mnt/broken/song.mp3"
        << "/";
}

// The table is parsed and the path is looked up in one go, so every row tests the parser and
// mountPointOf together.
void TstMountInfo::mountPointHoldsPath() {
    QFETCH(QByteArray, table);
    QFETCH(QString, path);
    QFETCH(QString, mountPoint);
    QCOMPARE(platform::mountPointOf(platform::parseMountInfo(table), path), mountPoint);
}

QTEST_GUILESS_MAIN(TstMountInfo)
#include "tst_mountinfo.moc"

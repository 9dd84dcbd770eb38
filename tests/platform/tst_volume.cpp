// The drive a file lies on: the Windows rule as strings, and on Linux the
// real mount table, a relative path, links that lead onto another drive, and
// a drive that hangs, which must not hold up the answer.
#include "platform/hung_drive.h"
#include "platform/volume.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace dorvella;

namespace {

// Makes a folder current for as long as it lives.
class CurrentFolder {
public:
    // The previous folder is read before switching, so the destructor restores it even when
    // setCurrent failed and ok() reports false.
    explicit CurrentFolder(const QString& folder) : previous_(QDir::currentPath()) {
        ok_ = QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool ok() const { return ok_; }

private:
    QString previous_;
    bool ok_ = false;
};

}  // namespace

// Every row feeds a path straight to platform::windowsVolumeOf or platform::volumeOf and compares
// the volume text it returns.
class TstVolume : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowsVolumeFromPath_data();
    void windowsVolumeFromPath();
    void volumeFromMountTable_data();
    void volumeFromMountTable();
    void relativePathTakesCurrentFolder();
    void hungDriveAnswersAtOnce_data();
    void hungDriveAnswersAtOnce();
};

// The Windows rule is checked as pure strings, so it runs on any platform. The current folder is
// passed in rather than taken from the process.
void TstVolume::windowsVolumeFromPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("currentFolder");
    QTest::addColumn<QString>("volume");
    const QString elsewhere = QStringLiteral("D:\\elsewhere");
    // Results are lower-cased and use backslashes, so "C:\x\y" and "c:/x/y" both give "c:".
    QTest::newRow("drive letter") << "C:\\x\\y" << elsewhere << "c:";
    QTest::newRow("drive letter, forward slashes") << "c:/x/y" << elsewhere << "c:";
    QTest::newRow("drive root") << "E:\\" << elsewhere << "e:";
    QTest::newRow("drive alone") << "E:" << elsewhere << "e:";
    QTest::newRow("drive-relative") << "E:music\\song.mp3" << elsewhere << "e:";
    QTest::newRow("share") << "\\\\Server\\Share\\x\\song.mp3" << elsewhere << "\\\\server\\share";
    QTest::newRow("share, forward slashes")
        << "//SERVER/share/x" << elsewhere << "\\\\server\\share";
    QTest::newRow("share, mixed slashes")
        << "\\\\server/Share\\x" << elsewhere << "\\\\server\\share";
    QTest::newRow("share alone") << "\\\\server\\share" << elsewhere << "\\\\server\\share";
    QTest::newRow("share, non-ASCII name") << "\\\\NAS\\MÜSIK\\x" << elsewhere << "\\\\nas\\müsik";
    // The long-path and device prefixes are dropped for drives and shares, so
    // "\\?\UNC\Server\Share\x" gives the same "\\server\share" as the plain share.
    QTest::newRow("long path, drive") << "\\\\?\\C:\\x\\y" << elsewhere << "c:";
    QTest::newRow("long path, drive, forward slashes") << "//?/C:/x" << elsewhere << "c:";
    QTest::newRow("device path, drive") << "\\\\.\\C:\\x" << elsewhere << "c:";
    QTest::newRow("long path, share")
        << "\\\\?\\UNC\\Server\\Share\\x" << elsewhere << "\\\\server\\share";
    // A volume name keeps its "\\?\" form, whether it came with "\\.\" or "\\?\".
    QTest::newRow("device path, volume name: the same text")
        << "\\\\.\\Volume{AB-12}\\x" << elsewhere << "\\\\?\\volume{ab-12}";
    QTest::newRow("long path, volume name")
        << "\\\\?\\Volume{AB-12}\\x" << elsewhere << "\\\\?\\volume{ab-12}";
    // A path without a drive takes the drive of the current folder: "music\song.mp3" with
    // "D:\elsewhere" gives "d:". A rooted path with a share as the current folder gives that
    // share's root.
    QTest::newRow("relative: the current folder's drive") << "music\\song.mp3" << elsewhere << "d:";
    QTest::newRow("relative with dot-dot") << "..\\..\\song.mp3" << elsewhere << "d:";
    QTest::newRow("rooted: the current folder's drive") << "\\music\\song.mp3"
                                                        << "\\\\nas\\media\\lists"
                                                        << "\\\\nas\\media";
    // With neither the path nor a current folder naming a drive, the expected volume is a null
    // QString.
    QTest::newRow("no drive anywhere") << "song.mp3" << QString() << QString();
}

void TstVolume::windowsVolumeFromPath() {
    QFETCH(QString, path);
    QFETCH(QString, currentFolder);
    QFETCH(QString, volume);
    QCOMPARE(platform::windowsVolumeOf(path, currentFolder), volume);
}

// These rows use the real mount table, with procfs mounted at /proc as the fixed point.
void TstVolume::volumeFromMountTable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("volume");
    QTest::newRow("on procfs") << "/proc/self/x"
                               << "/proc";
    QTest::newRow("procfs itself") << "/proc"
                                   << "/proc";
    // The path is normalised first: "//proc/../proc//self/./x/" reduces to /proc/self/x.
    QTest::newRow("dot-dot and double separators") << "//proc/../proc//self/./x/"
                                                   << "/proc";
    // Missing folders still resolve: the nearest mount point above them is "/".
    QTest::newRow("a missing folder on the root drive") << "/dorvella-no-such-folder/x"
                                                        << "/";
    // The match is by whole path components, so "/procx" is not counted as lying under "/proc".
    QTest::newRow("a prefix of procfs is no parent") << "/procx/self"
                                                     << "/";
}

void TstVolume::volumeFromMountTable() {
    QFETCH(QString, path);
    QFETCH(QString, volume);
    QCOMPARE(platform::volumeOf(path), volume);
}

// Relative paths resolve against the process's current folder. From /proc, "self/x" lies on /proc,
// while "../dorvella-no-such-folder" climbs to / and lands on the root drive.
void TstVolume::relativePathTakesCurrentFolder() {
    const CurrentFolder current(QStringLiteral("/proc"));
    QVERIFY(current.ok());
    QCOMPARE(platform::volumeOf(QStringLiteral("self/x")), QStringLiteral("/proc"));
    QCOMPARE(platform::volumeOf(QStringLiteral("../dorvella-no-such-folder")), QStringLiteral("/"));
}

// The drive's mount point has a blank, which the mount table writes as \040.
// Links lie beside it, on the local disk: "link" -> "net share",
// "local/nas" -> "../net share", "local/abs" -> the mount point's absolute
// path, "local/chain" -> "abs", "local/into" -> "../net share/music",
// "local/loop" -> "loop2" -> "loop".
void TstVolume::hungDriveAnswersAtOnce_data() {
    // onDrive true means the answer must be the mount point. False means it must be the volume of
    // the temporary folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onDrive");
    QTest::newRow("a file on it") << "net share/music/song.mp3" << true;
    QTest::newRow("its mount point") << "net share/" << true;
    // "net shared" begins with the mount point's name but is a different folder, so a text-prefix
    // match would be wrong here.
    QTest::newRow("a sibling its name begins") << "net shared/song.mp3" << false;
    QTest::newRow("a file beside the links") << "local/song.mp3" << false;
    QTest::newRow("through a link beside the mount point") << "link/song.mp3" << true;
    QTest::newRow("the link itself") << "link" << true;
    QTest::newRow("through a relative link") << "local/nas/music/song.mp3" << true;
    QTest::newRow("through an absolute link") << "local/abs/song.mp3" << true;
    QTest::newRow("through a link to a link") << "local/chain/song.mp3" << true;
    // local/into points to "../net share/music", so the ".." after it goes up to "net share" and
    // the file lies on the drive.
    QTest::newRow("dot-dot after a link goes up from its target")
        << "local/into/../song.mp3" << true;
    QTest::newRow("a loop of links") << "local/loop/song.mp3" << false;
}

void TstVolume::hungDriveAnswersAtOnce() {
    QFETCH(QString, name);
    QFETCH(bool, onDrive);
    // Mounting a FUSE file system here needs /dev/fuse and an effective user id of 0.
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || ::geteuid() != 0)
        QSKIP("no FUSE file system may be mounted here");
    QTemporaryDir tmp;
    const QString point = tmp.filePath(QStringLiteral("net share"));
    QVERIFY(QDir().mkpath(point) && QDir().mkpath(tmp.filePath(QStringLiteral("local"))));
    // Relative targets are stored as given and resolve from the link's own folder, so "../net
    // share" from local/ reaches the mount point.
    const auto link = [&tmp](const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(),
                         QFile::encodeName(tmp.filePath(at)).constData()) == 0;
    };
    QVERIFY(link(QStringLiteral("net share"), QStringLiteral("link")));
    QVERIFY(link(QStringLiteral("../net share"), QStringLiteral("local/nas")));
    QVERIFY(link(point, QStringLiteral("local/abs")));
    QVERIFY(link(QStringLiteral("abs"), QStringLiteral("local/chain")));
    QVERIFY(link(QStringLiteral("../net share/music"), QStringLiteral("local/into")));
    QVERIFY(link(QStringLiteral("loop2"), QStringLiteral("local/loop")));
    QVERIFY(link(QStringLiteral("loop"), QStringLiteral("local/loop2")));
    // Taken before the drive is mounted, so this lookup cannot touch the hung drive.
    const QString elsewhere = platform::volumeOf(tmp.path());
    const QString path = tmp.filePath(name);

    QString volume;
    std::atomic<bool> answered = false;
    std::thread asker;  // joined last, once the drive has gone, should it have been waited on
    // Declared before drive, so C++ destroys drive first and only then joins the asking thread.
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) thread.join();
        }
    } joiner{asker};
    const HungDrive drive(QStringLiteral(HUNG_FS_SCRIPT), point);
    if (!drive.mounted()) QSKIP("the FUSE file system did not start (python3-fusepy?)");

    // volumeOf runs on its own thread, so a lookup that blocks on the drive stalls only that
    // thread. The main thread keeps polling answered.
    asker = std::thread([&] {
        volume = platform::volumeOf(path);
        answered = true;
    });
    // QTRY_VERIFY gives up after its default timeout. An answer that waited on the hung drive
    // therefore fails the row instead of hanging the test.
    QTRY_VERIFY(answered);
    QCOMPARE(volume, onDrive ? point : elsewhere);
}

QTEST_GUILESS_MAIN(TstVolume)
#include "tst_volume.moc"

// The Linux drive operations against real file systems: a listing that fails
// part-way, and a change of drive that checks the drive without entering it.
#include "platform/drives.h"

#include "error_of.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace dorvella;

namespace {

bool isMountPoint(const QString& folder) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray needle = " " + QFile::encodeName(folder) + " ";
    return table.readAll().contains(needle);
}

}  // namespace

class TstDrives : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listingThatFailsPartWayFails();
    void changeDriveChecksWithoutEntering_data();
    void changeDriveChecksWithoutEntering();
};

void TstDrives::listingThatFailsPartWayFails() {
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || ::geteuid() != 0)
        QSKIP("no FUSE file system may be mounted here");
    QTemporaryDir tmp;
    const QString point = tmp.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(point));
    QProcess fs;
    fs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fs.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FLAKY_FS_SCRIPT), point});
    if (!fs.waitForStarted()) QSKIP("no /usr/bin/python3");
    QTRY_VERIFY(isMountPoint(point) || fs.state() == QProcess::NotRunning);
    if (!isMountPoint(point)) QSKIP("the FUSE file system did not start (python3-fusepy?)");

    // Its first entries come, then EIO: an error, not a shorter list.
    QCOMPARE(errorOf([&] { platform::listFolder(point + QStringLiteral("/flaky")); }),
             int(err::kDeviceUnavailable));
    std::vector<platform::FolderEntry> whole;
    QCOMPARE(errorOf([&] { whole = platform::listFolder(point + QStringLiteral("/whole")); }), 0);
    QCOMPARE(int(whole.size()), 600);

    QProcess::execute(QStringLiteral("fusermount"),
                      {QStringLiteral("-u"), QStringLiteral("-z"), point});
    if (!fs.waitForFinished(10000)) fs.kill();
}

void TstDrives::changeDriveChecksWithoutEntering_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<int>("error");
    QTest::newRow("reachable") << "drive" << 0;
    QTest::newRow("gone") << "missing" << int(err::kDeviceUnavailable);
    QTest::newRow("a file, not a folder") << "file" << int(err::kDeviceUnavailable);
    if (::geteuid() != 0)
        QTest::newRow("may not be entered") << "locked" << int(err::kPermissionDenied);
}

void TstDrives::changeDriveChecksWithoutEntering() {
    QFETCH(QString, drive);
    QFETCH(int, error);
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("here")));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("drive")));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("locked")));
    QFile file(tmp.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::setPermissions(tmp.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner);
    const QString here = tmp.filePath(QStringLiteral("here"));
    QDir::setCurrent(here);

    QCOMPARE(errorOf([&] { platform::changeDrive(tmp.filePath(drive)); }), error);
    // The working folder stays: a drive being browsed can still be unmounted.
    QCOMPARE(QDir::currentPath(), here);
    QFile::setPermissions(tmp.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_MAIN(TstDrives)
#include "tst_drives.moc"

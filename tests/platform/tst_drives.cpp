// The Linux drive operations against real file systems: a listing that fails
// part-way, a listing that cannot start, and a change of drive that checks the
// drive without entering it. Each failure as the platform reports it, and as
// the run-time error the browser's file system raises for it.
#include "platform/drives.h"

#include "controls/filesystem.h"
#include "error_code_text.h"
#include "error_of.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cerrno>
#include <system_error>

using namespace dorvella;

Q_DECLARE_METATYPE(std::error_code)

namespace {

bool isMountPoint(const QString& folder) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray needle = " " + QFile::encodeName(folder) + " ";
    return table.readAll().contains(needle);
}

// A temporary folder holding the folders "drive", "here" and "stick", the file
// "file", and the folder "locked" with only the permissions given (all given
// back at the end, so that it can be removed).
class Folders {
public:
    explicit Folders(QFileDevice::Permissions locked) {
        for (const char* name : {"drive", "here", "stick", "locked"})
            ok_ = ok_ && QDir(tmp_.path()).mkpath(QString::fromLatin1(name));
        QFile file(path(QStringLiteral("file")));
        ok_ = ok_ && file.open(QIODevice::WriteOnly);
        ok_ = ok_ && QFile::setPermissions(path(QStringLiteral("locked")), locked);
    }
    ~Folders() {
        QFile::setPermissions(path(QStringLiteral("locked")), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    bool isValid() const { return tmp_.isValid() && ok_; }
    QString path(const QString& name) const { return tmp_.filePath(name); }

private:
    QTemporaryDir tmp_;
    bool ok_ = true;
};

}  // namespace

class TstDrives : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listingThatFailsPartWayFails();
    void listingThatCannotStartFails_data();
    void listingThatCannotStartFails();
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
    std::error_code error;
    QVERIFY(platform::listFolder(point + QStringLiteral("/flaky"), error).empty());
    QCOMPARE(error, std::make_error_code(std::errc::io_error));
    QCOMPARE(errorOf([&] { FileSystem::real().listFolder(point + QStringLiteral("/flaky")); }),
             int(err::kDeviceUnavailable));
    const std::vector<platform::FolderEntry> whole =
        platform::listFolder(point + QStringLiteral("/whole"), error);
    QCOMPARE(error, std::error_code());
    QCOMPARE(int(whole.size()), 600);
    QCOMPARE(errorOf([&] { FileSystem::real().listFolder(point + QStringLiteral("/whole")); }), 0);

    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    if (!fs.waitForFinished(10000)) fs.kill();
}

// A folder that cannot be opened for listing: missing, a file, locked, or a
// drive listed before whose mount point has gone since.
void TstDrives::listingThatCannotStartFails_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("listedDrive");
    QTest::addColumn<std::error_code>("code");
    QTest::addColumn<int>("error");
    const auto generic = [](int value) { return std::error_code(value, std::generic_category()); };
    QTest::newRow("present") << "drive" << false << std::error_code() << 0;
    QTest::newRow("missing") << "missing" << false << generic(ENOENT) << int(err::kPathNotFound);
    QTest::newRow("a file, not a folder")
        << "file" << false << generic(ENOTDIR) << int(err::kPathNotFound);
    QTest::newRow("listed drive gone")
        << "stick" << true << std::make_error_code(std::errc::no_such_device)
        << int(err::kDeviceUnavailable);
    if (::geteuid() != 0)
        QTest::newRow("may not be read")
            << "locked" << false << generic(EACCES) << int(err::kPermissionDenied);
}

void TstDrives::listingThatCannotStartFails() {
    QFETCH(QString, folder);
    QFETCH(bool, listedDrive);
    QFETCH(std::error_code, code);
    QFETCH(int, error);
    const Folders folders(QFileDevice::WriteOwner);
    QVERIFY(folders.isValid());
    const QString path = folders.path(folder);
    if (listedDrive) {
        // Made current once, as the drive list does, then gone.
        QCOMPARE(platform::changeDrive(path), std::error_code());
        QVERIFY(QDir(path).removeRecursively());
    }

    std::error_code seen = std::make_error_code(std::errc::interrupted);
    const std::vector<platform::FolderEntry> entries = platform::listFolder(path, seen);
    QCOMPARE(seen, code);
    if (code) QVERIFY(entries.empty());
    QCOMPARE(errorOf([&] { FileSystem::real().listFolder(path); }), error);
}

void TstDrives::changeDriveChecksWithoutEntering_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<std::error_code>("code");
    QTest::addColumn<int>("error");
    const auto generic = [](int value) { return std::error_code(value, std::generic_category()); };
    QTest::newRow("reachable") << "drive" << std::error_code() << 0;
    QTest::newRow("gone") << "missing" << generic(ENOENT) << int(err::kDeviceUnavailable);
    QTest::newRow("a file, not a folder")
        << "file" << generic(ENOTDIR) << int(err::kDeviceUnavailable);
    if (::geteuid() != 0)
        QTest::newRow("may not be entered")
            << "locked" << generic(EACCES) << int(err::kPermissionDenied);
}

void TstDrives::changeDriveChecksWithoutEntering() {
    QFETCH(QString, drive);
    QFETCH(std::error_code, code);
    QFETCH(int, error);
    const Folders folders(QFileDevice::ReadOwner);
    QVERIFY(folders.isValid());
    const QString here = folders.path(QStringLiteral("here"));
    QDir::setCurrent(here);

    QCOMPARE(platform::changeDrive(folders.path(drive)), code);
    QCOMPARE(errorOf([&] { FileSystem::real().changeDrive(folders.path(drive)); }), error);
    // The working folder stays: a drive being browsed can still be unmounted.
    QCOMPARE(QDir::currentPath(), here);
}

QTEST_MAIN(TstDrives)
#include "tst_drives.moc"

// Drives and folders on Windows, as the system gives them: the drive list
// against Qt's own, making a drive current, and listings with hidden entries.
#include "platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <direct.h>
#include <system_error>

using namespace dorvella::platform;

// Registering std::error_code lets the changeDrive rows carry the expected error as a data column.
Q_DECLARE_METATYPE(std::error_code)

namespace {

// Copies listDrives() into a QStringList so it can be compared with QDir::drives() and searched
// with contains(); changeDrive_data calls it again for each letter it tries.
QStringList listed() {
    QStringList drives;
    for (const QString& drive : listDrives()) drives << drive;
    return drives;
}

// The system drive, as listDrives() writes it ("c:").
QString systemDrive() {
    // The first two characters of the system folder are its drive letter and colon, so
    // "C:\Windows\System32" gives "c:".
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return QString::fromWCharArray(folder, 2).toLower();
}

QString currentDrive() {
    // _getdrive() counts A as 1, so a result of 3 gives 'a' + 2 = 'c' and then "c:".
    return QString(QChar(u'a' + _getdrive() - 1)) + QLatin1Char(':');
}

}  // namespace

class TstDrives : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drivesAreTheSystemsOwn();
    void changeDrive_data();
    void changeDrive();
    void listingLeavesOutHiddenEntries();
    void missingFolderFails();
    void parentFolder_data();
    void parentFolder();
};

void TstDrives::drivesAreTheSystemsOwn() {
    // Qt reads the same list its own way: "C:/" for "c:".
    QStringList expected;
    // QDir::drives() gives roots such as "C:/"; the list comparison below also requires
    // listDrives() to keep the same order.
    for (const QFileInfo& root : QDir::drives()) expected << root.path().left(2).toLower();
    const QStringList drives = listed();
    QCOMPARE(drives, expected);
    QVERIFY2(drives.contains(systemDrive()), qPrintable(drives.join(u' ')));
    // Each entry must be exactly a lower-case letter followed by a colon.
    for (const QString& drive : drives)
        QVERIFY2(drive.size() == 2 && drive.at(0).isLower() && drive.at(1) == u':',
                 qPrintable(drive));
}

void TstDrives::changeDrive_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<std::error_code>("expected");
    const std::error_code unreachable = std::make_error_code(std::errc::no_such_device);
    QTest::newRow("system drive") << systemDrive() << std::error_code();
    QTest::newRow("system drive, capital") << systemDrive().toUpper() << std::error_code();
    // No letter after the last one a system may have: q: is a safe gap only
    // where it is not listed, so the row picks the first letter that is not.
    QString gap;
    // The loop stops at the first letter from q to y that is not listed; if every one is listed,
    // gap stays empty and this row repeats the "empty" case.
    for (char16_t letter = u'q'; letter <= u'y' && gap.isEmpty(); ++letter) {
        const QString drive = QString(QChar(letter)) + QLatin1Char(':');
        if (!listed().contains(drive)) gap = drive;
    }
    QTest::newRow("no such drive") << gap << unreachable;
    QTest::newRow("not a letter") << QStringLiteral("1:") << unreachable;
    QTest::newRow("empty") << QString() << unreachable;
}

void TstDrives::changeDrive() {
    QFETCH(QString, drive);
    QFETCH(std::error_code, expected);
    // The drive is kept here so that a failing row can check it was left unchanged.
    const QString before = currentDrive();
    QCOMPARE(dorvella::platform::changeDrive(drive), expected);
    // Made current on success; left as it was on failure.
    QCOMPARE(currentDrive(), expected ? before : drive.toLower());
}

void TstDrives::listingLeavesOutHiddenEntries() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    for (const QString& name : {QStringLiteral("song.mp3"), QStringLiteral("hidden.mp3")}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const std::wstring hidden =
        QDir::toNativeSeparators(folder.filePath(QStringLiteral("hidden.mp3"))).toStdWString();
    // The hidden attribute is what listFolder must leave out; the visible file and the folder must
    // still be listed.
    QVERIFY(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));

    // Starting from an error means a successful listing has to clear it.
    std::error_code error = std::make_error_code(std::errc::io_error);
    QStringList entries;
    for (const FolderEntry& entry : listFolder(folder.path(), error))
        entries << entry.name + (entry.isFolder ? QStringLiteral("\\") : QString());
    QCOMPARE(error, std::error_code());
    // Sorting makes the comparison independent of the order the system lists entries in.
    entries.sort();
    QCOMPARE(entries, (QStringList{QStringLiteral("song.mp3"), QStringLiteral("sub\\")}));
}

void TstDrives::missingFolderFails() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    std::error_code error;
    QVERIFY(listFolder(folder.filePath(QStringLiteral("gone")), error).empty());
    QCOMPARE(error, std::make_error_code(std::errc::no_such_file_or_directory));
}

void TstDrives::parentFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("parent");
    // The trailing separator is dropped before taking the parent, a drive root keeps its backslash
    // ("C:\"), and the root itself has no parent (an empty string).
    QTest::newRow("two deep") << QStringLiteral("C:\\a\\b") << QStringLiteral("C:\\a");
    QTest::newRow("one deep") << QStringLiteral("C:\\a") << QStringLiteral("C:\\");
    QTest::newRow("trailing separator") << QStringLiteral("C:\\a\\b\\") << QStringLiteral("C:\\a");
    QTest::newRow("root") << QStringLiteral("C:\\") << QString();
}

void TstDrives::parentFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, parent);
    QCOMPARE(dorvella::platform::parentFolder(folder), parent);
}

// The entry point runs every private slot in declaration order without a GUI.
QTEST_GUILESS_MAIN(TstDrives)
#include "tst_drives_windows.moc"

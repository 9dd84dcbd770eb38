// The drive and folder change handlers, with a stand-in for drives that
// cannot be reached and one real vanished mount point.
#include "browser/browser.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "error_recorder.h"
#include "list_texts.h"
#include "touch.h"

using namespace dorvella;

namespace {

// Real folders, but some "drives" fail as a drive without a medium does.
class StandInFs : public FileSystem {
public:
    QStringList drives;
    QSet<QString> unreachable;
    int failWith = err::kDeviceUnavailable;
    // Failures of single steps on one drive: its change of drive, and each of
    // its listings in order (0 lists it).
    QString scripted;
    int changeError = 0;
    mutable QList<int> listingErrors;
    mutable QStringList listed;  // every folder listing, in order

    std::vector<QString> listDrives() const override { return {drives.begin(), drives.end()}; }
    QString driveOf(const QString&) const override { return drives.value(0); }
    void changeDrive(const QString& drive) const override {
        if (unreachable.contains(drive)) raiseError(failWith);
        if (drive == scripted && changeError) raiseError(changeError);
        FileSystem::real().changeDrive(drive);
    }
    std::vector<platform::FolderEntry> listFolder(const QString& folder) const override {
        if (unreachable.contains(folder)) raiseError(failWith);
        if (folder == scripted && !listingErrors.isEmpty()) {
            const int error = listingErrors.takeFirst();
            if (error) raiseError(error);
        }
        listed << folder;
        return FileSystem::real().listFolder(folder);
    }
};

// The controls in a window that keeps the errors their handlers leave untrapped.
struct Rig {
    explicit Rig(const FileSystem& fs)
        : drive1(fs, &window),
          dir1(fs, &window),
          file1(fs, &window),
          browser(fs, drive1, dir1, file1) {
        drive1.onChange = [this] { browser.Drive1_Change(); };
        dir1.onChange = [this] { browser.Dir1_Change(); };
        window.show();
    }
    ErrorRecorder<QWidget> window;
    DriveListBox drive1;
    DirListBox dir1;
    FileListBox file1;
    browser::Browser browser;
};

}  // namespace

class TstBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void reachableDriveMovesBothLists();
    void unreachableDriveHidesFolderList_data();
    void unreachableDriveHidesFolderList();
    void singleStepsFail_data();
    void singleStepsFail();
    void vanishedMountPoint();
    void openingAFolderMovesFileList();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString driveA_, driveB_, music_;
};

void TstBrowser::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    driveA_ = tmp_->filePath(QStringLiteral("driveA"));
    driveB_ = tmp_->filePath(QStringLiteral("driveB"));
    music_ = driveA_ + QStringLiteral("/music");
    QDir().mkpath(music_);
    QDir().mkpath(driveB_ + QStringLiteral("/sub"));
    touch(music_ + QStringLiteral("/a.mp3"));
    touch(driveB_ + QStringLiteral("/b.wav"));
    QDir::setCurrent(music_);
}

void TstBrowser::reachableDriveMovesBothLists() {
    StandInFs fs;
    fs.drives = {driveA_, driveB_};
    Rig rig(fs);
    QCOMPARE(rig.file1.path(), music_);  // start: the current folder
    fs.listed.clear();

    rig.drive1.pickDrive(driveB_);

    QCOMPARE(rig.drive1.drive(), driveB_);
    QCOMPARE(QDir::currentPath(), music_);  // browsing never moves the working folder
    QVERIFY(rig.dir1.isVisible());
    QCOMPARE(rig.dir1.path(), driveB_);
    QCOMPARE(rig.file1.path(), driveB_);
    QCOMPARE(listTexts(rig.file1, true), QStringList({"b.wav"}));  // two updates, one listing
    // The folder list's own change event and the direct call each list it once more.
    QCOMPARE(fs.listed, QStringList({driveB_, driveB_, driveB_}));
    QVERIFY(rig.window.reported.isEmpty());
}

void TstBrowser::unreachableDriveHidesFolderList_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("folderListShown");
    QTest::newRow("device unavailable hides") << int(err::kDeviceUnavailable) << false;
    QTest::newRow("other errors leave it shown") << int(err::kPermissionDenied) << true;
}

void TstBrowser::unreachableDriveHidesFolderList() {
    QFETCH(int, error);
    QFETCH(bool, folderListShown);
    const QString noMedium = tmp_->filePath(QStringLiteral("cdrom"));
    StandInFs fs;
    fs.drives = {driveA_, driveB_, noMedium};
    fs.unreachable = {noMedium};
    fs.failWith = error;
    Rig rig(fs);

    rig.drive1.pickDrive(noMedium);

    QCOMPARE(rig.drive1.drive(), noMedium);
    QCOMPARE(rig.dir1.isVisible(), folderListShown);
    QCOMPARE(rig.dir1.path(), music_);  // kept its previous folder
    QCOMPARE(rig.file1.path(), music_);
    QCOMPARE(listTexts(rig.file1, true), QStringList({"a.mp3"}));
    QCOMPARE(QDir::currentPath(), music_);
    QVERIFY(rig.window.reported.isEmpty());  // no message

    // A reachable drive makes the browser whole again.
    rig.drive1.pickDrive(driveB_);
    QVERIFY(rig.dir1.isVisible());
    QCOMPARE(rig.dir1.path(), driveB_);
    QCOMPARE(rig.file1.path(), driveB_);
    QVERIFY(rig.window.reported.isEmpty());
}

void TstBrowser::singleStepsFail_data() {
    // Steps: 1 change drive, 2 show the folder list, 3 move the folder list
    // (its listing, then the file list's listing from its change event),
    // 4 the file list's listing once more.
    QTest::addColumn<int>("changeError");
    QTest::addColumn<QList<int>>("listingErrors");
    QTest::addColumn<bool>("folderListShown");
    QTest::addColumn<bool>("onNewDrive");
    QTest::newRow("only step 1 fails with 68") << 68 << QList<int>{} << true << true;
    QTest::newRow("only step 4 fails with 68") << 0 << QList<int>{0, 0, 68} << false << true;
    QTest::newRow("only step 4 fails with 70") << 0 << QList<int>{0, 0, 70} << true << true;
    QTest::newRow("step 1 fails with 70, step 3 with 68") << 70 << QList<int>{68} << false << false;
}

void TstBrowser::singleStepsFail() {
    QFETCH(int, changeError);
    QFETCH(QList<int>, listingErrors);
    QFETCH(bool, folderListShown);
    QFETCH(bool, onNewDrive);
    StandInFs fs;
    fs.drives = {driveA_, driveB_};
    Rig rig(fs);
    fs.scripted = driveB_;
    fs.changeError = changeError;
    fs.listingErrors = listingErrors;

    rig.drive1.pickDrive(driveB_);

    QCOMPARE(rig.drive1.drive(), driveB_);
    QCOMPARE(rig.dir1.isVisible(), folderListShown);
    const QString folder = onNewDrive ? driveB_ : music_;
    QCOMPARE(rig.dir1.path(), folder);
    QCOMPARE(rig.file1.path(), folder);
    QCOMPARE(listTexts(rig.file1, true), QStringList{onNewDrive ? "b.wav" : "a.mp3"});
    QVERIFY(fs.listingErrors.isEmpty());     // every scripted listing happened
    QVERIFY(rig.window.reported.isEmpty());  // no message
}

void TstBrowser::vanishedMountPoint() {
    // A drive entry whose mount point has gone since the list was made.
    const QString gone = tmp_->filePath(QStringLiteral("usbstick"));
    QDir().mkpath(gone);
    Rig rig(FileSystem::real());
    rig.drive1.pickDrive(driveB_);
    QCOMPARE(rig.file1.path(), driveB_);
    QVERIFY(QDir(gone).removeRecursively());

    rig.drive1.pickDrive(gone);

    QVERIFY(!rig.dir1.isVisible());
    QCOMPARE(rig.dir1.path(), driveB_);
    QCOMPARE(rig.file1.path(), driveB_);
    QVERIFY(rig.window.reported.isEmpty());
}

void TstBrowser::openingAFolderMovesFileList() {
    Rig rig(FileSystem::real());
    rig.dir1.setPath(driveB_);
    const int row = int(listTexts(rig.dir1, true).indexOf(QStringLiteral("sub")));
    QVERIFY(row > 0);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.dir1));
    rig.dir1.scrollToItem(rig.dir1.item(row));
    touch(driveB_ + QStringLiteral("/sub/X.MP3"));
    const QRect r = rig.dir1.visualItemRect(rig.dir1.item(row));
    QTest::mouseClick(rig.dir1.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(rig.dir1.viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(rig.dir1.path(), driveB_ + QStringLiteral("/sub"));
    QCOMPARE(rig.file1.path(), driveB_ + QStringLiteral("/sub"));
    QCOMPARE(listTexts(rig.file1, true), QStringList({"X.MP3"}));
}

QTEST_MAIN(TstBrowser)
#include "tst_browser.moc"

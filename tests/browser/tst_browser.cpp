// The drive and folder change handlers, with a stand-in for drives that
// cannot be reached and one real vanished mount point; and the same handlers
// while a listing has not answered yet, with reads the test answers.
#include "browser/browser.h"
#include "playlist/playlist.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "error_recorder.h"
#include "held_reads.h"
#include "list_texts.h"
#include "stand_in_controls.h"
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

// Each folder lies on the listed drive it starts with.
class DrivesByPrefix : public StandInFs {
public:
    QString driveOf(const QString& folder) const override {
        QString best;
        for (const QString& d : drives)
            if ((folder == d || folder.startsWith(d + QLatin1Char('/'))) && d.size() > best.size())
                best = d;
        return best;
    }
};

constexpr int kLimitMs = 100;

// The same controls and the playlist's add, reading through a reader whose
// reads the test answers; a read unanswered for kLimitMs fails.
struct HeldRig {
    explicit HeldRig(const FileSystem& fs)
        : reader(fs, kLimitMs, held.launch()),
          drive1(reader, &window),
          dir1(reader, &window),
          file1(reader, &window),
          browser(reader, drive1, dir1, file1),
          playlist(file1, dir1, list1, list2) {
        drive1.onChange = [this] { browser.Drive1_Change(); };
        dir1.onChange = [this] { browser.Dir1_Change(); };
        file1.onClick = [this] { playlist.File1_Click(); };
        window.show();
    }
    HeldReads held;
    StorageReader reader;
    ErrorRecorder<QWidget> window;
    DriveListBox drive1;
    DirListBox dir1;
    FileListBox file1;
    browser::Browser browser;
    stand_in::List list1, list2;
    playlist::Playlist playlist;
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
    void listingPending_data();
    void listingPending();

private:
    QString named(const QString& name) const;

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

QString TstBrowser::named(const QString& name) const {
    if (name == QLatin1String("A")) return driveA_;
    if (name == QLatin1String("B")) return driveB_;
    if (name == QLatin1String("music")) return music_;
    if (name == QLatin1String("sub")) return driveB_ + QStringLiteral("/sub");
    return name;
}

void TstBrowser::listingPending_data() {
    // Folders: "music" on drive "A", where both lists start; drive "B" with
    // "b.wav" and its folder "sub" with "s.mp3". Steps: "open F" (the folder
    // list opens F, as a double click does), "pick D" (the drive list),
    // "click N" (a click on file N adds it), "answer R" (the read R answers),
    // "past the limit" (a read waits until it fails).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("folder");  // where the folder list and the file list end
    QTest::addColumn<bool>("folderListShown");
    QTest::addColumn<QStringList>("added");  // the playlist's paths
    QTest::addColumn<QList<int>>("reported");
    QTest::newRow("a click on a file while a folder opens")
        << QStringList{"open sub", "click a.mp3", "answer list sub"} << "sub" << true
        << QStringList{"music/a.mp3"} << QList<int>{};
    QTest::newRow("a click on a file once it has opened")
        << QStringList{"open sub", "answer list sub", "click s.mp3"} << "sub" << true
        << QStringList{"sub/s.mp3"} << QList<int>{};
    QTest::newRow("another folder opened meanwhile; the first answers first")
        << QStringList{"open B", "open sub", "answer list B", "answer list sub"} << "sub" << true
        << QStringList{} << QList<int>{};
    QTest::newRow("another folder opened meanwhile; the first answers last")
        << QStringList{"open B", "open sub", "answer list sub", "answer list B"} << "sub" << true
        << QStringList{} << QList<int>{};
    QTest::newRow("a drive change while a folder opens")
        << QStringList{"open sub", "pick B", "answer list sub", "answer enter B", "answer list B"}
        << "B" << true << QStringList{} << QList<int>{};
    QTest::newRow("a folder opened while a drive change waits")
        << QStringList{"pick B", "open A", "answer enter B", "answer list A"} << "A" << true
        << QStringList{} << QList<int>{};
    QTest::newRow("a folder that does not answer")
        << QStringList{"open B", "past the limit"} << "music" << true << QStringList{}
        << QList<int>{68};
    QTest::newRow("a drive that does not answer")
        << QStringList{"pick B", "past the limit", "answer list music"} << "music" << false
        << QStringList{} << QList<int>{};
}

void TstBrowser::listingPending() {
    QFETCH(QStringList, steps);
    QFETCH(QString, folder);
    QFETCH(bool, folderListShown);
    QFETCH(QStringList, added);
    QFETCH(QList<int>, reported);
    touch(driveB_ + QStringLiteral("/sub/s.mp3"));
    DrivesByPrefix fs;
    fs.drives = {driveA_, driveB_};
    HeldRig rig(fs);
    // At start both lists show the current folder, read once.
    QVERIFY(rig.held.answerNow(QStringLiteral("drives")));
    QVERIFY(rig.held.answerNow(QStringLiteral("list ") + music_));
    QCOMPARE(rig.file1.path(), music_);
    QCOMPARE(rig.dir1.path(), music_);

    for (const QString& step : steps) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString what = named(step.section(QLatin1Char(' '), -1));
        if (verb == QLatin1String("open")) {
            inErrorFrame(&rig.dir1, [&rig, what] { rig.dir1.setPath(what); });
            // The folder list shows what it opens, and still lists where it is.
            QCOMPARE(rig.dir1.opening(), what);
            QVERIFY(listTexts(rig.dir1, true).contains(QStringLiteral("music")));
        } else if (verb == QLatin1String("pick")) {
            rig.drive1.pickDrive(what);
        } else if (verb == QLatin1String("click")) {
            rig.file1.setListIndex(int(listTexts(rig.file1).indexOf(what)));
            inErrorFrame(&rig.file1, rig.file1.onClick);
        } else if (verb == QLatin1String("answer")) {
            const QString read = step.section(QLatin1Char(' '), 1, 1) + QLatin1Char(' ') + what;
            QVERIFY2(rig.held.answerNow(read), qPrintable(rig.held.waiting().join(", ")));
        } else if (verb == QLatin1String("past")) {
            QTRY_VERIFY(rig.reader.abandoned() > 0);
        }
        // While anything waits, both lists show one and the same folder.
        QCOMPARE(rig.file1.path(), rig.dir1.path());
    }

    QVERIFY(rig.reader.waitingFor().isEmpty());
    QVERIFY(rig.dir1.opening().isEmpty());
    QCOMPARE(rig.dir1.path(), named(folder));
    QCOMPARE(rig.file1.path(), named(folder));
    QCOMPARE(rig.dir1.isVisible(), folderListShown);
    QStringList paths;
    for (const QString& entry : added)
        paths << named(entry.section(QLatin1Char('/'), 0, 0)) + QLatin1Char('/') +
                     entry.section(QLatin1Char('/'), 1);
    QCOMPARE(rig.list2.entries, paths);
    QCOMPARE(rig.window.reported, reported);
}

QTEST_MAIN(TstBrowser)
#include "tst_browser.moc"

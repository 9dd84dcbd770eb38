// The folder and file lists on a temporary tree.
#include "controls/browserlists.h"
#include "platform/drives.h"
#include "platform/filename.h"
#include "platform/volume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "error_of.h"
#include "list_texts.h"
#include "platform/bind_mount.h"
#include "tooltip_text.h"
#include "touch.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

using namespace dorvella;

namespace {

// Real folders; the drives and the watch on them are the test's.
class StandInDrives : public FileSystem {
public:
    // The drives the test claims are mounted; a test rewrites this list and then calls
    // drivesChanged or opens the drop-down so that the drive list reads it again.
    QStringList drives;
    // Mutable because watchDrives is const; it keeps the callback the drive list hands over, so
    // calling it stands in for a change of the mount table. It stays empty until a list starts
    // watching, which the check after show() relies on.
    mutable std::function<void()> drivesChanged;

    std::vector<QString> listDrives() const override { return {drives.begin(), drives.end()}; }
    QString driveOf(const QString&) const override { return drives.value(0); }
    // The returned object is only a handle for the list to hold; the stored callback is all there
    // is to this watch.
    std::unique_ptr<QObject> watchDrives(std::function<void()> changed) const override {
        drivesChanged = std::move(changed);
        return std::make_unique<QObject>();
    }
};

// Every entry of the combo box in order, including an entry the file system no longer lists but
// the box still keeps.
QStringList items(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

}  // namespace

class TstBrowserLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fileFilter_data();
    void fileFilter();
    void fileListOrderAndEmptyFolder();
    void nonUtf8NameIsListedVisibly();
    void folderHierarchy();
    void folderChangeEventOnlyOnChange();
    void failedPathKeepsLists_data();
    void failedPathKeepsLists();
    void openingAFolderWithEnter();
    void folderToolTipShowsPathAsItIs();
    void folderListKeepsItsSelection();
    void driveListFollowsTheDrives_data();
    void driveListFollowsTheDrives();
    void driveListFollowsARealMount_data();
    void driveListFollowsARealMount();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Each test gets a fresh temporary folder as the working folder, so no file from an earlier test
// is listed.
void TstBrowserLists::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    QDir::setCurrent(tmp_->path());
}

// The rows show that the extension test ignores case, looks only at the last extension, and
// excludes names that start with a dot.
void TstBrowserLists::fileFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    for (const char* ext : {"mp3", "mp4", "wav", "m4a", "avi", "mid", "au", "snd"})
        QTest::newRow(ext) << QStringLiteral("song.%1").arg(QLatin1String(ext)) << true;
    QTest::newRow("capital MP3") << "X.MP3" << true;
    QTest::newRow("mixed case Mid") << "tune.Mid" << true;
    QTest::newRow("two dots") << "a.b.wav" << true;
    QTest::newRow("spaces and #") << "my song #1.mp3" << true;
    QTest::newRow("text") << "notes.txt" << false;
    QTest::newRow("mp3 in the middle") << "song.mp3.txt" << false;
    QTest::newRow("no dot") << "mp3" << false;
    QTest::newRow("mpeg") << "clip.mpeg" << false;
    QTest::newRow("hidden") << ".hidden.mp3" << false;
}

void TstBrowserLists::fileFilter() {
    QFETCH(QString, name);
    QFETCH(bool, listed);
    touch(tmp_->filePath(name));
    // A folder whose name looks like a music file shows that the list holds files alone, not just
    // names that match.
    QDir().mkdir(tmp_->filePath(QStringLiteral("folder.mp3")));  // folders never listed
    FileListBox files(FileSystem::real());
    files.setPath(tmp_->path());
    QCOMPARE(listTexts(files, true).contains(name), listed);
    QVERIFY(!listTexts(files, true).contains(QStringLiteral("folder.mp3")));
}

void TstBrowserLists::fileListOrderAndEmptyFolder() {
    for (const char* n : {"b.mp3", "A.wav", "c10.mid", "c9.mid"})
        touch(tmp_->filePath(QLatin1String(n)));
    QDir().mkdir(tmp_->filePath(QStringLiteral("empty")));
    FileListBox files(FileSystem::real());
    files.setPath(tmp_->path());
    // "A.wav" before "b.mp3" shows that case is ignored; "c10.mid" before "c9.mid" shows that
    // digits compare one by one, not as numbers.
    QCOMPARE(listTexts(files, true), QStringList({"A.wav", "b.mp3", "c10.mid", "c9.mid"}));
    QCOMPARE(files.path(), tmp_->path());
    files.setPath(tmp_->filePath(QStringLiteral("empty")));
    QCOMPARE(int(files.listCount()), 0);
    // With no entries, reading the current index still answers instead of raising an error.
    QCOMPARE(files.list(files.listIndex()), QString());
}

void TstBrowserLists::nonUtf8NameIsListedVisibly() {
    // Shown with its odd bytes as "\xFF", and carried so that it opens again.
    const QByteArray raw = platform::nameOnDisk(tmp_->path()) + "/bad\xff\xfe.mp3";
    FILE* c = std::fopen(raw.constData(), "w");
    QVERIFY(c);
    std::fclose(c);
    touch(tmp_->filePath(QStringLiteral("good.mp3")));
    FileListBox files(FileSystem::real());
    files.setPath(tmp_->path());
    QCOMPARE(listTexts(files, true), QStringList({"bad\\xFF\\xFE.mp3", "good.mp3"}));
    QCOMPARE(platform::nameOnDisk(files.path() + QLatin1Char('/') + files.list(0)), raw);
    QCOMPARE(files.list(1), QStringLiteral("good.mp3"));
}

void TstBrowserLists::folderHierarchy() {
    QDir(tmp_->path()).mkpath(QStringLiteral("music/jazz"));
    QDir(tmp_->path()).mkpath(QStringLiteral("music/Blues"));
    QDir(tmp_->path()).mkpath(QStringLiteral("music/.cache"));
    touch(tmp_->filePath(QStringLiteral("music/file.mp3")));
    DirListBox dirs(FileSystem::real());
    // The trailing separator is given on purpose; path() must come back without it.
    dirs.setPath(tmp_->filePath(QStringLiteral("music/")));  // trailing separator dropped
    QCOMPARE(dirs.path(), tmp_->filePath(QStringLiteral("music")));
    const QStringList shown = listTexts(dirs, true);
    // Entries above the current folder are its ancestors, starting at "/"; entries below it are
    // its subfolders, sorted without regard to case.
    const int here = int(shown.indexOf(QStringLiteral("music")));
    QVERIFY(here > 0);
    QCOMPARE(shown.first(), QStringLiteral("/"));
    QCOMPARE(shown.mid(here + 1), QStringList({"Blues", "jazz"}));  // no hidden, no files
    // here + 2 is the second subfolder, "jazz", since "Blues" sorts first.
    QCOMPARE(dirs.folderAt(here + 2), tmp_->filePath(QStringLiteral("music/jazz")));
    QCOMPARE(dirs.folderAt(0), QStringLiteral("/"));
    // Deeper entries are indented further.
    QCOMPARE(dirs.item(here + 1)->data(Qt::UserRole).toInt(),
             dirs.item(here)->data(Qt::UserRole).toInt() + 1);
    // The indent level is kept in Qt::UserRole: 0 for the root, one more for each step down.
    QCOMPARE(dirs.item(0)->data(Qt::UserRole).toInt(), 0);

    dirs.setPath(QStringLiteral("/"));
    QCOMPARE(dirs.path(), QStringLiteral("/"));  // a root keeps its separator
}

void TstBrowserLists::folderChangeEventOnlyOnChange() {
    QDir(tmp_->path()).mkpath(QStringLiteral("a"));
    DirListBox dirs(FileSystem::real());
    int changes = 0;
    dirs.onChange = [&] { ++changes; };
    dirs.setPath(tmp_->path());
    // Counting starts here because the first setPath moves the list from wherever it started and
    // may raise a change of its own.
    const int before = changes;
    dirs.setPath(tmp_->path());
    QCOMPARE(changes, before);
    dirs.setPath(tmp_->filePath(QStringLiteral("a")));
    QCOMPARE(changes, before + 1);
}

void TstBrowserLists::failedPathKeepsLists_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("error");
    QTest::newRow("missing folder") << "missing" << 76;
    QTest::newRow("a file, not a folder") << "file.mp3" << 76;
    // Skipped as root, because root reads a folder whatever its permissions say.
    if (::geteuid() != 0) QTest::newRow("unreadable folder") << "locked" << 70;
}

void TstBrowserLists::failedPathKeepsLists() {
    QFETCH(QString, target);
    QFETCH(int, error);
    touch(tmp_->filePath(QStringLiteral("file.mp3")));
    QDir().mkdir(tmp_->filePath(QStringLiteral("locked")));
    // Write permission alone, with no read or search, makes listing the folder fail; the
    // permissions are given back at the end so the temporary folder can be removed.
    QFile::setPermissions(tmp_->filePath(QStringLiteral("locked")), QFileDevice::WriteOwner);
    DirListBox dirs(FileSystem::real());
    FileListBox files(FileSystem::real());
    dirs.setPath(tmp_->path());
    files.setPath(tmp_->path());
    const QStringList shownDirs = listTexts(dirs, true);
    // Both lists must raise the same error and keep their earlier folder and entries, as the
    // checks after this show.
    QCOMPARE(errorOf([&] { dirs.setPath(tmp_->filePath(target)); }), error);
    QCOMPARE(errorOf([&] { files.setPath(tmp_->filePath(target)); }), error);
    QCOMPARE(dirs.path(), tmp_->path());
    QCOMPARE(listTexts(dirs, true), shownDirs);
    QCOMPARE(files.path(), tmp_->path());
    QCOMPARE(listTexts(files, true), QStringList({"file.mp3"}));
    QFile::setPermissions(tmp_->filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TstBrowserLists::openingAFolderWithEnter() {
    QDir(tmp_->path()).mkpath(QStringLiteral("inner"));
    DirListBox dirs(FileSystem::real());
    dirs.setPath(tmp_->path());
    int changes = 0;
    dirs.onChange = [&] { ++changes; };
    dirs.setCurrentRow(int(listTexts(dirs, true).indexOf(QStringLiteral("inner"))));
    // Return opens the selected folder just as a double click does, and raises exactly one change
    // event.
    QTest::keyClick(&dirs, Qt::Key_Return);
    QCOMPARE(dirs.path(), tmp_->filePath(QStringLiteral("inner")));
    QCOMPARE(changes, 1);
}

void TstBrowserLists::folderToolTipShowsPathAsItIs() {
    // Folder names that look like markup; each tooltip must show the full path as plain text, and
    // both of them must be checked.
    for (const char* name : {"<b>x", "<img src=x>"})  // a name holds no "/"
        QVERIFY(QDir(tmp_->path()).mkdir(QString::fromUtf8(name)));
    DirListBox dirs(FileSystem::real());
    dirs.setPath(tmp_->path());
    int checked = 0;
    for (int i = 0; i < dirs.count(); ++i) {
        if (!dirs.item(i)->text().contains(QLatin1Char('<'))) continue;
        QCOMPARE(shownToolTip(dirs.item(i)->toolTip()), dirs.folderAt(i));
        ++checked;
    }
    QCOMPARE(checked, 2);
}

void TstBrowserLists::folderListKeepsItsSelection() {
    DirListBox dirs(FileSystem::real());
    dirs.resize(200, 400);
    dirs.setPath(tmp_->path());
    dirs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dirs));
    const int here = dirs.currentRow();
    // A point below the last entry; the QVERIFY that follows makes sure it falls on empty space
    // and not on an entry.
    const QPoint below(10, dirs.viewport()->height() - 5);
    QVERIFY(!dirs.itemAt(below));
    QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(dirs.selectedItems().size(), 1);
    // A click on empty space keeps the one selected entry and leaves the current row unchanged.
    QCOMPARE(dirs.currentRow(), here);
}

void TstBrowserLists::driveListFollowsTheDrives_data() {
    QTest::addColumn<bool>("dropDown");
    QTest::newRow("re-read when the drop-down opens") << true;
    QTest::newRow("re-read when the drives change") << false;
}

void TstBrowserLists::driveListFollowsTheDrives() {
    QFETCH(bool, dropDown);
    StandInDrives fs;
    fs.drives = {"/a", "/b"};
    DriveListBox drives(fs);
    drives.show();
    QVERIFY(fs.drivesChanged);
    // Both ways of reading the drives again must end the same way; the data row chooses which one
    // runs.
    const auto reread = [&] {
        if (dropDown) {
            drives.showPopup();
            drives.hidePopup();
        } else {
            fs.drivesChanged();
        }
    };
    int changes = 0;
    drives.onChange = [&] { ++changes; };
    // A pick by the user raises one change event.
    drives.pickDrive(QStringLiteral("/b"));
    QCOMPARE(changes, 1);

    // /c is mounted and /b, the selected drive, goes: it stays until another is picked.
    fs.drives = {"/a", "/c"};
    reread();
    QCOMPARE(items(drives), QStringList({"/a", "/b", "/c"}));
    QCOMPARE(drives.currentText(), QStringLiteral("/b"));
    QCOMPARE(drives.drive(), QStringLiteral("/b"));
    drives.pickDrive(QStringLiteral("/c"));
    reread();
    // Once another drive is picked, re-reading drops /b, which is no longer mounted.
    QCOMPARE(items(drives), QStringList({"/a", "/c"}));
    QCOMPARE(drives.currentText(), QStringLiteral("/c"));
    QCOMPARE(changes, 2);  // re-reading raises no change event
}

void TstBrowserLists::driveListFollowsARealMount_data() {
    QTest::addColumn<QByteArray>("name");  // the mount point's name on the disk
    QTest::newRow("plain") << QByteArray("stick");
    QTest::newRow("not UTF-8, with a blank the table escapes") << QByteArray("Caf\xe9 b");
}

void TstBrowserLists::driveListFollowsARealMount() {
    QFETCH(QByteArray, name);
    // Skipped without root, since a bind mount needs it.
    if (::geteuid() != 0) QSKIP("mounting needs root");
    // On the build tree's disk: a folder on a pseudo file system is no drive.
    QTemporaryDir base(QCoreApplication::applicationDirPath() + QStringLiteral("/mount-XXXXXX"));
    QVERIFY(base.isValid());
    const QString source = base.filePath(QStringLiteral("source"));
    // The mount point's path is built from its bytes on disk, so a name that is not UTF-8 is
    // created and looked up exactly as it appears there.
    const QString stick = base.path() + u'/' + platform::nameFromDisk(name);
    // mkdir gets the raw bytes, because QDir would store the name as UTF-8.
    QVERIFY(QDir().mkpath(source) && ::mkdir(platform::nameOnDisk(stick).constData(), 0700) == 0);
    touch(source + QStringLiteral("/song.mp3"));
    DriveListBox drives(FileSystem::real());
    // Before the mount, the folder is not a drive.
    QVERIFY(drives.findText(stick) < 0);

    BindMount mount(source, stick);
    // Skipped when the machine refuses the mount.
    if (!mount.mounted()) QSKIP("this machine allows no bind mount");
    const auto listed = platform::listDrives();
    if (std::none_of(listed.begin(), listed.end(),
                     [&base](const QString& d) { return d.startsWith(base.path()); }))
        QSKIP("the build tree lies on a file system that is not listed as a drive");
    // Nothing asks: the change of the mount table wakes the list.
    QTRY_VERIFY(drives.findText(stick) >= 0);
    // The drive listed is the one entered, and the one its files lie on.
    QCOMPARE(platform::changeDrive(stick), std::error_code());
    // volumeOf must find the mount point, and not the disk under the build tree, for a file inside
    // it.
    QCOMPARE(platform::volumeOf(stick + QStringLiteral("/song.mp3")), stick);
    // unmount returns 0 when it works; after that the watch must drop the entry without being
    // asked.
    QCOMPARE(mount.unmount(), 0);
    QTRY_VERIFY(drives.findText(stick) < 0);
    QCOMPARE(::rmdir(platform::nameOnDisk(stick).constData()), 0);  // QTemporaryDir cannot name it
}

QTEST_MAIN(TstBrowserLists)
#include "tst_browserlists.moc"

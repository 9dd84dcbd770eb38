// A stick (a bind mount) browsed and played from in the real window: it
// appears in the drive list once mounted, and can be unmounted once nothing
// plays from it; the next reading of it then fails as for a vanished drive.
#include "app/mainwindow.h"
#include "browsing.h"
#include "platform/bind_mount.h"
#include "player/media.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <algorithm>
#include <cerrno>

using namespace dorvella;
using dorvella::app::MainWindow;

class TstMounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup() { QDir::setCurrent(start_); }
    void stickLetGoOnceNothingPlaysFromIt_data();
    void stickLetGoOnceNothingPlaysFromIt();

private:
    QString start_;
};

void TstMounts::initTestCase() {
    start_ = QDir::currentPath();
    media::warmUp();
}

void TstMounts::stickLetGoOnceNothingPlaysFromIt_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("plays");
    QTest::newRow("item played to its end") << "short.wav" << true;
    QTest::newRow("item that failed") << "broken.mp3" << false;
}

void TstMounts::stickLetGoOnceNothingPlaysFromIt() {
    QFETCH(QString, file);
    QFETCH(bool, plays);
    if (::geteuid() != 0) QSKIP("mounting needs root");
    // On the build tree's disk: a folder on a pseudo file system is no drive.
    QTemporaryDir base(QCoreApplication::applicationDirPath() + QStringLiteral("/mount-XXXXXX"));
    QVERIFY(base.isValid());
    const QString source = base.filePath(QStringLiteral("source"));
    const QString stick = base.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/music")) && QDir().mkpath(stick));
    QVERIFY(QFile::copy(media::path(file), source + QStringLiteral("/") + file));
    QDir::setCurrent(base.path());  // the program starts beside the stick, not on it

    MainWindow w(FileSystem::real(), media::clocked());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.timer1().setInterval(0);  // only the click below opens the item
    auto* drive1 = w.control<DriveListBox>(QStringLiteral("Drive1"));
    auto* dir1 = w.control<DirListBox>(QStringLiteral("Dir1"));
    auto* file1 = w.control<FileListBox>(QStringLiteral("File1"));
    auto* list1 = w.control<ListBox>(QStringLiteral("List1"));

    BindMount mount(source, stick);
    if (!mount.mounted()) QSKIP("this machine allows no bind mount");
    const auto listed = platform::listDrives();
    if (std::find(listed.begin(), listed.end(), stick) == listed.end())
        QSKIP("the build tree lies on a file system that is not listed as a drive");
    QTRY_VERIFY(drive1->findText(stick) >= 0);

    // Browse the stick, open a folder on it, add its file and play it.
    QVERIFY(browsing::handled(w.reader(), drive1, [drive1, stick] { drive1->pickDrive(stick); }));
    QVERIFY(dir1->isVisible());
    QCOMPARE(file1->path(), stick);
    const QString inner = stick + QStringLiteral("/music");
    QVERIFY(browsing::handled(w.reader(), dir1, [dir1, inner] { dir1->setPath(inner); }));
    QVERIFY(browsing::handled(w.reader(), dir1, [dir1, stick] { dir1->setPath(stick); }));
    file1->setListIndex(0);
    inErrorFrame(&w, [&] { w.playlist().File1_Click(); });
    QCOMPARE(list1->listCount(), 1);
    list1->setListIndex(0);
    const media::Finishes finished(&w.player());
    inErrorFrame(&w, [&] { w.monitor().List1_Click(); });
    if (plays)
        QTRY_COMPARE_WITH_TIMEOUT(finished.endings(), std::uint64_t{1}, 30000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(finished.failures(), std::uint64_t{1}, 30000);

    // Nothing plays from it and the lists show it: it can be unmounted. The
    // item's pipeline lets go of the file on its own thread just after the
    // end is told, so the first try may still find it busy: tried again, and
    // never after it succeeds.
    QVERIFY(QTest::qWaitFor([&mount] { return mount.unmount() == 0; }, 10000));
    QVERIFY(QDir().rmdir(stick));  // as the desktop's mounter does with its mount point
    // The selected drive stays listed until another is picked; reading it fails with 68.
    QCoreApplication::processEvents();  // the mount table's change is read
    QVERIFY(drive1->findText(stick) >= 0);
    QVERIFY(browsing::handled(w.reader(), &w, [&w] { w.browser().Drive1_Change(); }));
    QVERIFY(!dir1->isVisible());
}

QTEST_MAIN(TstMounts)
#include "tst_mounts.moc"

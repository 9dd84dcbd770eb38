// Browsing a network drive whose server stops answering, through the real
// window: a FUSE drive (stopping_fs.py) mounted on a folder of the current
// folder, which waits while a flag file exists. The window answers while a
// listing hangs, another folder opens meanwhile, the hung listing fails with
// 68 after the open limit, and the drive lists its files once it answers.
#include "box_catcher.h"
#include "list_texts.h"
#include "platform/hung_drive.h"
#include "test_clock.h"
#include "window_run.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace dorvella;
using dorvella::app::MainWindow;
using window_run::clocked;

namespace {

// Opens a folder of the folder list as a person does: a click, then a double click.
bool openEntry(DirListBox* dir, const QString& name) {
    for (int i = 0; i < dir->count(); ++i) {
        QListWidgetItem* item = dir->item(i);
        if (item->text().trimmed() != name || !(item->flags() & Qt::ItemIsEnabled)) continue;
        dir->scrollToItem(item);
        const QPoint at = dir->visualItemRect(item).center();
        QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    return false;
}

}  // namespace

class TstHungDrive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowAnswersWhileAFolderHangs();
    void hungFolderFailsWith68AfterTheLimit();
    void driveThatAnswersAgainListsItsFiles();

private:
    // The window on the current folder, its limits on the test's clock; the
    // server stops answering.
    void start();
    // Opens "net", whose listing hangs, and waits until the reader waits for it.
    void openHungFolder();
    DirListBox* dir1() const { return window_->control<DirListBox>(QStringLiteral("Dir1")); }
    FileListBox* file1() const { return window_->control<FileListBox>(QStringLiteral("File1")); }

    std::shared_ptr<TestClock> clock_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QString local_, net_, flag_;
    QProcess server_;
    std::unique_ptr<MainWindow> window_;
};

void TstHungDrive::initTestCase() {
    if (const QString why = fuseUnavailable(); !why.isEmpty()) QSKIP(qPrintable(why));
}

void TstHungDrive::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    local_ = tmp_->filePath(QStringLiteral("local"));
    net_ = local_ + QStringLiteral("/net");
    flag_ = tmp_->filePath(QStringLiteral("stopped"));
    QVERIFY(QDir().mkpath(net_));
    QVERIFY(QDir().mkpath(local_ + QStringLiteral("/other")));
    QVERIFY(QFile::copy(window_run::fixture(QStringLiteral("short.wav")),
                        local_ + QStringLiteral("/other/other.wav")));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(STOPPING_FS), net_, flag_});
    QVERIFY(server_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(net_ + QStringLiteral("/music")), 10000);
    QDir::setCurrent(local_);  // the lists start here, beside the drive
}

void TstHungDrive::cleanup() {
    window_.reset();
    QFile::remove(flag_);  // reads still waiting on the drive return
    server_.kill();
    server_.waitForFinished();
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), net_});
    QDir::setCurrent(QDir::tempPath());
    tmp_.reset();
}

void TstHungDrive::start() {
    clock_ = std::make_shared<TestClock>();
    player::EngineOptions engine = clocked();
    engine.timers = clock_;
    window_ = std::make_unique<MainWindow>(FileSystem::real(), engine);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(browsing::waitForListings(window_->reader()));
    QCOMPARE(dir1()->path(), local_);
    QFile flag(flag_);
    QVERIFY(flag.open(QIODevice::WriteOnly));  // the server stops answering
}

void TstHungDrive::openHungFolder() {
    QVERIFY(openEntry(dir1(), QStringLiteral("net")));
    // The double click has returned although the drive does not answer: the
    // folder list shows the folder as opening, and still lists where it is.
    QCOMPARE(window_->reader().waitingFor(), net_);
    QCOMPARE(dir1()->opening(), net_);
    QVERIFY(window_run::entryNamed(dir1(), QStringLiteral("Opening net\u2026")));
    QCOMPARE(dir1()->path(), local_);
}

void TstHungDrive::windowAnswersWhileAFolderHangs() {
    start();
    openHungFolder();

    // A click as the window system delivers it, through the event loop.
    auto* option2 = window_->control<OptionButton>(QStringLiteral("Option2"));
    QTimer::singleShot(0, option2, [option2] { QTest::mouseClick(option2, Qt::LeftButton); });
    QTRY_VERIFY(option2->value());
    QCOMPARE(window_->reader().waitingFor(), net_);  // still waiting on the drive

    // Another folder opens meanwhile, in place of the one that hangs.
    QVERIFY(openEntry(dir1(), QStringLiteral("other")));
    QTRY_COMPARE(file1()->path(), local_ + QStringLiteral("/other"));
    QCOMPARE(dir1()->path(), local_ + QStringLiteral("/other"));
    QCOMPARE(listTexts(*file1()), QStringList{"other.wav"});
    QVERIFY(dir1()->opening().isEmpty());
    // The drive's listing is still on its way; when it comes, it is dropped.
    QCOMPARE(window_->reader().inFlight() + window_->reader().abandoned(), 1);
    QFile::remove(flag_);
    QTRY_COMPARE(window_->reader().inFlight() + window_->reader().abandoned(), 0);
    QCOMPARE(dir1()->path(), local_ + QStringLiteral("/other"));
    QCOMPARE(file1()->path(), local_ + QStringLiteral("/other"));
}

void TstHungDrive::hungFolderFailsWith68AfterTheLimit() {
    start();
    BoxCatcher catcher;
    catcher.arm();
    openHungFolder();
    clock_->advance(player::kOpenLimitMs - 1);
    QCOMPARE(window_->reader().waitingFor(), net_);
    clock_->advance(1);
    // As a drive that cannot be reached: the folder list's own error, untrapped.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen, 1, 20000);
    QVERIFY2(catcher.text.contains(QLatin1String("'68'")), qPrintable(catcher.text));
    QVERIFY2(catcher.text.contains(QLatin1String("Device unavailable")), qPrintable(catcher.text));
    QCOMPARE(window_->reader().abandoned(), 1);  // its read let go of, still stuck
    QCOMPARE(dir1()->path(), local_);
    QCOMPARE(file1()->path(), local_);
    QVERIFY(dir1()->opening().isEmpty());
    QVERIFY(window_->isVisible());
}

void TstHungDrive::driveThatAnswersAgainListsItsFiles() {
    start();
    BoxCatcher catcher;
    catcher.arm();
    openHungFolder();
    clock_->advance(player::kOpenLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen, 1, 20000);

    // While its read stays stuck, the drive fails at once.
    catcher.arm();
    QVERIFY(openEntry(dir1(), QStringLiteral("net")));
    QTRY_COMPARE(catcher.seen, 2);
    QVERIFY(catcher.text.contains(QLatin1String("'68'")));

    // The server answers again: the stuck read returns, and the drive is read.
    QFile::remove(flag_);
    QTRY_COMPARE(window_->reader().abandoned(), 0);
    QVERIFY(openEntry(dir1(), QStringLiteral("net")));
    QTRY_COMPARE(dir1()->path(), net_);
    QVERIFY(openEntry(dir1(), QStringLiteral("music")));
    QTRY_COMPARE(file1()->path(), net_ + QStringLiteral("/music"));
    QCOMPARE(listTexts(*file1()), QStringList({"clip.wav", "song.mp3"}));
    QCOMPARE(catcher.seen, 2);
}

QTEST_MAIN(TstHungDrive)
#include "tst_hung_drive.moc"

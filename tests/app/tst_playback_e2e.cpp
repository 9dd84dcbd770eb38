// The playlist played to its end through the real window and the real engine:
// files added with clicks on the file list, the monitor's advance, the broken
// and ended-unseen mends, and the end action against a stub `systemctl`
// first on PATH (never the real one).
#include "app/mainwindow.h"
#include "app/window_run.h"
#include "browsing.h"
#include "platform/stub_programs.h"
#include "player/hung_file.h"
#include "player/media.h"
#include "player/wav.h"
#include "test_clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorvella;
using dorvella::app::MainWindow;

namespace {

using window_run::clocked;
using window_run::fixture;

// The warning boxes about an end command that failed, shown now.
QList<QMessageBox*> endFailureBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->objectName() == QLatin1String("endFailure"))
            boxes << box;
    return boxes;
}

// Fails when the user-interface thread froze for more than five times the
// longest pause of an idle loop watched at the same time (and at least 250 ms,
// for the work it does meanwhile). A loop held for `heldMs`, the whole limit,
// must stand out from that; on a machine that pauses even an idle loop too
// long to tell, the check is skipped rather than passed.
void checkFreeze(qint64 longestMs, qint64 idleMs, qint64 heldMs) {
    const qint64 bound = freezeBound(idleMs, 250);
    qInfo("longest freeze %lld ms; idle loop's longest pause %lld ms",
          static_cast<long long>(longestMs), static_cast<long long>(idleMs));
    if (bound >= heldMs)
        QSKIP(qPrintable(QStringLiteral("an idle loop pauses %1 ms here: a loop held for %2 ms "
                                        "cannot be told from that")
                             .arg(idleMs)
                             .arg(heldMs)));
    QVERIFY2(
        longestMs < bound,
        qPrintable(
            QStringLiteral("froze %1 ms; an idle loop paused %2 ms").arg(longestMs).arg(idleMs)));
}

}  // namespace

class TstPlaybackE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playsInOrderThenStops();
    void brokenEntryInTheMiddleIsSkipped();
    void endCommand_data();
    void endCommand();
    void optionIsReadWhenTheActionRuns();
    void missingCommandIsTriedAgain();
    void emptiedPlaylistRunsActionAtItemsLastSecond();
    void lastEntryThatEndedUnseenRunsAction();
    void hungEntryIsGivenUpAndThePlaylistEnds();
    void entryWhoseDriveStopsMidItemIsGivenUp();
    void refusedCommandIsToldOnce();
    void closingWhileAnOpenIsStuckEndsTheProcess();

private:
    // The window again, with the engine's limits short enough for a test.
    void reopenWindow(const player::EngineOptions& engine);
    // Copies fixtures into the music folder under the given names, and opens it.
    void addFiles(const QList<QPair<QString, QString>>& files);
    QStringList recorded() const { return power_->recorded(); }
    void select(const char* option) {
        window_->control<OptionButton>(QLatin1String(option))->setChecked(true);
    }
    player::PlayerWidget* wmp() const {
        return window_->control<player::PlayerWidget>(QStringLiteral("wmp"));
    }
    player::PlayerModel& model() const { return window_->player(); }

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<media::Puts> starts_;
    // The items the player told finished, by outcome.
    std::unique_ptr<media::Finishes> finished_;
    std::unique_ptr<window_run::PowerStub> power_;
};

void TstPlaybackE2e::initTestCase() {
    // Nothing here may reach a real power command.
    qputenv("PATH", "/nonexistent");
}

void TstPlaybackE2e::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QDir().mkpath(tmp_->filePath(QStringLiteral("music")));
    power_ = std::make_unique<window_run::PowerStub>(tmp_->path());
    QVERIFY(power_->ok());
    QDir::setCurrent(tmp_->filePath(QStringLiteral("music")));
    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    starts_ = std::make_unique<media::Puts>(&model());
    finished_ = std::make_unique<media::Finishes>(&model());
}

void TstPlaybackE2e::cleanup() {
    starts_.reset();
    finished_.reset();
    window_.reset();
    power_.reset();
    QDir::setCurrent(QDir::tempPath());
}

void TstPlaybackE2e::reopenWindow(const player::EngineOptions& engine) {
    starts_.reset();
    finished_.reset();
    window_ = std::make_unique<MainWindow>(FileSystem::real(), engine);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    starts_ = std::make_unique<media::Puts>(&model());
    finished_ = std::make_unique<media::Finishes>(&model());
}

void TstPlaybackE2e::addFiles(const QList<QPair<QString, QString>>& files) {
    const QString music = tmp_->filePath(QStringLiteral("music"));
    for (const auto& [source, name] : files)
        QVERIFY(QFile::copy(fixture(source), music + QLatin1Char('/') + name));
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window_->reader(), file1, [file1, music] { file1->setPath(music); }));
    // Clicks on the file list, as a person adds them.
    for (const auto& entry : files) {
        QListWidgetItem* item = file1->findItems(entry.second, Qt::MatchExactly).value(0);
        QVERIFY(item);
        QTest::mouseClick(file1->viewport(), Qt::LeftButton, {},
                          file1->visualItemRect(item).center());
    }
    QCOMPARE(window_->control<ListBox>(QStringLiteral("List1"))->listCount(), int(files.size()));
}

QStringList startedPaths(const media::Puts& puts) {
    return puts.names();
}

void TstPlaybackE2e::playsInOrderThenStops() {
    window_->timer1().setInterval(0);  // hold the ticks while the files are added
    addFiles({{"sample.wav", "1 first.wav"},
              {"sample.mp3", "2 second #1.mp3"},
              {"sample.snd", "3 thïrd?.snd"}});
    QVERIFY(starts_->isEmpty());
    window_->Timer1_Timer();  // the first tick after the adds starts entry 0
    QCOMPARE(startedPaths(*starts_), QStringList({"1 first.wav"}));
    window_->timer1().setInterval(500);

    // "Do nothing": the monitor stops at the last entry's last second.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->timer1().isRunning(), 20000);
    QCOMPARE(startedPaths(*starts_),
             QStringList({"1 first.wav", "2 second #1.mp3", "3 thïrd?.snd"}));
    QCOMPARE(window_->control<Label>(QStringLiteral("LblPS"))->caption(),
             QStringLiteral("0:02 / 0:01"));
    QVERIFY(recorded().isEmpty());
    // The caption keeps that text; the item plays on to its end.
    QTRY_VERIFY_WITH_TIMEOUT(finished_->endings() >= 1, 5000);
    QCOMPARE(window_->control<Label>(QStringLiteral("LblPS"))->caption(),
             QStringLiteral("0:02 / 0:01"));
    QCOMPARE(starts_->size(), 3);
}

void TstPlaybackE2e::brokenEntryInTheMiddleIsSkipped() {
    addFiles({{"short.wav", "a.wav"}, {"broken.mp3", "b.mp3"}, {"sample.au", "c.au"}});
    QTRY_VERIFY_WITH_TIMEOUT(!window_->timer1().isRunning(), 20000);
    QCOMPARE(startedPaths(*starts_), QStringList({"a.wav", "b.mp3", "c.au"}));
    QCOMPARE(window_->control<Label>(QStringLiteral("LblPS"))->caption(),
             QStringLiteral("0:03 / 0:02"));
}

void TstPlaybackE2e::endCommand_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("line");
    QTest::newRow("Shutdown") << "Option1"
                              << "sample.wav"
                              << "poweroff -i";
    QTest::newRow("Reboot") << "Option2"
                            << "sample.wav"
                            << "reboot";
    QTest::newRow("broken last entry") << "Option1"
                                       << "broken.mp3"
                                       << "poweroff -i";
}

void TstPlaybackE2e::endCommand() {
    QFETCH(QString, option);
    QFETCH(QString, last);
    QFETCH(QString, line);
    select(option.toLatin1().constData());
    addFiles({{"short.wav", "a.wav"}, {last, QStringLiteral("z") + last}});
    const QString lastName = QStringLiteral("z") + last;
    int attemptsSoFar = 0, attemptsAtRestart = -1;
    QStringList captions;  // what the tick that made each attempt showed
    window_run::onEndCommand(*window_, [&] {
        ++attemptsSoFar;
        captions << window_->control<Label>(QStringLiteral("LblPS"))->caption();
    });
    const media::Puts restarts(&model(), [&](const QString& path) {
        if (path.endsWith(lastName) && attemptsSoFar > 0 && attemptsAtRestart < 0)
            attemptsAtRestart = attemptsSoFar;
    });
    QTRY_VERIFY_WITH_TIMEOUT(startedPaths(*starts_).contains(lastName), 10000);
    const std::uint64_t endingsAtStart = finished_->endings();
    QVERIFY(recorded().isEmpty());  // not before the last entry started

    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
    if (last != QLatin1String("broken.mp3"))
        QCOMPARE(finished_->endings(), endingsAtStart);  // before the last entry ended
    QCOMPARE(recorded().first(), line);
    QVERIFY(window_->timer1().isRunning());

    if (last == QLatin1String("broken.mp3")) return;  // it fails again at every restart

    // The retry: every tick that sees the last second starts the command again,
    // until the entry ends or the monitor, finding it past its last second,
    // starts it once more from its beginning.
    QTRY_VERIFY_WITH_TIMEOUT(finished_->endings() > endingsAtStart || attemptsAtRestart >= 0, 5000);
    window_->timer1().setInterval(0);
    const int attempts = attemptsAtRestart >= 0 ? attemptsAtRestart : attemptsSoFar;
    // Only ticks that see the last second start it, and the first tick after
    // an unseen end: usually two or three in all. A machine so loaded that the
    // item's clock stalls in its last second gives that second more ticks.
    const QString lastSecond = QStringLiteral("0:02 / 0:01");
    QVERIFY(attempts >= 1);
    QVERIFY2(captions.mid(0, attempts).count(lastSecond) >= attempts - 1,
             qPrintable(captions.join(QLatin1Char('|'))));
    QVERIFY2(captions.mid(0, attempts).count(lastSecond) == attempts ||
                 captions.at(attempts - 1) == QStringLiteral("0:02 / 0:00"),
             qPrintable(captions.join(QLatin1Char('|'))));
    QTRY_COMPARE(int(recorded().size()), attemptsSoFar);  // each attempt reached the stub
    for (const QString& l : recorded()) QCOMPARE(l, line);
}

void TstPlaybackE2e::optionIsReadWhenTheActionRuns() {
    addFiles({{"short.wav", "a.wav"}, {"sample.m4a", "b.m4a"}});
    QTRY_VERIFY_WITH_TIMEOUT(startedPaths(*starts_).contains(QStringLiteral("b.m4a")), 10000);
    select("Option2");  // changed while the last entry plays
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
    QCOMPARE(recorded().first(), QStringLiteral("reboot"));
    QVERIFY(window_->timer1().isRunning());
}

void TstPlaybackE2e::missingCommandIsTriedAgain() {
    const QString bin = power_->bin();
    QVERIFY(QFile::remove(QDir(bin).filePath(QStringLiteral("systemctl"))));
    // Once the first attempt has been told, the command is there for the next.
    const Handler tick = window_->timer1().onTimer;
    window_->timer1().onTimer = [bin, tick, written = false]() mutable {
        if (!written && !endFailureBoxes().isEmpty())
            written = stub::writeScript(bin, QStringLiteral("systemctl"), stub::kRecordLine);
        tick();
    };
    select("Option1");
    addFiles({{"sample.wav", "a.wav"}});
    // The user is told, in a box that holds nothing up.
    QTRY_COMPARE_WITH_TIMEOUT(endFailureBoxes().size(), 1, 10000);
    QCOMPARE(endFailureBoxes().first()->text(),
             QStringLiteral("The computer could not be shut down.\n\nsystemctl was not found"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(window_->timer1().isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
    QCOMPARE(recorded().first(), QStringLiteral("poweroff -i"));
}

void TstPlaybackE2e::emptiedPlaylistRunsActionAtItemsLastSecond() {
    select("Option1");
    addFiles({{"sample.au", "a.au"}});
    QTRY_COMPARE_WITH_TIMEOUT(starts_->size(), 1, 5000);
    const QPoint at = window_->control(QStringLiteral("Label1"))->rect().center();
    QTest::mouseDClick(window_->control(QStringLiteral("Label1")), Qt::LeftButton, {}, at);
    QCOMPARE(window_->control<ListBox>(QStringLiteral("List1"))->listCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
    QCOMPARE(recorded().first(), QStringLiteral("poweroff -i"));
    QCOMPARE(window_->control<Label>(QStringLiteral("LblPS"))->caption(),
             QStringLiteral("0:03 / 0:02"));
}

void TstPlaybackE2e::lastEntryThatEndedUnseenRunsAction() {
    select("Option2");
    addFiles({{"sample.wav", "a.wav"}});
    QTRY_COMPARE_WITH_TIMEOUT(starts_->size(), 1, 5000);
    window_->timer1().setInterval(0);  // no tick sees its last second
    QTRY_VERIFY_WITH_TIMEOUT(finished_->endings() == 1, 5000);
    QVERIFY(recorded().isEmpty());
    window_->timer1().setInterval(500);
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 5000);
    QCOMPARE(recorded(), QStringList({"reboot"}));
    QCOMPARE(starts_->size(), 1);
}

void TstPlaybackE2e::hungEntryIsGivenUpAndThePlaylistEnds() {
    const auto clock = std::make_shared<TestClock>();
    player::EngineOptions engine = clocked();
    engine.timers = clock;  // the open limit passes when the test says so
    reopenWindow(engine);

    // The middle entry lies on storage that never answers: a link to a FIFO
    // that nobody writes.
    const QString music = tmp_->filePath(QStringLiteral("music"));
    QVERIFY(media::writeSilence(music + QStringLiteral("/a four.wav"), 4));
    QVERIFY(media::writeSilence(music + QStringLiteral("/c four.wav"), 4));
    const QString fifo = tmp_->filePath(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QVERIFY(QFile::link(fifo, music + QStringLiteral("/b hung.wav")));
    window_->timer1().setInterval(0);  // hold the ticks while the files are added
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window_->reader(), file1, [file1, music] { file1->setPath(music); }));
    for (const char* name : {"a four.wav", "b hung.wav", "c four.wav"})
        QVERIFY(window_run::clickEntry(file1, window_run::entryNamed(file1, QLatin1String(name))));
    QCOMPARE(window_->control<ListBox>(QStringLiteral("List1"))->listCount(), 3);
    window_->timer1().setInterval(500);

    // While the hung entry opens, the window answers at once.
    QTRY_VERIFY_WITH_TIMEOUT(startedPaths(*starts_).contains(QStringLiteral("b hung.wav")), 10000);
    QVERIFY(model().isOpening());
    QCOMPARE(wmp()->statusText(), QStringLiteral("Opening b hung.wav…"));
    window_run::FreezeWatch watch;
    IdleLoopWatch idle;
    watch.start();
    idle.start();
    auto* option1 = window_->control<OptionButton>(QStringLiteral("Option1"));
    QTest::mouseClick(option1, Qt::LeftButton, {}, QPoint(6, option1->height() / 2));
    QVERIFY(option1->value());
    // The open really waits on the FIFO, and the loop runs on meanwhile.
    QTRY_COMPARE(HungFile::opensWaiting(music + QStringLiteral("/b hung.wav")), 1);
    QTRY_VERIFY(watch.shots() >= 25);
    watch.stop();
    idle.stop();
    QVERIFY(model().isOpening());
    clock->advance(player::kOpenLimitMs);
    QTRY_VERIFY(!model().isOpening());
    QCOMPARE(finished_->failures(), std::uint64_t(1));

    // Given up; the playlist goes on and reaches its end: the stub is called.
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 15000);
    QCOMPARE(recorded().first(), QStringLiteral("poweroff -i"));
    QCOMPARE(startedPaths(*starts_).mid(0, 3),
             QStringList({"a four.wav", "b hung.wav", "c four.wav"}));
    window_->timer1().setInterval(0);
    // A blocked open would hold the loop for as long as it was watched, and on.
    checkFreeze(watch.longestMs(), idle.longestMs(), player::kOpenLimitMs);
    // Let the stuck open go before the folder goes.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

void TstPlaybackE2e::entryWhoseDriveStopsMidItemIsGivenUp() {
    const auto clock = std::make_shared<TestClock>();
    player::EngineOptions engine = clocked();
    engine.timers = clock;  // the stall limit passes when the test says so
    reopenWindow(engine);

    // The first entry lies on a drive that answers for its first 3 s of 40,
    // then holds the file open without another byte.
    HungFile hung;
    QVERIFY(hung.ok());
    hung.feed(media::wav(40, 3));
    const QString music = tmp_->filePath(QStringLiteral("music"));
    QVERIFY(QFile::link(hung.path(), music + QStringLiteral("/a stalls.wav")));
    QVERIFY(media::writeSilence(music + QStringLiteral("/b two.wav"), 2));
    select("Option1");
    window_->timer1().setInterval(0);  // hold the ticks while the files are added
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window_->reader(), file1, [file1, music] { file1->setPath(music); }));
    for (const char* name : {"a stalls.wav", "b two.wav"})
        QVERIFY(window_run::clickEntry(file1, window_run::entryNamed(file1, QLatin1String(name))));
    window_->timer1().setInterval(500);

    // It plays what came, then stands still; the window answers throughout.
    QTRY_VERIFY_WITH_TIMEOUT(model().position() > 2.5, 10000);
    window_run::FreezeWatch watch;
    IdleLoopWatch idle;
    watch.start();
    idle.start();
    auto* option2 = window_->control<OptionButton>(QStringLiteral("Option2"));
    QTest::mouseClick(option2, Qt::LeftButton, {}, QPoint(6, option2->height() / 2));
    QVERIFY(option2->value());
    select("Option1");
    // Time passes quickly: a look of the watchdog at each turn of the event
    // loop, so that only a position that no longer moves adds up to the limit.
    QTRY_VERIFY_WITH_TIMEOUT((clock->advance(500), finished_->failures() == 1), 60000);
    watch.stop();
    idle.stop();

    // Given up; the next entry plays and the end action comes after it.
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 15000);
    QCOMPARE(recorded(), QStringList({"poweroff -i"}));
    QCOMPARE(startedPaths(*starts_), QStringList({"a stalls.wav", "b two.wav"}));
    QCOMPARE(finished_->failures(), std::uint64_t(1));
    window_->timer1().setInterval(0);
    // A wait on the drive would hold the loop for the whole limit.
    checkFreeze(watch.longestMs(), idle.longestMs(), player::kStallLimitMs);
}

void TstPlaybackE2e::refusedCommandIsToldOnce() {
    // A systemctl that refuses, as when other users are logged in.
    QVERIFY(stub::writeScript(power_->bin(), QStringLiteral("systemctl"),
                              "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$DORVELLA_STUB_RECORD\"\n"
                              "echo 'Access denied' >&2\nexit 1\n"));
    select("Option1");
    addFiles({{"short.wav", "a.wav"}});
    QTRY_VERIFY_WITH_TIMEOUT(recorded().size() >= 2, 10000);  // tried again on later ticks
    QCOMPARE(endFailureBoxes().size(), 1);
    QMessageBox* box = endFailureBoxes().first();
    QCOMPARE(box->windowTitle(), QStringLiteral("Dorvella"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->text(), QStringLiteral("The computer could not be shut down.\n\nAccess denied"));
    QVERIFY(window_->timer1().isRunning());
    box->accept();
    window_->timer1().setInterval(0);
}

void TstPlaybackE2e::closingWhileAnOpenIsStuckEndsTheProcess() {
    const QString fifo = tmp_->filePath(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString hung = tmp_->filePath(QStringLiteral("music/hung.wav"));
    QVERIFY(QFile::link(fifo, hung));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(DORVELLA_CLOSE_CHILD), {hung});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("closing"), 20000);
    // Ended by the close alone; a process that waited for the open would never end.
    QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 10000);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

QTEST_MAIN(TstPlaybackE2e)
#include "tst_playback_e2e.moc"

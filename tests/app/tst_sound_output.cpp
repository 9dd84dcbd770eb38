// The desktop's sound server going away while a playlist plays through the
// real window, Shutdown chosen: the playlist keeps its time whether the
// server comes back or not, and an entry is never skipped or counted as a
// broken file for want of an output. A drive that stops answering after a
// seek is the drive's fault, never the output's. The server is a private one
// (see sound_server.h), the drive a FUSE share (hanging_fs.py); the end
// action runs against a stub `systemctl`.
#include "browsing.h"
#include "platform/hung_drive.h"
#include "player/sound_server.h"
#include "player/wav.h"
#include "window_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace dorvella;
using dorvella::app::MainWindow;
using namespace window_run;

namespace {

const QString kShutdown = QStringLiteral("poweroff -i");
constexpr int kEntrySeconds = 4;
// The monitor's tick: an item is moved on from at the first tick in its last
// second, so each change of entry may come up to a tick late.
constexpr int kTickMs = 500;

}  // namespace

class TstSoundOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void serverGoneMidItemKeepsThePlaylistsTime_data();
    void serverGoneMidItemKeepsThePlaylistsTime();
    void serverFrozenMidItemKeepsThePlaylistsTime_data();
    void serverFrozenMidItemKeepsThePlaylistsTime();
    void missingFileStillFailsAtOnce_data();
    void missingFileStillFailsAtOnce();
    void serverFrozenNeverWokenCostsLessThanFiveSeconds();
    void serverWokenLetsTheItemBeHeardToItsLength();
    void seekedFilmWhoseDriveHangsIsTheDrivesFault();

private:
    // Entries of silence, each added with a click, Shutdown chosen; the
    // first tick starts them.
    void addEntries(const QList<QPair<QString, int>>& entries);
    // Entries of `folder`, each added with a click.
    void clickEntries(const QString& folder, const QStringList& names);
    // Where the entry now playing is once it has played into the server up
    // to `seconds`.
    double playInto(const QString& entry, double seconds);
    // Three entries, the first playing through the server well into it:
    // where it is.
    double playThreeUntilWellIntoTheFirst();
    // The end action came once, after every entry started and none failed,
    // and no earlier than what was left of them at `at` in the first allows.
    void playlistKeptItsTime(const QElapsedTimer& since, double at);
    player::PlayerWidget* wmp() const {
        return window_->control<player::PlayerWidget>(QStringLiteral("wmp"));
    }
    QStringList started() const { return starts_->names(); }

    std::unique_ptr<SoundServer> server_;
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<PowerStub> power_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<media::Puts> starts_;
    std::unique_ptr<media::Finishes> finished_;
};

void TstSoundOutput::initTestCase() {
    media::warmUp();
}

void TstSoundOutput::init() {
    server_ = std::make_unique<SoundServer>();
    QVERIFY2(server_->usable(), "pulseaudio and pactl are installed by scripts/deps.sh --test");
    QVERIFY(server_->start());
    tmp_ = std::make_unique<QTemporaryDir>();
    power_ = std::make_unique<PowerStub>(tmp_->path());
    QVERIFY(power_->ok());
    // The window starts in the music folder, as when started from there.
    const QString music = tmp_->filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(music));
    QDir::setCurrent(music);
    // The desktop's output, as the program plays for its users.
    window_ = std::make_unique<MainWindow>(FileSystem::real(), player::EngineOptions{});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    starts_ = std::make_unique<media::Puts>(&window_->player());
    finished_ = std::make_unique<media::Finishes>(&window_->player());
}

void TstSoundOutput::cleanup() {
    starts_.reset();
    finished_.reset();
    window_.reset();
    QDir::setCurrent(QDir::tempPath());
    power_.reset();
    tmp_.reset();
    server_.reset();
}

void TstSoundOutput::addEntries(const QList<QPair<QString, int>>& entries) {
    const QString music = tmp_->filePath(QStringLiteral("music"));
    QStringList names;
    for (const auto& [name, seconds] : entries) {
        QVERIFY(media::writeSilence(music + QLatin1Char('/') + name, seconds));
        names << name;
    }
    window_->control<OptionButton>(QStringLiteral("Option1"))->setChecked(true);
    window_->timer1().setInterval(0);  // hold the ticks while the files are added
    clickEntries(music, names);
    window_->timer1().setInterval(kTickMs);
}

void TstSoundOutput::clickEntries(const QString& folder, const QStringList& names) {
    // The playlist names each entry by the folder list's folder.
    auto* dir1 = window_->control<DirListBox>(QStringLiteral("Dir1"));
    QVERIFY(browsing::handled(window_->reader(), dir1, [dir1, folder] { dir1->setPath(folder); }));
    // Read again: the files may have been written since it was listed.
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(
        browsing::handled(window_->reader(), file1, [file1, folder] { file1->setPath(folder); }));
    for (const QString& name : names) QVERIFY(clickEntry(file1, entryNamed(file1, name)));
}

double TstSoundOutput::playInto(const QString& entry, double seconds) {
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(started().contains(entry), 60000);
        QVERIFY2(server_->waitUntilOnePlays(20000),
                 qPrintable(entry + QStringLiteral(" never played into the server")));
        QTRY_VERIFY_WITH_TIMEOUT(window_->player().position() >= seconds, 20000);
    }();
    return window_->player().position();
}

double TstSoundOutput::playThreeUntilWellIntoTheFirst() {
    addEntries({{"a.wav", kEntrySeconds}, {"b.wav", kEntrySeconds}, {"c.wav", kEntrySeconds}});
    [this] {
        QVERIFY2(server_->waitUntilOnePlays(20000), "the first entry never played into the server");
        QTRY_VERIFY_WITH_TIMEOUT(window_->player().position() > 1.5, 10000);
    }();
    return window_->player().position();
}

void TstSoundOutput::playlistKeptItsTime(const QElapsedTimer& since, double at) {
    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 180000);
    QCOMPARE(power_->recorded(), QStringList({kShutdown}));
    QCOMPARE(started(), QStringList({"a.wav", "b.wav", "c.wav"}));
    QCOMPARE(finished_->failures(), std::uint64_t(0));
    // What was left of the first entry and the two others, less the last
    // entry's last second, when the monitor runs the action.
    const double leftSeconds = (kEntrySeconds - at) + 2 * kEntrySeconds - 1;
    QVERIFY2(since.elapsed() >= qint64(leftSeconds * 1000) - 500,
             qPrintable(QStringLiteral("%1 ms, %2 s left").arg(since.elapsed()).arg(leftSeconds)));
}

void TstSoundOutput::serverGoneMidItemKeepsThePlaylistsTime_data() {
    QTest::addColumn<bool>("comesBack");  // a second after it went, as a restarted server does
    QTest::newRow("never back") << false;
    QTest::newRow("back a second later") << true;
}

void TstSoundOutput::serverGoneMidItemKeepsThePlaylistsTime() {
    QFETCH(bool, comesBack);
    const double at = playThreeUntilWellIntoTheFirst();
    if (QTest::currentTestFailed()) return;
    QElapsedTimer sinceKill;
    sinceKill.start();
    server_->kill();
    QTRY_VERIFY_WITH_TIMEOUT(wmp()->statusText().contains(QStringLiteral("no sound output")),
                             10000);
    if (comesBack) {
        QVERIFY(server_->start());
        // The next entry plays through the server again.
        QTRY_VERIFY_WITH_TIMEOUT(started().contains(QStringLiteral("b.wav")), 20000);
        QVERIFY2(server_->waitUntilOnePlays(10000),
                 "the server came back, yet b.wav never played into it");
    }

    playlistKeptItsTime(sinceKill, at);
    if (QTest::currentTestFailed()) return;
    window_->timer1().setInterval(0);
}

void TstSoundOutput::serverFrozenMidItemKeepsThePlaylistsTime_data() {
    QTest::addColumn<bool>("woken");  // 6 s after it froze
    QTest::newRow("never woken") << false;
    QTest::newRow("woken 6 s later") << true;
}

// The server stops answering but keeps its socket open: no error ever comes,
// and the item's position stands still. Its wait is the output's, not the
// drive's: no entry fails or is refused, and the playlist keeps its time.
void TstSoundOutput::serverFrozenMidItemKeepsThePlaylistsTime() {
    QFETCH(bool, woken);
    const double at = playThreeUntilWellIntoTheFirst();
    if (QTest::currentTestFailed()) return;
    QElapsedTimer sinceFreeze;
    sinceFreeze.start();
    server_->freeze();
    if (woken) {
        QTimer::singleShot(6000, this, [this] { server_->thaw(); });
    } else {
        // Given up on after the stall limit; the rest plays without sound.
        QTRY_VERIFY_WITH_TIMEOUT(wmp()->statusText().contains(QStringLiteral("no sound output")),
                                 player::kStallLimitMs * 3);
    }

    playlistKeptItsTime(sinceFreeze, at);
    if (QTest::currentTestFailed()) return;
    window_->timer1().setInterval(0);
    server_->thaw();
}

void TstSoundOutput::missingFileStillFailsAtOnce_data() {
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("server up") << true;
    QTest::newRow("server gone") << false;
}

void TstSoundOutput::missingFileStillFailsAtOnce() {
    QFETCH(bool, serverUp);
    if (!serverUp) server_->kill();
    // Long enough for the server to be asked, slowly on a loaded machine, while it plays.
    addEntries({{"a gone.wav", kEntrySeconds}, {"b.wav", kEntrySeconds}});
    QVERIFY(QFile::remove(tmp_->filePath(QStringLiteral("music/a gone.wav"))));
    QTRY_VERIFY_WITH_TIMEOUT(finished_->failures() == 1, 10000);
    // Broken, not the output's fault: the monitor moves on at its next tick.
    QVERIFY2(!wmp()->statusText().contains(QStringLiteral("no sound output")),
             qPrintable(wmp()->statusText()));
    QTRY_VERIFY_WITH_TIMEOUT(started().contains(QStringLiteral("b.wav")), 5000);
    if (serverUp)
        QVERIFY2(server_->waitUntilOnePlays(10000), "b.wav never played into the server");
    else
        QTRY_COMPARE_WITH_TIMEOUT(wmp()->statusText(), QStringLiteral("Playing (no sound output)"),
                                  10000);
    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 20000);
    QCOMPARE(power_->recorded(), QStringList({kShutdown}));
    QCOMPARE(finished_->failures(), std::uint64_t(1));
    window_->timer1().setInterval(0);
}

// Three 8 s entries, the server frozen 3 s into the second and never woken:
// the frozen output is left as fast as a lost one, so the list ends within
// 5 s of the time it takes without a fault, and no entry fails.
void TstSoundOutput::serverFrozenNeverWokenCostsLessThanFiveSeconds() {
    constexpr int kSeconds = 8;
    addEntries({{"a.wav", kSeconds}, {"b.wav", kSeconds}, {"c.wav", kSeconds}});
    const double at = playInto(QStringLiteral("b.wav"), 3.0);
    if (QTest::currentTestFailed()) return;
    QElapsedTimer sinceFreeze;
    sinceFreeze.start();
    server_->freeze();
    QTRY_VERIFY_WITH_TIMEOUT(wmp()->statusText().contains(QStringLiteral("no sound output")),
                             player::kStallLimitMs * 3);
    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 120000);
    const qint64 took = sinceFreeze.elapsed();
    QCOMPARE(power_->recorded(), QStringList({kShutdown}));
    QCOMPARE(started(), QStringList({"a.wav", "b.wav", "c.wav"}));
    QCOMPARE(finished_->failures(), std::uint64_t(0));
    // Without the fault: the rest of b.wav and c.wav, less c.wav's last
    // second, each change of entry up to a tick late.
    const qint64 faultFreeMs = qint64(((kSeconds - at) + kSeconds - 1) * 1000) + 2 * kTickMs;
    QVERIFY2(
        took >= faultFreeMs - 2 * kTickMs - 500,
        qPrintable(QStringLiteral("%1 ms, %2 ms without the fault").arg(took).arg(faultFreeMs)));
    QVERIFY2(
        took <= faultFreeMs + 5000,
        qPrintable(QStringLiteral("%1 ms, %2 ms without the fault").arg(took).arg(faultFreeMs)));
    window_->timer1().setInterval(0);
    server_->thaw();
}

// The server frozen for less than the output's limit, then woken: it ends
// the stream at once, but the item goes on from where it was heard, so the
// next entry comes no earlier than the rest of the item allows.
void TstSoundOutput::serverWokenLetsTheItemBeHeardToItsLength() {
    constexpr int kSeconds = 8;
    constexpr int kFrozenMs = 2500;
    addEntries({{"a.wav", kSeconds}, {"b.wav", kEntrySeconds}});
    const double at = playInto(QStringLiteral("a.wav"), 3.0);
    if (QTest::currentTestFailed()) return;
    QElapsedTimer sinceFreeze;
    sinceFreeze.start();
    server_->freeze();
    QTimer::singleShot(kFrozenMs, this, [this] { server_->thaw(); });
    QTRY_VERIFY_WITH_TIMEOUT(started().contains(QStringLiteral("b.wav")), 60000);
    const qint64 took = sinceFreeze.elapsed();
    // What was left of a.wav up to where the monitor moves on (the position
    // rounded to its last second), heard after the freeze; the position may
    // run on for up to a second of the output's latency as it freezes.
    const qint64 restMs = qint64((kSeconds - 1.5 - at) * 1000) + kFrozenMs;
    QVERIFY2(took >= restMs - 1000,
             qPrintable(QStringLiteral("b.wav came %1 ms after the freeze, %2 ms of a.wav left")
                            .arg(took)
                            .arg(restMs)));
    QCOMPARE(finished_->failures(), std::uint64_t(0));
    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 60000);
    window_->timer1().setInterval(0);
}

// A 30 s film on a share, seeked to 20 s; then the share stops answering
// reads. The item fails as its drive's after the stall limit, never as the
// sound output's, and the local entries after it all play to the end action.
void TstSoundOutput::seekedFilmWhoseDriveHangsIsTheDrivesFault() {
    if (const QString why = fuseUnavailable(); !why.isEmpty()) QSKIP(qPrintable(why));
    const QString music = tmp_->filePath(QStringLiteral("music"));
    const QString served = tmp_->filePath(QStringLiteral("served"));
    const QString share = music + QStringLiteral("/nas");
    const QString flag = tmp_->filePath(QStringLiteral("stalled"));
    QVERIFY(QDir().mkpath(served) && QDir().mkpath(share));
    QVERIFY(QFile::copy(window_run::fixture(QStringLiteral("real/long.mp4")),
                        served + QStringLiteral("/long.mp4")));
    QProcess drive;
    drive.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    drive.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(HANGING_FS), served, share, flag});
    QVERIFY(drive.waitForStarted());
    const auto unmount = qScopeGuard([&] {
        QFile::remove(flag);  // reads still waiting on the share return
        drive.kill();
        drive.waitForFinished();
        // By its full name: PATH holds only the stub's folder.
        QProcess::execute(QStringLiteral("/bin/umount"), {QStringLiteral("-l"), share});
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(share + QStringLiteral("/long.mp4")), 10000);

    for (const char* name : {"a.wav", "b.wav"})
        QVERIFY(media::writeSilence(music + QLatin1Char('/') + QLatin1String(name), kEntrySeconds));
    window_->control<OptionButton>(QStringLiteral("Option1"))->setChecked(true);
    window_->timer1().setInterval(0);
    clickEntries(share, {QStringLiteral("long.mp4")});
    clickEntries(music, {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    QStringList told;
    connect(&window_->player(), &player::PlayerModel::changed, this,
            [&told](const player::PlayerState& now) { told << now.reason; });
    window_->timer1().setInterval(kTickMs);

    playInto(QStringLiteral("long.mp4"), 1.0);
    if (QTest::currentTestFailed()) return;
    window_->player().seek(20.0);
    QTRY_VERIFY_WITH_TIMEOUT(window_->player().position() >= 20.5, 20000);
    QFile stalled(flag);
    QVERIFY(stalled.open(QIODevice::WriteOnly));  // the share stops answering reads

    QTRY_VERIFY_WITH_TIMEOUT(finished_->failures() == 1, player::kStallLimitMs * 6);
    QVERIFY2(told.contains(QStringLiteral("its drive stopped answering")),
             qPrintable(told.join(QStringLiteral(" | "))));
    QVERIFY2(!told.contains(QStringLiteral("no sound output")),
             qPrintable(told.join(QStringLiteral(" | "))));
    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 60000);
    QCOMPARE(power_->recorded(), QStringList({kShutdown}));
    QCOMPARE(started(), QStringList({"long.mp4", "a.wav", "b.wav"}));
    QCOMPARE(finished_->failures(), std::uint64_t(1));
    window_->timer1().setInterval(0);
}

QTEST_MAIN(TstSoundOutput)
#include "tst_sound_output.moc"

// The desktop's sound server going away while a playlist plays through the
// real window, Shutdown chosen: the playlist keeps its time whether the
// server comes back or not, and an entry is never skipped or counted as a
// broken file for want of an output. The server is a private one (see
// sound_server.h); the end action runs against a stub `systemctl`.
#include "browsing.h"
#include "player/sound_server.h"
#include "player/wav.h"
#include "window_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace dorvella;
using dorvella::app::MainWindow;
using namespace window_run;

namespace {

const QString kShutdown = QStringLiteral("poweroff -i");
constexpr int kEntrySeconds = 4;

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

private:
    // Entries of silence, each added with a click, Shutdown chosen; the
    // first tick starts them.
    void addEntries(const QList<QPair<QString, int>>& entries);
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
    for (const auto& [name, seconds] : entries)
        QVERIFY(media::writeSilence(music + QLatin1Char('/') + name, seconds));
    window_->control<OptionButton>(QStringLiteral("Option1"))->setChecked(true);
    window_->timer1().setInterval(0);  // hold the ticks while the files are added
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window_->reader(), file1, [file1, music] { file1->setPath(music); }));
    for (const auto& entry : entries) QVERIFY(clickEntry(file1, entryNamed(file1, entry.first)));
    window_->timer1().setInterval(500);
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

QTEST_MAIN(TstSoundOutput)
#include "tst_sound_output.moc"

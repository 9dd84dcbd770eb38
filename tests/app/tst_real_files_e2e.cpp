// Files as other tools write them, and names that are not UTF-8, through the
// real window and the real engine: added by clicks, played one after another
// by the monitor, and the end action against a stub `systemctl` first on PATH.
#include "window_run.h"

#include "platform/filename.h"
#include "player/midi/smf_writer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorvella;
using dorvella::app::MainWindow;
using namespace window_run;

namespace {

// A sequencer's type-1 file: the tempo map in track 0 (120, then 240, then
// 60 quarter notes a minute), notes on two channels in tracks 1 and 2, the
// second with running status, ending at different ticks. By the tempo map
// track 1 ends at 2.75 s and track 2 at 3.25 s.
QByteArray tempoChanges() {
    using namespace media::midi;
    return song(
        1, 96,
        {tempo(0, 500000) + tempo(96, 250000) + tempo(96, 1000000) + endOfTrack(0),
         after(0, {0xc0, 0}) + after(0, {0x90, 60, 100}) + after(96, {0x80, 60, 0}) +
             after(96, {0x90, 64, 100}) + after(192, {0x80, 64, 0}) + endOfTrack(0),
         after(0, {0xc1, 24}) + after(384, {0x91, 67, 100}) + after(48, {67, 0}) + endOfTrack(0)});
}

}  // namespace

class TstRealFilesE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { media::warmUp(); }
    void init();
    void cleanup();
    void eachPlaysToItsLastSecondsThenShutdown();
    void latin1NamesAreListedEnteredAndPlayed();

private:
    QString music() const { return tmp_->filePath(QStringLiteral("music")); }
    template <typename T>
    T* control(const char* name) const {
        return window_->control<T>(QLatin1String(name));
    }
    // Opens a folder in the folder list with a double click, as a person does.
    void enterFolder(QListWidgetItem* entry);

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<PowerStub> power_;
    std::unique_ptr<MainWindow> window_;
};

void TstRealFilesE2e::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    power_ = std::make_unique<PowerStub>(tmp_->path());
    QVERIFY(power_->ok());
    QVERIFY(QDir().mkpath(music()));
    QDir::setCurrent(music());
}

void TstRealFilesE2e::cleanup() {
    window_.reset();
    power_.reset();
    QDir::setCurrent(QDir::tempPath());
}

void TstRealFilesE2e::enterFolder(QListWidgetItem* entry) {
    QVERIFY(entry);
    auto* dir1 = control<DirListBox>("Dir1");
    dir1->scrollToItem(entry);
    const QPoint at = dir1->visualItemRect(entry).center();
    QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(browsing::waitForListings(window_->reader()));
}

// One after another with Shutdown chosen: none is skipped, each plays from
// its start to the next one's start for at least its length less two
// seconds (the cut mp4: up to its real end, then the next starts at the next
// tick), and the stub is called after the last.
void TstRealFilesE2e::eachPlaysToItsLastSecondsThenShutdown() {
    struct Item {
        const char* file;
        double heard;  // seconds it holds, as it plays
    };
    // The lengths measured by the engine (tst_real_files); the MIDI file's
    // from its tempo map.
    const QList<Item> items = {
        {"cbr-noxing.mp3", 3.06}, {"vbr-noxing.mp3", 3.06},  {"cover.mp3", 3.06},
        {"index-last.mp4", 3.0},  {"index-last.m4a", 3.0},   {"fragmented.mp4", 3.05},
        {"fragmented.m4a", 3.05}, {"unknown-size.wav", 3.0}, {"unknown-size.au", 3.0},
        {"cut.mp4", 1.06},        {"wav-inside.mp3", 3.0},   {"tempo-changes.mid", 3.25},
    };
    QStringList names;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString name = QStringLiteral("%1 %2")
                                 .arg(i + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(items[i].file));
        const QString path = music() + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1String(".mid")))
            QVERIFY(media::midi::write(path, tempoChanges()));
        else
            QVERIFY(
                QFile::copy(fixture(QStringLiteral("real/") + QLatin1String(items[i].file)), path));
        names << name;
    }
    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    control<OptionButton>("Option1")->setChecked(true);  // Shutdown
    window_->timer1().setInterval(0);                    // hold the ticks while adding
    auto* file1 = control<FileListBox>("File1");
    QVERIFY(browsing::waitForListings(window_->reader()));

    QElapsedTimer clock;
    QList<QPair<QString, double>> starts;
    player::PlayerModel& model = window_->player();
    const media::Puts puts(&model, [&](const QString& path) {
        starts << qMakePair(QFileInfo(path).fileName(), double(clock.elapsed()) / 1000);
    });
    // What the status line says while an item plays with its length unknown,
    // and when each began to play: its open, slow on a loaded machine, is no
    // part of how long it plays.
    auto* wmp = window_->control<player::PlayerWidget>(QStringLiteral("wmp"));
    QStringList whileUnknown;
    QList<double> playing;
    connect(&model, &player::PlayerModel::changed, this, [&](const player::PlayerState& now) {
        if (now.state != player::EngineState::Playing) return;
        if (playing.size() < starts.size()) playing << double(clock.elapsed()) / 1000;
        if (now.opening()) whileUnknown << wmp->statusText();
    });
    for (const QString& name : names)
        QVERIFY2(clickEntry(file1, entryNamed(file1, name)), qPrintable(name));
    QCOMPARE(control<ListBox>("List1")->listCount(), int(names.size()));
    clock.start();
    window_->timer1().setInterval(500);

    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 90000);
    const double shutdownAt = double(clock.elapsed()) / 1000;
    QCOMPARE(power_->recorded().first(), QStringLiteral("poweroff -i"));

    QVERIFY(!whileUnknown.isEmpty());  // the mp3s without a Xing header
    QCOMPARE(whileUnknown.filter(QStringLiteral("Playing")), whileUnknown);
    QStringList started;
    for (const auto& s : starts) started << s.first;
    QCOMPARE(started, names);  // each once, in order: none skipped, none again
    for (qsizetype i = 0; i < items.size(); ++i) {
        const double until = i + 1 < starts.size() ? starts[i + 1].second : shutdownAt;
        const double span = until - starts[i].second;
        QVERIFY2(i < playing.size(), qPrintable(names[i]));
        const double played = until - playing[i];
        qInfo("%s: %.2f s from its start to the next, %.2f s of it playing", qPrintable(names[i]),
              span, played);
        QVERIFY2(span >= items[i].heard - 2.0, qPrintable(names[i]));
        // Never much past its end: the next starts at the tick after it ends.
        QVERIFY2(played <= items[i].heard + 1.0, qPrintable(names[i]));
    }
}

// A folder and a file whose names are Latin-1 bytes: listed in their visible
// form, entered, added and played, the path kept byte for byte all the way.
void TstRealFilesE2e::latin1NamesAreListedEnteredAndPlayed() {
    const QByteArray folderBytes = platform::nameOnDisk(music()) + "/d\xe9j\xe0 vu";
    const QByteArray fileBytes = folderBytes + "/caf\xe9 song.wav";
    QVERIFY(::mkdir(folderBytes.constData(), 0755) == 0);
    {
        QFile source(fixture(QStringLiteral("sample.wav")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray content = source.readAll();
        const int fd = ::open(fileBytes.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    }
    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    control<OptionButton>("Option1")->setChecked(true);
    QVERIFY(browsing::waitForListings(window_->reader()));

    // Listed and entered.
    auto* dir1 = control<DirListBox>("Dir1");
    QListWidgetItem* folder = entryNamed(dir1, QStringLiteral("d\\xE9j\\xE0 vu"));
    QVERIFY(folder);
    QCOMPARE(folder->toolTip(), music() + QStringLiteral("/d\\xE9j\\xE0 vu"));
    enterFolder(folder);
    QCOMPARE(platform::nameOnDisk(dir1->path()), folderBytes);
    auto* file1 = control<FileListBox>("File1");
    QCOMPARE(platform::nameOnDisk(file1->path()), folderBytes);

    // Added: the playlist shows the visible name and keeps the bytes.
    auto* wmp = window_->control<player::PlayerWidget>(QStringLiteral("wmp"));
    const media::Puts puts(&window_->player());
    const media::Finishes finished(&window_->player());
    QVERIFY(clickEntry(file1, entryNamed(file1, QStringLiteral("caf\\xE9 song.wav"))));
    auto* list1 = control<ListBox>("List1");
    auto* list2 = control<ListBox>("List2");
    QCOMPARE(list1->listCount(), 1);
    QCOMPARE(list1->item(0)->text(), QStringLiteral("caf\\xE9 song.wav"));
    QCOMPARE(platform::nameOnDisk(list2->list(0)), fileBytes);

    // Played: the engine opened those very bytes, and the end action follows.
    QTRY_VERIFY_WITH_TIMEOUT(!puts.isEmpty(), 5000);
    QCOMPARE(platform::nameOnDisk(puts.paths().first()), fileBytes);
    // The tooltip of the entry pressed shows the visible name.
    QTest::mousePress(list1->viewport(), Qt::LeftButton, {},
                      list1->visualItemRect(list1->item(0)).center());
    QTest::mouseRelease(list1->viewport(), Qt::LeftButton, {},
                        list1->visualItemRect(list1->item(0)).center());
    QCOMPARE(list1->toolTip(), QStringLiteral("caf\\xE9 song.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(window_->player().now().state, player::EngineState::Playing, 5000);
    QCOMPARE(wmp->statusText(), QStringLiteral("Playing"));
    QTRY_VERIFY_WITH_TIMEOUT(!power_->recorded().isEmpty(), 10000);
    QCOMPARE(finished.failures(), std::uint64_t(0));
    QCOMPARE(power_->recorded().first(), QStringLiteral("poweroff -i"));
}

QTEST_MAIN(TstRealFilesE2e)
#include "tst_real_files_e2e.moc"

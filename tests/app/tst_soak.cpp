// A long run through the real window and engine: 600 short items, added by
// clicks on the file list, advance by themselves to the end of the playlist.
// Each starts once, in order; the end action reaches the stub `systemctl`;
// the user-interface thread never stalls for a tick; and the heap in use
// does not grow from the tenth item to the last.
#include "window_run.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace dorvella;
using dorvella::app::MainWindow;
using namespace window_run;

namespace {

constexpr int kItems = 600;
constexpr int kSettled = 10;  // items played before the memory is first read
constexpr qint64 kTickMs = 500;
// How far resident memory may grow from ten items to the end: pages come and
// go in large steps, so this only catches gross leaks (ten kilobytes an item
// over the 590 items that follow).
constexpr qint64 kGrowthKb = 6 * 1024;
// How far the heap in use may grow per item from the tenth to the last. It
// grew 1.86 kB an item while the player made new icons at every state
// change (their pixmaps piling up in Qt's pixmap cache); with the icons made
// once and one playbin for all items, 370 bytes an item, most of it early
// (640 bytes an item to the 300th, 106 after it). The limit lies between.
constexpr qint64 kHeapGrowthPerItem = 800;

struct Memory {
    qint64 peakKb = -1;      // VmHWM
    qint64 residentKb = -1;  // VmRSS
    qint64 heapBytes = -1;   // allocated by malloc and not freed, mapped chunks included
};

qint64 heapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

Memory memoryNow() {
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return m;
    // Read to the end in one go: procfs files report size 0.
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto value = [&](const char* key) {
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
        };
        if (line.startsWith("VmHWM:")) m.peakKb = value("VmHWM:");
        if (line.startsWith("VmRSS:")) m.residentKb = value("VmRSS:");
    }
    m.heapBytes = heapInUse();
    return m;
}

// 1 s items are left at the first tick after they start, whatever their
// position rounds to there; the last one is 2 s long, so that the tick that
// finds it in its last second comes before any tick could find it past its
// end and start it again.
QString itemName(int i) {
    return QStringLiteral("%1.wav").arg(i, 3, 10, QLatin1Char('0'));
}
QString itemSource(int i) {
    return i == kItems ? QStringLiteral("sample.wav") : QStringLiteral("short.wav");
}

}  // namespace

class TstSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("PATH", "/nonexistent");  // nothing here may reach a real power command
        media::warmUp();
    }
    void longPlaylistPlaysToItsEnd();
};

void TstSoak::longPlaylistPlaysToItsEnd() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString music = tmp.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(music));
    for (int i = 1; i <= kItems; ++i)
        QVERIFY(QFile::copy(fixture(itemSource(i)), music + QLatin1Char('/') + itemName(i)));
    PowerStub power(tmp.path());
    QVERIFY(power.ok());
    QDir::setCurrent(music);

    MainWindow window(FileSystem::real(), clocked());
    window.timer1().setInterval(0);  // no ticks while the playlist is built
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.control<OptionButton>(QStringLiteral("Option1"))->setChecked(true);  // "Shutdown"

    auto* file1 = window.control<FileListBox>(QStringLiteral("File1"));
    auto* list1 = window.control<ListBox>(QStringLiteral("List1"));
    auto* list2 = window.control<ListBox>(QStringLiteral("List2"));
    player::PlayerModel& model = window.player();
    QVERIFY(browsing::waitForListings(window.reader()));
    QCOMPARE(file1->count(), kItems);
    for (int i = 1; i <= kItems; ++i)
        QVERIFY2(clickEntry(file1, entryNamed(file1, itemName(i))), qPrintable(itemName(i)));
    QCOMPARE(list1->listCount(), kItems);
    QStringList paths;
    for (int i = 0; i < kItems; ++i) paths << list2->list(i);

    QStringList started;
    started.reserve(kItems + 1);  // the test's own record does not grow the heap
    Memory settled, halfway;
    std::uint64_t entry = model.now().item;
    connect(&model, &player::PlayerModel::changed, this, [&](const player::PlayerState& now) {
        if (now.item == entry) return;
        entry = now.item;
        if (started.size() == kSettled) settled = memoryNow();
        if (started.size() == kItems / 2) halfway = memoryNow();
        started << now.path;
    });
    bool ended = false;
    qsizetype startsAtEnd = -1;
    // Counted, not recorded: the test's own record does not grow the heap.
    std::uint64_t failures = 0;
    connect(&model, &player::PlayerModel::itemFinished, this, [&](player::ItemOutcome outcome) {
        if (outcome == player::ItemOutcome::Failed) ++failures;
    });
    const std::uint64_t failuresAtStart = failures;
    onEndCommand(window, [&] {
        if (ended) return;
        ended = true;
        startsAtEnd = started.size();
        // The command still starts; the monitor, which would start the last
        // entry again once it is past its last second, is left at the end.
        window.timer1().setInterval(0);
    });
    qsizetype ticks = 0;
    const Handler tick = window.timer1().onTimer;
    window.timer1().onTimer = [&, tick] {
        ++ticks;
        tick();
    };

    FreezeWatch freezeWatch;
    IdleLoopWatch idleWatch;  // what the machine alone costs meanwhile
    QElapsedTimer clock;
    clock.start();
    freezeWatch.start();
    idleWatch.start();
    window.timer1().setInterval(500);
    QTRY_VERIFY_WITH_TIMEOUT(ended, kItems * 2000);
    freezeWatch.stop();
    idleWatch.stop();
    const Memory end = memoryNow();
    QTRY_COMPARE(power.recorded(), QStringList{QStringLiteral("poweroff -i")});
    const qint64 idlePause = idleWatch.longestMs();

    QCOMPARE(startsAtEnd, qsizetype(kItems));
    QCOMPARE(started, paths);
    QCOMPARE(failures, failuresAtStart);
    QCOMPARE(int(list1->listIndex()), kItems - 1);
    QCOMPARE(list1->listCount(), kItems);

    qInfo(
        "%d items in %lld ms, %lld ticks; longest freeze %lld ms, idle loop's longest pause %lld "
        "ms",
        kItems, static_cast<long long>(clock.elapsed()), static_cast<long long>(ticks),
        static_cast<long long>(freezeWatch.longestMs()), static_cast<long long>(idlePause));
    qInfo(
        "after %d items: peak %lld kB, resident %lld kB; at the end: peak %lld kB, resident %lld "
        "kB",
        kSettled, static_cast<long long>(settled.peakKb),
        static_cast<long long>(settled.residentKb), static_cast<long long>(end.peakKb),
        static_cast<long long>(end.residentKb));
    // A loaded machine pauses even an idle loop: judged against that pause.
    QVERIFY2(freezeWatch.longestMs() < freezeBound(idlePause, kTickMs),
             qPrintable(QStringLiteral("froze %1 ms; an idle loop paused %2 ms")
                            .arg(freezeWatch.longestMs())
                            .arg(idlePause)));
    QVERIFY(settled.peakKb > 0 && end.peakKb > 0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory aside to catch late uses, so the
    // figures grow with every allocation; its leak check at exit stands in.
    qInfo("memory growth not compared under AddressSanitizer");
#else
    QVERIFY2(end.peakKb - settled.peakKb <= kGrowthKb,
             qPrintable(QStringLiteral("peak grew by %1 kB").arg(end.peakKb - settled.peakKb)));
    QVERIFY2(
        end.residentKb - settled.residentKb <= kGrowthKb,
        qPrintable(
            QStringLiteral("resident grew by %1 kB").arg(end.residentKb - settled.residentKb)));
#if defined(__GLIBC__)
    const qint64 heapGrowth = end.heapBytes - settled.heapBytes;
    qInfo(
        "heap in use after %d items %lld bytes, after %d %lld bytes, at the end %lld bytes: "
        "%+.1f bytes an item",
        kSettled, static_cast<long long>(settled.heapBytes), kItems / 2,
        static_cast<long long>(halfway.heapBytes), static_cast<long long>(end.heapBytes),
        double(heapGrowth) / (kItems - kSettled));
    QVERIFY2(heapGrowth <= kHeapGrowthPerItem * (kItems - kSettled),
             qPrintable(QStringLiteral("heap grew by %1 bytes").arg(heapGrowth)));
#endif
#endif
    QDir::setCurrent(QDir::tempPath());
}

QTEST_MAIN(TstSoak)
#include "tst_soak.moc"

// What a pipeline stuck on a drive that stopped answering costs while it is
// kept: N items, each a wav whose first second comes and then nothing more,
// play until the stall limit gives them up; the process's threads, open files
// and resident memory are read before and after, and again once the drives
// answer and the pipelines leave.
//   bench_stuck [N]     (default 8; N up to the per-drive bound is kept)
#include "player/engine.h"
#include "player/hung_file.h"
#include "player/wav.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>
#include <vector>

using namespace dorvella::player;

namespace {

struct Usage {
    long threads = 0;
    long residentKb = 0;
    long files = 0;
};

Usage usageNow() {
    Usage usage;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:")) usage.threads = line.mid(8).trimmed().toLong();
            if (line.startsWith("VmRSS:"))
                usage.residentKb = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    usage.files =
        long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
    return usage;
}

// Runs the event loop until `done` holds, or for `limitMs`.
template <typename Done>
bool waitFor(Done done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    EngineOptions options;
    options.audio = AudioOutput::Clocked;
    options.stallLimitMs = 1000;
    options.maxAbandonedPerDrive = count;  // keep them all, for the measurement
    Engine engine(options);
    // One healthy item first, so that the plug-ins are loaded before the count.
    const QString warm = QDir::temp().filePath(QStringLiteral("dorvella-bench-warm.wav"));
    media::writeSilence(warm, 1);
    engine.open(warm);
    waitFor([&] { return engine.state() == EngineState::Ended; }, 20000);
    // The stand-ins for the drives (a FIFO and a writer thread each) are
    // made before the first count, so that only the pipelines are counted.
    std::vector<std::unique_ptr<HungFile>> drives;
    for (int i = 0; i < count; ++i) {
        drives.push_back(std::make_unique<HungFile>());
        drives.back()->feed(media::wav(60, 1));
    }
    const Usage before = usageNow();

    for (int i = 0; i < count; ++i) {
        engine.open(drives[std::size_t(i)]->path());
        if (!waitFor([&] { return engine.state() == EngineState::Failed; }, 30000)) {
            std::fprintf(stderr, "item %d did not stall\n", i);
            return 1;
        }
    }
    engine.unload();
    waitFor([] { return false; }, 500);  // what ends at once has ended
    const Usage stuck = usageNow();

    for (auto& drive : drives) drive->release();
    waitFor([&] { return engine.abandoned() == 0; }, 30000);
    waitFor([] { return false; }, 500);
    const Usage after = usageNow();  // the writer threads have ended too

    std::printf("%d pipelines stuck mid-item (wav, clocked output), kept %d\n", count,
                engine.abandoned() == 0 ? count : -1);
    std::printf("  threads      %ld -> %ld  (%.1f each), %ld once they left\n", before.threads,
                stuck.threads, double(stuck.threads - before.threads) / count, after.threads);
    std::printf("  open files   %ld -> %ld  (%.1f each), %ld once they left\n", before.files,
                stuck.files, double(stuck.files - before.files) / count, after.files);
    std::printf("  resident     %ld -> %ld kB  (%.0f kB each), %ld kB once they left\n",
                before.residentKb, stuck.residentKb,
                double(stuck.residentKb - before.residentKb) / count, after.residentKb);
    std::printf(
        "| one pipeline stuck mid-item, kept until its drive answers (%d wav items) | %.0f kB, "
        "%.1f threads, %.1f open files | - | - | - | - |\n",
        count, double(stuck.residentKb - before.residentKb) / count,
        double(stuck.threads - before.threads) / count, double(stuck.files - before.files) / count);
    QFile::remove(warm);
    return 0;
}

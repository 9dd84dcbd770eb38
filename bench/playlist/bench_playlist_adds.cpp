// 32,768 adds through the real handler on the real window (offscreen):
// the whole run, the first and the last thousand adds, and the memory the
// full playlist takes.
//   QT_QPA_PLATFORM=offscreen bench_playlist_adds [runs]
#include "app/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Reads one kB field of /proc/self/status; `field` includes its colon, as "VmRSS:", and the value
// is the first word after it, so " 51234 kB" gives 51234. Returns -1 when the file cannot be
// opened or the field is absent.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toLong();
    return -1;
}

// Works on a copy and takes the element at size/2 after sorting, so with an even count it is the
// upper of the two middle values: four runs give index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    // Set before QApplication exists, which is when Qt picks its platform plugin, so the run needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;

    // The runs work in a temporary folder holding one empty file with a media-file name; the
    // folder is made current.
    QTemporaryDir tmp;
    QFile(tmp.filePath(QStringLiteral("a song with a fairly long name.mp3")))
        .open(QIODevice::WriteOnly);
    QDir::setCurrent(tmp.path());

    std::vector<double> total, first, last, growthKb;
    for (int run = 0; run < runs; ++run) {
        dorvella::app::MainWindow w;
        w.show();
        QApplication::processEvents();
        // Selects the file list's first entry, which each File1_Click below adds to the playlist
        // again.
        w.control<dorvella::FileListBox>(QStringLiteral("File1"))->setListIndex(0);
        const long before = statusKb("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        // t31768 is read before add number 31768 and t1000 after add number 999, so `end - t31768`
        // spans adds 31768 to 32767, the last thousand, and t1000 spans the first thousand.
        qint64 t1000 = 0, t31768 = 0;
        for (int i = 0; i < 32768; ++i) {
            if (i == 31768) t31768 = clock.nsecsElapsed();
            try {
                w.playlist().File1_Click();
            } catch (const dorvella::RuntimeError&) {
                // The add that fills index 32767 reports the overflow of the count.
            }
            if (i == 999) t1000 = clock.nsecsElapsed();
        }
        const qint64 end = clock.nsecsElapsed();
        QApplication::processEvents();  // let the list lay itself out once
        const long after = statusKb("VmRSS:");
        total.push_back(double(end) / 1e6);
        first.push_back(double(t1000) / 1e6);
        last.push_back(double(end - t31768) / 1e6);
        // Growth is resident memory after the adds and one layout minus resident memory before
        // them, in kB.
        growthKb.push_back(double(after - before));
    }
    std::printf("32768 adds, median of %d runs\n", runs);
    std::printf("  total            %8.1f ms\n", median(total));
    std::printf("  first 1000 adds  %8.2f ms\n", median(first));
    std::printf("  last 1000 adds   %8.2f ms  (ratio last/first %.2f)\n", median(last),
                median(last) / median(first));
    // VmHWM is the process's peak over every run, not the median run.
    std::printf("  memory for the full playlist  %.0f KiB  (peak RSS %ld KiB)\n", median(growthKb),
                statusKb("VmHWM:"));
    return 0;
}

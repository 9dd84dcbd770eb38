// The longest stall of the user-interface thread while a playlist of ten
// fixtures plays to its end through the real window (offscreen, audio dropped
// at the clock's pace), against the same probe in a bare window of the same
// size over the same time. The probe is a 5 ms precise timer in the process:
// a stall is how late its shot comes. Goal: no stall over 20 ms.
//   bench_stall [ROUNDS]   (default 3; the median of the rounds is shown)
#include "app/layout.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using dorvella::app::MainWindow;

// Also times every event the UI thread handles: the longest one is the UI
// thread's own share of a stall, the rest of which is the machine giving the
// thread no core (other work on a loaded machine).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        longestEventMs = std::max(longestEventMs, double(clock.nsecsElapsed()) / 1e6);
        return handled;
    }
    double longestEventMs = 0.0;
};

constexpr int kProbeMs = 5;
constexpr double kGoalMs = 20.0;

// How late the probe's shots come, at the worst, while it runs.
class Probe {
public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kProbeMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            worst_ = std::max(worst_, now - last_ - kProbeMs);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0.0;
        worst_ = 0.0;
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return worst_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0.0, worst_ = 0.0;
};

// Runs the event loop until `done` holds, or for at most `limitMs`.
template <typename Done>
void runUntil(Done done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

const char* const kFixtures[] = {"sample.mp3", "sample.mp4", "sample.wav", "sample.m4a",
                                 "sample.avi", "sample.mid", "sample.au",  "sample.snd",
                                 "short.wav",  "sample.mp3"};

// One pass of the playlist; returns the worst stall and how long it took.
std::pair<double, qint64> playlistRound(const QString& media) {
    QTemporaryDir folder;
    int n = 0;
    for (const char* fixture : kFixtures)
        QFile::copy(media + QLatin1Char('/') + QLatin1String(fixture),
                    folder.filePath(QStringLiteral("%1 %2")
                                        .arg(++n, 2, 10, QLatin1Char('0'))
                                        .arg(QLatin1String(fixture))));
    // The lists start in the current folder, as they do for a user.
    QDir::setCurrent(folder.path());
    dorvella::player::EngineOptions engine;
    engine.audio = dorvella::player::AudioOutput::Clocked;
    MainWindow window(dorvella::FileSystem::real(), engine);
    window.timer1().setInterval(0);  // no ticks while the playlist is built
    window.show();
    auto* wmp = window.control<dorvella::player::PlayerWidget>(QStringLiteral("wmp"));
    unsigned long long failures = 0;
    QObject::connect(&window.player(), &dorvella::player::PlayerModel::itemFinished,
                     [&](dorvella::player::ItemOutcome outcome) {
                         if (outcome == dorvella::player::ItemOutcome::Failed) ++failures;
                     });
    // The lists read the folder off the UI thread.
    runUntil([&] { return window.reader().inFlight() == 0; }, 10000);
    auto* file1 = window.control<dorvella::FileListBox>(QStringLiteral("File1"));
    for (int i = 0; i < file1->count(); ++i) {
        file1->setListIndex(i);
        window.playlist().File1_Click();
    }
    runUntil([] { return false; }, 300);  // shown and settled

    Probe probe;
    QElapsedTimer clock;
    clock.start();
    probe.start();
    window.timer1().setInterval(500);
    // "Do nothing" stops the monitor at the last entry's last second.
    runUntil([&] { return !window.timer1().isRunning(); }, 120000);
    const double stall = probe.stop();
    if (failures > 0)
        std::printf("warning: %llu of the items failed: %s\n", failures,
                    qPrintable(wmp->statusText()));
    QDir::setCurrent(QDir::tempPath());
    return {stall, clock.elapsed()};
}

double bareRound(qint64 ms) {
    QWidget window;
    window.setFixedSize(dorvella::app::px(dorvella::app::kClientWidth),
                        dorvella::app::px(dorvella::app::kClientHeight));
    window.show();
    runUntil([] { return false; }, 300);
    Probe probe;
    probe.start();
    runUntil([] { return false; }, int(ms));
    return probe.stop();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString media = QStringLiteral(DORVELLA_MEDIA_DIR);
    std::vector<double> program, bare, events;
    for (int round = 0; round < rounds; ++round) {
        app.longestEventMs = 0.0;
        const auto [stall, ms] = playlistRound(media);
        program.push_back(stall);
        events.push_back(app.longestEventMs);
        bare.push_back(bareRound(ms));
        std::printf(
            "round %d: playlist of 10 in %lld ms, longest stall %.1f ms (longest event handled "
            "%.1f ms); bare window %.1f ms\n",
            round + 1, static_cast<long long>(ms), stall, events.back(), bare.back());
    }
    std::printf("longest event handled, median of the rounds: %.1f ms\n", median(events));
    const double p = median(program), b = median(bare);
    std::printf(
        "| longest UI stall, playlist of 10 advancing | %.1f ms | bare window %.1f ms | %+.1f ms | "
        "< %.0f ms | %s |\n",
        p, b, p - b, kGoalMs, p < kGoalMs ? "met" : "MISSED");
    return 0;
}

// The cost of one tick of the playback monitor (MainWindow::Timer1_Timer) on
// the real window (offscreen, audio dropped at the clock's pace), with nothing
// loaded and while the mp3 and the mp4 fixture play. Baseline, in the same
// run: the player's two reads that any tick must make (duration, then
// position). Also shown: the tick's share of its 500 ms period.
//   bench_tick [Google Benchmark options]   (default: median of 9 repetitions)
#include "app/mainwindow.h"
#include "opened.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using dorvella::RuntimeError;
using dorvella::app::MainWindow;
using dorvella::player::PlayerModel;

constexpr double kTickPeriodUs = 500000.0;

// Keeps the medians that Google Benchmark computes, to print the ratios after.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    MedianKeeper() : ConsoleReporter(OO_Tabular) {}  // no colours: the output goes to logs
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                       run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(reports);
    }
    struct Times {
        double real = 0.0, cpu = 0.0;  // microseconds
    };
    std::map<std::string, Times> medians;
};

// The two reads of a tick, with the failure that reading the duration of
// nothing raises.
void reads(PlayerModel& player) {
    double seconds = 0.0;
    try {
        seconds = player.duration();
    } catch (const RuntimeError&) {
    }
    seconds += player.currentPosition();
    benchmark::DoNotOptimize(seconds);
}

// Starts the playlist's one entry, as the first tick after adding it does.
void startEntry(MainWindow& w) {
    w.control<dorvella::ListBox>(QStringLiteral("List1"))->setListIndex(0);
    w.monitor().List1_Click();
}

// Puts the window in the wanted state: nothing loaded, or `file` playing as
// the only entry of the playlist.
void prepare(MainWindow& w, const QString& file) {
    w.player().setUrl(QString());
    w.playlist().Label1_DblClick();  // clears the playlist
    QApplication::processEvents();
    if (file.isEmpty()) return;
    auto* file1 = w.control<dorvella::FileListBox>(QStringLiteral("File1"));
    const QList<QListWidgetItem*> found = file1->findItems(file, Qt::MatchExactly);
    file1->setListIndex(found.isEmpty() ? 0 : file1->row(found.first()));
    w.playlist().File1_Click();
    startEntry(w);
    waitUntilOpened(w.player());
}

// While playing, starts the entry again before its end, outside the timing,
// so that every timed tick sees an item playing.
template <typename Body>
void whilePlaying(benchmark::State& state, MainWindow& w, Body body) {
    PlayerModel& player = w.player();
    const double length = player.duration();
    int n = 0;
    for (auto _ : state) {
        body();
        if (++n % 64 == 0 && player.currentPosition() > length - 0.4) {
            state.PauseTiming();
            startEntry(w);
            waitUntilOpened(player);
            state.ResumeTiming();
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    // The window starts in a folder that holds just the two fixtures.
    QTemporaryDir tmp;
    for (const char* name : {"sample.mp3", "sample.mp4"})
        QFile::copy(QStringLiteral(DORVELLA_MEDIA_DIR "/") + QLatin1String(name),
                    tmp.filePath(QLatin1String(name)));
    QDir::setCurrent(tmp.path());

    MainWindow w(dorvella::FileSystem::real(), {dorvella::player::AudioOutput::Clocked});
    w.show();
    // The lists read the folder off the UI thread.
    while (w.reader().inFlight() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    w.timer1().setInterval(0);  // the benchmark ticks; the timer must not as well
    PlayerModel* player = &w.player();
    auto* lblPS = w.control<dorvella::Label>(QStringLiteral("LblPS"));

    const auto idle = [&](auto body) {
        return [&w, body](benchmark::State& state) {
            prepare(w, QString());
            for (auto _ : state) body();
        };
    };
    const auto playing = [&](const char* file, auto body) {
        return [&w, file, body](benchmark::State& state) {
            prepare(w, QLatin1String(file));
            whilePlaying(state, w, body);
            prepare(w, QString());
        };
    };
    const auto reg = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    };
    reg("idle/reads", idle([player] { reads(*player); }));
    reg("idle/tick", idle([&w] { w.Timer1_Timer(); }));
    for (const char* file : {"sample.mp3", "sample.mp4"}) {
        const std::string ext =
            QString::fromLatin1(file).section(QLatin1Char('.'), -1).toStdString();
        static std::vector<std::string> names;  // RegisterBenchmark keeps the pointer
        names.push_back(ext + "/reads");
        reg(names.back().c_str(), playing(file, [player] { reads(*player); }));
        names.push_back(ext + "/tick");
        reg(names.back().c_str(), playing(file, [&w] { w.Timer1_Timer(); }));
        // The status text changes once a second: its repaint, at most once a tick.
        names.push_back(ext + "/tick+paint");
        reg(names.back().c_str(), playing(file, [&w, lblPS] {
                w.Timer1_Timer();
                lblPS->repaint();
            }));
    }

    MedianKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();

    const auto& m = keeper.medians;
    const auto has = [&](const std::string& name) { return m.count(name) > 0; };
    std::printf("\nOne tick (median of the repetitions; CPU time of the window's thread)\n");
    for (const std::string state : {"idle", "mp3", "mp4"}) {
        if (!has(state + "/tick") || !has(state + "/reads")) continue;
        const auto tick = m.at(state + "/tick");
        const auto base = m.at(state + "/reads");
        std::printf(
            "  %-5s tick %8.2f us cpu (%8.2f real)  reads alone %7.2f us  ratio %.2fx  "
            "share of the 500 ms period %.4f%%\n",
            state.c_str(), tick.cpu, tick.real, base.cpu, tick.cpu / base.cpu,
            100.0 * tick.cpu / kTickPeriodUs);
        if (has(state + "/tick+paint"))
            std::printf("  %-5s tick + status repaint %8.2f us cpu  share %.4f%%\n", state.c_str(),
                        m.at(state + "/tick+paint").cpu,
                        100.0 * m.at(state + "/tick+paint").cpu / kTickPeriodUs);
        const char* label = state == "idle"  ? "nothing loaded"
                            : state == "mp3" ? "mp3 playing"
                                             : "mp4 playing";
        std::printf(
            "| one tick, %s (Timer1_Timer) | %.1f us | the 2 reads %.1f us | %.2fx | nothing "
            "measurable (< 0.1%% of 500 ms): %.4f%% | %s |\n",
            label, tick.cpu, base.cpu, tick.cpu / base.cpu, 100.0 * tick.cpu / kTickPeriodUs,
            tick.cpu < 0.001 * kTickPeriodUs ? "met" : "MISSED");
    }
    return 0;
}

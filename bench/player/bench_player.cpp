// Plays one file through the player `wmp` as the program does (its own
// window at the player's size, desktop audio, the monitor's two reads every
// 500 ms) a number of times, for /usr/bin/time to measure. With --reads it
// times the monitor's reads instead; with --idle it shows the player with
// nothing loaded for a second (the floor under the playing figures).
#include "opened.h"
#include "player/player_model.h"
#include "player/player_widget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace dorvella::player;

namespace {

// The monitor's share of a tick: the duration, then the position.
void timeReads(PlayerModel& player) {
    constexpr int kRounds = 20000;
    double sink = 0.0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRounds; ++i) sink += player.duration() + player.currentPosition();
    const double each = double(clock.nsecsElapsed()) / kRounds / 1000.0;
    std::printf("duration + currentPosition: %.2f us a tick (checksum %.0f)\n", each, sink);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({QStringLiteral("repeat"), QStringLiteral("Plays the file N times."),
                       QStringLiteral("N"), QStringLiteral("1")});
    options.addOption({QStringLiteral("reads"), QStringLiteral("Times the monitor's reads.")});
    options.addOption({QStringLiteral("idle"), QStringLiteral("Loads nothing; quits after 1 s.")});
    options.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A media file."));
    options.process(app);
    const bool idle = options.isSet(QStringLiteral("idle"));
    if (options.positionalArguments().size() != (idle ? 0 : 1)) options.showHelp(2);
    const QString file = idle ? QString() : options.positionalArguments().constFirst();
    const auto repeat = options.value(QStringLiteral("repeat")).toULongLong();

    PlayerModel player;
    PlayerWidget view(player);
    view.resize(251, 212);
    view.show();
    // The items that failed or played to their end, as the player tells them.
    unsigned long long failures = 0, endings = 0;
    QObject::connect(&player, &PlayerModel::itemFinished, [&](ItemOutcome outcome) {
        ++(outcome == ItemOutcome::Failed ? failures : endings);
    });

    if (idle) {
        QTimer::singleShot(1000, &app, &QApplication::quit);
        return app.exec();
    }
    if (options.isSet(QStringLiteral("reads"))) {
        player.setUrl(file);
        if (!waitUntilOpened(player) || failures > 0) return 1;
        timeReads(player);
        return 0;
    }

    QTimer monitor;
    monitor.setInterval(500);
    QObject::connect(&monitor, &QTimer::timeout, &player, [&] {
        (void)player.duration();
        (void)player.currentPosition();
        if (failures > 0) {
            app.exit(1);
        } else if (endings >= repeat) {
            app.quit();
        } else if (endings > 0 && player.now().state == EngineState::Ended) {
            player.setUrl(file);
        }
    });
    player.setUrl(file);
    monitor.start();
    const int code = app.exec();
    std::printf("played %llu times, %llu failures\n", endings, failures);
    return code;
}

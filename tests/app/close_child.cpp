// A child process for the tests of closing the window: starts the real window,
// puts the path given into the player, and once the player is opening it (or
// playing, with "playing"), closes the window as a user would. The process
// must then end at once, whatever the player is stuck in.
//   close_child PATH [opening|playing]
#include "app/mainwindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool untilPlaying = argc > 2 && qstrcmp(argv[2], "playing") == 0;
    dorvella::player::EngineOptions engine;
    engine.audio = dorvella::player::AudioOutput::Clocked;
    dorvella::app::MainWindow window(dorvella::FileSystem::real(), engine);
    window.show();
    dorvella::player::PlayerModel& player = window.player();
    player.setUrl(path);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        const bool ready = untilPlaying ? player.position() > 0.2 : player.isOpening();
        if (!ready) return;
        watch.stop();
        std::fprintf(stdout, "closing\n");
        std::fflush(stdout);
        window.close();
    });
    watch.start(20);
    return QApplication::exec();
}

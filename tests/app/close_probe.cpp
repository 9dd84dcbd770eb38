// The program as a child process for tst_close (and tst_stopped_bus): plays
// the first media file of its working folder in the window, says "playing"
// once it plays, then closes the window as the close box does, says what the
// player shows once the event loop has ended, and ends as the program does.
#include "app/mainwindow.h"
#include "app/process_exit.h"
#include "browsing.h"
#include "player/media.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace dorvella;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    auto window = std::make_unique<app::MainWindow>(FileSystem::real(), media::clocked());
    window->show();
    auto* wmp = window->control<player::PlayerWidget>(QStringLiteral("wmp"));
    app::MainWindow* shown = window.get();
    QObject::connect(&window->player(), &player::PlayerModel::changed, shown,
                     [shown, told = false](const player::PlayerState& now) mutable {
                         if (told || !now.playingOrOpening()) return;
                         told = true;
                         std::printf("playing\n");
                         std::fflush(stdout);
                         QTimer::singleShot(0, shown, [shown] { shown->close(); });
                     });
    // The lists read the folder off the UI thread. The first tick starts the entry.
    if (!browsing::waitForListings(window->reader(), 60000)) return 3;
    window->control<FileListBox>(QStringLiteral("File1"))->setListIndex(0);
    window->playlist().File1_Click();
    const int code = QApplication::exec();
    std::printf("ended: %s\n", qPrintable(wmp->statusText()));
    std::fflush(stdout);
    window.reset();
    return app::endOfProgram(code);
}

// The program as a child process for tst_close: plays the first media file of
// its working folder in the window, says "playing" once it plays, then closes
// the window as the close box does, and says what the player shows once the
// event loop has ended.
#include "app/mainwindow.h"
#include "browsing.h"
#include "playback/media.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

using namespace dorvella;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app::MainWindow window(FileSystem::real(), media::clocked());
    window.show();
    auto* wmp = window.control<playback::PlayerWidget>(QStringLiteral("wmp"));
    QObject::connect(wmp, &playback::PlayerWidget::playingChanged, &window,
                     [&window](bool playing, bool) {
                         if (!playing) return;
                         std::printf("playing\n");
                         std::fflush(stdout);
                         QTimer::singleShot(0, &window, [&window] { window.close(); });
                     });
    // The lists read the folder off the UI thread. The first tick starts the entry.
    if (!browsing::waitForListings(window.reader(), 60000)) return 3;
    window.control<FileListBox>(QStringLiteral("File1"))->setListIndex(0);
    window.playlist().File1_Click();
    const int code = QApplication::exec();
    std::printf("ended: %s\n", qPrintable(wmp->statusText()));
    return code;
}

#include "app/ending.h"
#include "app/mainwindow.h"
#include "core/version.h"
#include "platform/accessibility.h"
#include "platform/signals.h"
#include "playback/wmp/engine.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kHelp =
    "Usage: dorvella [--help | --version]\n"
    "\n"
    "Dorvella plays a list of media files one after another, then shuts the\n"
    "computer down, restarts it, or does nothing, as chosen in its window.\n"
    "Build the playlist in the window: no files are taken from the command line.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The help document Dorvella.pdf opens from the window's Help picture;\n"
    "see also the manual page dorvella(1).\n";

// --help and --version are answered before Qt starts, so that they need no
// display. Returns whether one was asked for (and answered).
bool answeredCommandLine(int argc, char* argv[]) {
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        help = help || std::strcmp(argv[i], "--help") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    if (help)
        std::fputs(kHelp, stdout);
    else if (version)
        std::printf("Dorvella %s\n", dorvella::kVersion);
    return help || version;
}

}  // namespace

int main(int argc, char* argv[]) {
    dorvella::platform::ignoreBrokenPipes();
    if (answeredCommandLine(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
    dorvella::platform::startAccessibilityBusCheck();
    // GStreamer starts up beside Qt and the window rather than after them.
    dorvella::playback::startMediaFramework();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvella"));
    QApplication::setApplicationVersion(QString::fromUtf8(dorvella::kDisplayVersion));
    // Matches the installed desktop entry, so docks show the right icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(dorvella::kAppId));
    // Without a desktop icon theme Qt looks the standard icons (folders,
    // media buttons) up in "hicolor", which holds applications' own icons
    // and none of these: reading its index of some 370 folders to find
    // nothing took 5 ms of every start. Qt's built-in icons show either way.
    if (QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeSearchPaths({QStringLiteral(":/no-icon-theme")});
    dorvella::platform::keepAccessibilityOffASilentBus();
    const int code = [] {
        dorvella::app::MainWindow window;
        window.show();
        return QApplication::exec();
    }();
    return dorvella::app::endOfProgram(code);
}

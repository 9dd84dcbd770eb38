#include "app/mainwindow.h"
#include "app/process_exit.h"
#include "core/version.h"
#include "platform/accessibility.h"
#include "platform/signals.h"
#include "player/engine.h"

#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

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

// The window never reads its command line; a file name or an unknown option
// is said to be ignored, in one line, and the window starts all the same.
void warnAboutIgnoredArguments(int argc) {
    if (argc > 1)
        std::fputs(
            "dorvella: Dorvella takes no files or options: build the playlist in its window "
            "(see dorvella --help)\n",
            stderr);
}

// Without a display Qt ends the program with qFatal: an abort (status 134),
// after its platform plugins' warnings and a hint to reinstall. While the
// application starts, Qt's messages are held back: a fatal one becomes one
// line and exit status 1; otherwise they are passed on once it has started.
namespace display_start {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QMutex mutex;
std::vector<Held> held;
QtMessageHandler previous = nullptr;

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(
            "dorvella: no display to show the window on "
            "(neither DISPLAY nor WAYLAND_DISPLAY leads to one)\n",
            stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const QMutexLocker lock(&mutex);
    held.push_back({type, QByteArray(context.category ? context.category : "default"), text});
}

void begin() {
    previous = qInstallMessageHandler(hold);
}

void end() {
    qInstallMessageHandler(previous);
    std::vector<Held> messages;
    {
        const QMutexLocker lock(&mutex);
        messages = std::exchange(held, {});
    }
    for (const Held& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace display_start

}  // namespace

int main(int argc, char* argv[]) {
    dorvella::platform::ignoreBrokenPipes();
    if (answeredCommandLine(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
    warnAboutIgnoredArguments(argc);
    dorvella::platform::startAccessibilityBusCheck();
    // GStreamer starts up beside Qt and the window rather than after them.
    dorvella::player::startMediaFramework();
    display_start::begin();
    QApplication app(argc, argv);
    display_start::end();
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
    // QAccessible::isActive() makes Qt's screen-reader bridge, should it not exist yet.
    dorvella::platform::keepAccessibilityOffASilentBus([] { QAccessible::isActive(); });
    const int code = [] {
        dorvella::app::MainWindow window;
        window.show();
        return QApplication::exec();
    }();
    return dorvella::app::endOfProgram(code);
}

#include "app/mainwindow.h"
#include "playback/engine.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    // GStreamer starts up beside Qt and the window rather than after them.
    dorvella::playback::startMediaFramework();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvella"));
    QApplication::setApplicationVersion(QStringLiteral("1.00.0002"));
    // Matches the installed desktop entry, so docks show the right icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Dorvella"));
    // Without a desktop icon theme Qt looks the standard icons (folders,
    // media buttons) up in "hicolor", which holds applications' own icons
    // and none of these: reading its index of some 370 folders to find
    // nothing took 5 ms of every start. Qt's built-in icons show either way.
    if (QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeSearchPaths({QStringLiteral(":/no-icon-theme")});
    dorvella::app::MainWindow window;
    window.show();
    return QApplication::exec();
}

#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvella"));
    QApplication::setApplicationVersion(QStringLiteral("1.00.0002"));
    // Matches the installed desktop entry, so docks show the right icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Dorvella"));
    dorvella::app::MainWindow window;
    window.show();
    return QApplication::exec();
}

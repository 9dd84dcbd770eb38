#include "document.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dorvella::platform {

QString applicationFolder() {
    // The kernel's link to the running executable; canonical so that a
    // program started through a symbolic link finds the files beside the real one.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!executable.isEmpty()) return QFileInfo(executable).absolutePath();
    // No /proc (or the executable was replaced while running).
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

}  // namespace dorvella::platform

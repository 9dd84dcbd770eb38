#include "filename.h"

#include <QDir>

namespace dorvella::platform {

// Windows names are UTF-16: the text is the name, with nothing to carry.
QString nameFromDisk(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

QByteArray nameOnDisk(const QString& name) {
    return name.toUtf8();
}

QString currentFolder() {
    return QDir::currentPath();
}

// GLib's file names are UTF-8 on Windows, whatever the ANSI code page is.
QByteArray glibFileName(const QString& path) {
    return path.toUtf8();
}

}  // namespace dorvella::platform

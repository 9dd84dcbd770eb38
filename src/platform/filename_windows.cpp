#include "filename.h"

namespace dorvella::platform {

// GLib's file names are UTF-8 on Windows, whatever the ANSI code page is.
QByteArray glibFileName(const QString& path) {
    return path.toUtf8();
}

}  // namespace dorvella::platform

#include "volume.h"

#include <QDir>

namespace dorvella::platform {

QString volumeOf(const QString& path) {
    // The current folder is a string the process keeps; reading it touches no drive.
    return windowsVolumeOf(path, QDir::currentPath());
}

}  // namespace dorvella::platform

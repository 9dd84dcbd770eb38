#include "volume.h"

#include "mountinfo.h"

#include <QFile>

#include <unistd.h>
#include <climits>

namespace dorvella::platform {

namespace {

// The process's current folder as the kernel keeps it: getcwd() answers from
// the kernel's own records of the folder without asking its drive.
QString currentFolder() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return QStringLiteral("/");
    return QFile::decodeName(buffer);
}

}  // namespace

QString volumeOf(const QString& path) {
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : currentFolder() + QLatin1Char('/') + path;
    return mountPointOf(readMountInfo(), absolute);
}

}  // namespace dorvella::platform

#include "volume.h"

#include "filename.h"
#include "mountinfo.h"

namespace dorvella::platform {

QString volumeOf(const QString& path) {
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : currentFolder() + QLatin1Char('/') + path;
    return mountPointOf(readMountInfo(), absolute);
}

}  // namespace dorvella::platform

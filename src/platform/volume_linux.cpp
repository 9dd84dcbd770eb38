/*
 * Finds a path's mount point: relative paths are joined to the current folder, and links are
 * resolved against the mount table before matching.
 */
#include "volume.h"

#include "filename.h"
#include "links.h"
#include "mountinfo.h"

namespace dorvella::platform {

QString volumeOf(const QString& path) {
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : currentFolder() + QLatin1Char('/') + path;
    const std::vector<Mount> mounts = readMountInfo();
    return mountPointOf(mounts, withoutLinks(mounts, absolute));
}

}  // namespace dorvella::platform

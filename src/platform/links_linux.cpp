#include "links.h"

#include "filename.h"

#include <QByteArrayList>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>

namespace dorvella::platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit before ELOOP

const Mount* mountOf(const std::vector<Mount>& mounts, const QString& path) {
    const QString point = mountPointOf(mounts, path);
    const Mount* found = nullptr;
    // The last of several mounts on one point is the one seen.
    for (const Mount& m : mounts)
        if (m.point == point) found = &m;
    return found;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder == "/" ? "/" + name : folder + '/' + name;
}

}  // namespace

bool answersLocally(const Mount& mount) {
    const QString& type = mount.type;
    if (type.startsWith(QLatin1String("fuse"))) return false;  // fuse, fuseblk, fuse.sshfs...
    for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "ceph",
                               "glusterfs", "afs", "coda", "lustre", "davfs", "autofs", "virtiofs"})
        if (type == QLatin1String(remote)) return false;
    return true;
}

QString withoutLinks(const std::vector<Mount>& mounts, const QString& absolutePath) {
    // Components still to walk, the next one last.
    QByteArrayList pending = nameOnDisk(absolutePath).split('/');
    std::reverse(pending.begin(), pending.end());
    QByteArray resolved = "/";  // free of links and of "..", as far as walked
    int links = 0;
    bool looking = !mounts.empty();
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeLast();
        if (name.isEmpty() || name == ".") continue;
        if (name == "..") {
            const qsizetype cut = resolved.lastIndexOf('/');
            resolved.truncate(cut <= 0 ? 1 : cut);
            continue;
        }
        const QByteArray next = joined(resolved, name);
        if (looking) {
            const Mount* mount = mountOf(mounts, nameFromDisk(next));
            looking = mount && answersLocally(*mount);
        }
        struct stat st {};
        if (!looking || ::lstat(next.constData(), &st) != 0) {
            // Past a component that is not there, only the text is left to go on.
            looking = false;
            resolved = next;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = next;
            continue;
        }
        if (++links > kMaxLinks) {
            looking = false;
            resolved = next;
            continue;
        }
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(next.constData(), target.data(), target.size());
        if (length <= 0 || length >= target.size()) {
            looking = false;  // changed or gone meanwhile
            resolved = next;
            continue;
        }
        target.truncate(length);
        QByteArrayList parts = target.split('/');
        std::reverse(parts.begin(), parts.end());
        pending += parts;
        if (target.startsWith('/')) resolved = "/";
    }
    return nameFromDisk(resolved);
}

}  // namespace dorvella::platform

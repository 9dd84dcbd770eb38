// The Linux mount table, read from /proc/self/mountinfo: procfs answers from
// the kernel's own records, so reading it never waits on a drive. Linux only
// (mountinfo_linux.cpp).
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace dorvella::platform {

struct Mount {
    QString point;   // the mount point, unescaped, carried as nameFromDisk() carries names
    QString type;    // the file system type ("ext4", "nfs", "fuse.sshfs"...)
    QString source;  // the device or share, unescaped
};

// The mounts in the text of a mountinfo file, in its order. Lines that do not
// have the shape of a mount are left out.
std::vector<Mount> parseMountInfo(const QByteArray& text);

// The mounts of this process now; none when the table cannot be read.
std::vector<Mount> readMountInfo();

// The longest mount point that is the path itself or a folder above it; "/"
// when there is none. Looks at the strings only: the absolute path is cleaned
// lexically first ("..", ".", "//", a trailing "/"), links are not followed.
QString mountPointOf(const std::vector<Mount>& mounts, const QString& absolutePath);

}  // namespace dorvella::platform

#include "drives.h"

#include "filename.h"
#include "links.h"
#include "mountinfo.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace dorvella::platform {

namespace {

bool isUnder(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isBrowsable(const Mount& m) {
    if (m.point == QLatin1String("/")) return true;
    static const std::set<QString> pseudo = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),
        QStringLiteral("devtmpfs"),    QStringLiteral("devpts"),
        QStringLiteral("tmpfs"),       QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("pstore"),      QStringLiteral("bpf"),
        QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),
        QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),
        QStringLiteral("efivarfs"),    QStringLiteral("ramfs"),
        QStringLiteral("rpc_pipefs"),  QStringLiteral("nsfs"),
        QStringLiteral("overlay"),     QStringLiteral("squashfs"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("devfs"),       QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd")};
    if (pseudo.count(m.type)) return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/lib", "/run"}) {
        if (isUnder(m.point, QLatin1String(system))) {
            // Removable media are mounted under /run/media by udisks.
            return isUnder(m.point, QStringLiteral("/run/media"));
        }
    }
    return true;
}

// Mount points listed last: a drive that has gone since then is "unavailable",
// not a missing folder. Listings run on threads of their own: one lock.
class ListedDrives {
public:
    void add(const QString& drive) {
        const std::lock_guard lock(mutex_);
        drives_.insert(drive);
    }
    template <typename Iterator>
    void add(Iterator first, Iterator last) {
        const std::lock_guard lock(mutex_);
        drives_.insert(first, last);
    }
    bool contains(const QString& drive) const {
        const std::lock_guard lock(mutex_);
        return drives_.count(drive) != 0;
    }

private:
    mutable std::mutex mutex_;
    std::set<QString> drives_;
};

ListedDrives& listedDrives() {
    static ListedDrives drives;
    return drives;
}

// The errno of a failed listing, except where the caller must tell a gone
// device from a missing folder.
std::error_code folderError(int code, const QString& folder) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            // A drive listed before whose mount point has gone.
            if (listedDrives().contains(folder))
                return std::make_error_code(std::errc::no_such_device);
            break;
        case ENOMEDIUM:
        case ESTALE:
        case EHOSTDOWN:
            // Linux's own ways of saying the device is gone; no portable name.
            return std::make_error_code(std::errc::no_such_device);
        default:
            break;
    }
    return {code, std::generic_category()};
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

struct FileDescriptor {
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    const int fd;
};

// The kernel marks /proc/self/mountinfo as an exceptional condition for
// poll() after each change of the mount table, once per change.
class MountWatch : public QObject {
public:
    MountWatch(int fd, std::function<void()> changed)
        : file_(fd), notifier_(fd, QSocketNotifier::Exception), changed_(std::move(changed)) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { changed_(); });
    }

private:
    FileDescriptor file_;  // closed after the notifier that watches it has gone
    QSocketNotifier notifier_;
    std::function<void()> changed_;
};

}  // namespace

QString separator() {
    return QStringLiteral("/");
}

std::vector<QString> listDrives() {
    std::vector<QString> drives;
    std::set<QString> seen;
    for (const Mount& m : readMountInfo()) {
        if (isBrowsable(m) && seen.insert(m.point).second) drives.push_back(m.point);
    }
    std::sort(drives.begin(), drives.end());
    listedDrives().add(drives.begin(), drives.end());
    return drives;
}

QString driveOf(const QString& folder) {
    const std::vector<Mount> mounts = readMountInfo();
    const QString best = mountPointOf(mounts, withoutLinks(mounts, cleanFolder(folder)));
    listedDrives().add(best);
    return best;
}

std::error_code changeDrive(const QString& drive) {
    listedDrives().add(cleanFolder(drive));
    // Checked as entering it would be, without entering it: a working folder
    // on a drive keeps it from being unmounted.
    const QByteArray path = nameOnDisk(drive);
    int code = 0;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        code = errno;
    else if (!S_ISDIR(st.st_mode))
        code = ENOTDIR;
    else if (::access(path.constData(), X_OK) != 0)
        code = errno;
    if (code == 0) return {};
    return {code, std::generic_category()};
}

std::unique_ptr<QObject> watchDrives(std::function<void()> changed) {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::make_unique<QObject>();  // nothing to watch: the drop-down still re-reads
    return std::make_unique<MountWatch>(fd, std::move(changed));
}

std::vector<FolderEntry> listFolder(const QString& folder, std::error_code& error) {
    error.clear();
    const QByteArray base = nameOnDisk(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(base.constData()));
    if (!dir) {
        error = folderError(errno, cleanFolder(folder));
        return {};
    }
    const int dirFd = ::dirfd(dir.get());
    std::optional<std::vector<Mount>> mounts;  // read at the first link

    std::vector<FolderEntry> entries;
    for (;;) {
        // NULL is both the end and a failure (a stick pulled out part-way);
        // only errno tells them apart, read before any other call can change it.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            const int code = errno;
            if (code != 0) {
                error = folderError(code, cleanFolder(folder));
                return {};
            }
            break;
        }
        if (e->d_name[0] == '.') continue;  // hidden, and . and ..
        // Every name, UTF-8 or not, carried so that it opens again.
        QString name = nameFromDisk(QByteArrayView(e->d_name));
        bool isFolder = e->d_type == DT_DIR;
        QString leadsTo;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                // Following the link would wait on its target's drive, which
                // may be a dead share: where it leads is found without that.
                if (!mounts) mounts = readMountInfo();
                const QString target =
                    withoutLinks(*mounts, cleanFolder(folder) + QLatin1Char('/') + name);
                const QString point = mountPointOf(*mounts, target);
                const auto mount = std::find_if(mounts->rbegin(), mounts->rend(),
                                                [&](const Mount& m) { return m.point == point; });
                if (target == point && point != QLatin1String("/")) {
                    isFolder = true;  // a mount point is a folder, whatever the drive does
                } else if (mount != mounts->rend() && !answersLocally(*mount)) {
                    leadsTo = target;
                } else {
                    if (::fstatat(dirFd, e->d_name, &st, 0) != 0) continue;  // dangling link
                    isFolder = S_ISDIR(st.st_mode);
                }
            } else {
                isFolder = S_ISDIR(st.st_mode);
            }
        } else if (e->d_type != DT_REG && e->d_type != DT_DIR) {
            continue;  // devices, pipes, sockets
        }
        entries.push_back({std::move(name), isFolder, std::move(leadsTo)});
    }
    return entries;
}

bool isFolder(const QString& path, std::error_code& error) {
    error.clear();
    struct stat st {};
    if (::stat(nameOnDisk(path).constData(), &st) != 0) {
        error = folderError(errno, QString());
        return false;
    }
    return S_ISDIR(st.st_mode);
}

QString cleanFolder(const QString& folder) {
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString parentFolder(const QString& folder) {
    const QString path = cleanFolder(folder);
    if (path == QLatin1String("/")) return {};
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

}  // namespace dorvella::platform

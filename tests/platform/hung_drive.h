// hung_fs.py (a FUSE file system whose every stat waits for ever, as a dead
// network share does) mounted on a folder; killed and unmounted when this
// goes, which also frees anything waiting on it. Needs root, /dev/fuse and
// python3-fusepy: mounted() tells whether it came up.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <unistd.h>

// Why a test's FUSE drive cannot be mounted here; empty when it can.
inline QString fuseUnavailable() {
    if (::geteuid() != 0) return QStringLiteral("mounting a FUSE drive needs root here");
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) return QStringLiteral("no /dev/fuse");
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import fusepy")}) != 0)
        return QStringLiteral("fusepy is missing (Debian package python3-fusepy)");
    return {};
}

inline bool isMountPoint(const QString& folder) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    QByteArray escaped = QFile::encodeName(folder);
    escaped.replace(' ', "\\040");
    return table.readAll().contains(" " + escaped + " ");
}

class HungDrive {
public:
    HungDrive(const QString& script, const QString& point) : point_(point) {
        fs_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fs_.start(QStringLiteral("/usr/bin/python3"), {script, point});
    }
    ~HungDrive() {
        fs_.kill();
        fs_.waitForFinished();
        // As root, without the fuse tools (whose package conflicts with fuse3).
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), point_});
    }
    HungDrive(const HungDrive&) = delete;
    HungDrive& operator=(const HungDrive&) = delete;
    const QProcess& process() const { return fs_; }

    // Waits until it is mounted or its process has ended; whether it is mounted.
    bool mounted() const {
        [this] { QTRY_VERIFY(isMountPoint(point_) || fs_.state() == QProcess::NotRunning); }();
        return isMountPoint(point_);
    }

private:
    QString point_;
    QProcess fs_;
};

// A bind mount of one folder on another, standing in for a USB stick. Root
// may make one here and in CI; where the machine does not allow it, the tests
// that need one skip.
#pragma once

#include "platform/filename.h"

#include <QByteArray>
#include <QString>

#include <sys/mount.h>
#include <cerrno>

class BindMount {
public:
    BindMount(const QString& source, const QString& point)
        : point_(dorvella::platform::nameOnDisk(point)) {
        mounted_ = ::mount(dorvella::platform::nameOnDisk(source).constData(), point_.constData(),
                           nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (mounted_) ::umount2(point_.constData(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    // Unmounts as `umount` does: 0, or the error (EBUSY: "target is busy").
    int unmount() {
        if (::umount2(point_.constData(), 0) != 0) return errno;
        mounted_ = false;
        return 0;
    }

private:
    QByteArray point_;
    bool mounted_ = false;
};

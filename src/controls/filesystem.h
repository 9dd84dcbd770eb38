// The drive and folder operations the browser controls use. The default is
// the platform's; tests put a stand-in in its place to fail on purpose.
#pragma once

#include "platform/drives.h"

namespace dorvella {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::vector<QString> listDrives() const { return platform::listDrives(); }
    virtual QString driveOf(const QString& folder) const { return platform::driveOf(folder); }
    virtual void changeDrive(const QString& drive) const { platform::changeDrive(drive); }
    virtual std::vector<platform::FolderEntry> listFolder(const QString& folder) const {
        return platform::listFolder(folder);
    }
    virtual std::unique_ptr<QObject> watchDrives(std::function<void()> changed) const {
        return platform::watchDrives(std::move(changed));
    }

    static const FileSystem& real() {
        static const FileSystem instance;
        return instance;
    }
};

}  // namespace dorvella

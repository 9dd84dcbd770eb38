// The drive and folder operations the browser controls use. The default is
// the platform's, its failures raised as run-time errors (platform_errors.h);
// tests put a stand-in in its place to fail on purpose.
#pragma once

#include "controls/platform_errors.h"
#include "core/runtime.h"
#include "platform/drives.h"

namespace dorvella {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::vector<QString> listDrives() const { return platform::listDrives(); }
    virtual QString driveOf(const QString& folder) const { return platform::driveOf(folder); }
    // Raises 70 when the drive may not be entered, 68 when it cannot be reached.
    virtual void changeDrive(const QString& drive) const {
        if (const std::error_code error = platform::changeDrive(drive))
            raiseError(driveErrorNumber(error));
    }
    // Raises 76 for a missing folder, 70 for one that may not be read, 68 when
    // its drive cannot be reached (also part-way), 75 for any other failure.
    virtual std::vector<platform::FolderEntry> listFolder(const QString& folder) const {
        std::error_code error;
        std::vector<platform::FolderEntry> entries = platform::listFolder(folder, error);
        if (error) raiseError(folderErrorNumber(error));
        return entries;
    }
    // Whether what an entry's `leadsTo` names is a folder; raises as
    // listFolder does. Asks that path's drive.
    virtual bool isFolder(const QString& path) const {
        std::error_code error;
        const bool folder = platform::isFolder(path, error);
        if (error) raiseError(folderErrorNumber(error));
        return folder;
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

// Drives and folders as the browser lists them. One implementation per
// platform (drives_linux.cpp, drives_windows.cpp), chosen by CMake. Every
// function but watchDrives is safe on any thread: the browser reads storage
// on threads of its own.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace dorvella::platform {

// The separator the program writes between a folder and a file name.
QString separator();

// The drives a person would browse. On Linux each is a mount point, used
// unchanged as the folder to make current and as a folder path.
std::vector<QString> listDrives();

// The drive that holds this folder: the one it really lives on, its links
// resolved without waiting on a drive that may hang (Linux: links.h).
QString driveOf(const QString& folder);

// Checks that the drive can be reached; returns why not, or an empty code.
// Linux gives the errno of the check (EACCES or EPERM when it may not be
// entered); Windows gives no_such_device for every failure. Linux leaves the
// process's working folder where it is, so that browsing never keeps a drive
// busy; Windows makes the drive the process's current drive.
std::error_code changeDrive(const QString& drive);

// Calls `changed` on the user-interface thread each time the drives may have
// changed (Linux: the mount table changed; Windows: a device arrived or left),
// for as long as the returned object lives. No polling timer.
std::unique_ptr<QObject> watchDrives(std::function<void()> changed);

struct FolderEntry {
    FolderEntry(QString entryName = {}, bool folder = false, QString target = {})
        : name(std::move(entryName)), isFolder(folder), leadsTo(std::move(target)) {}

    QString name;
    bool isFolder = false;
    // Set for a link into a drive that may not answer at once (a network
    // share, a FUSE file system) below its mount point: where it leads, whose
    // kind only that drive can tell (isFolder()); isFolder stays false until
    // then. Empty for every other entry, whose kind is known.
    QString leadsTo;
};

// The visible entries of a folder (hidden and system entries left out), every
// name as nameFromDisk() carries it (filename.h), also one that is not valid
// UTF-8. Holds nothing open once it returns. On failure returns no
// entries and sets `error` (cleared on success): no_such_file_or_directory
// (Linux: or not_a_directory) for a missing folder, permission_denied for one
// that may not be read, no_such_device when its drive cannot be reached, also
// for a listed drive whose mount point has gone. Other device failures keep
// their errno where it has a portable name (io_error, not_connected,
// timed_out...); Linux's own (no medium, a stale handle, a host down) come as
// no_such_device. Anything else is the errno, or on Windows the system's error
// code. A listing that fails part-way fails as a whole.
std::vector<FolderEntry> listFolder(const QString& folder, std::error_code& error);

// Whether a path, its links followed, is a folder; false with `error` set
// when that cannot be told. Asks the path's drive, which may wait.
bool isFolder(const QString& path, std::error_code& error);

// The canonical absolute form of a folder path: no trailing separator except at a root.
QString cleanFolder(const QString& folder);

// The folder above, or an empty string at a root.
QString parentFolder(const QString& folder);

}  // namespace dorvella::platform

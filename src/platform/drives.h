// Drives and folders as the browser lists them. One implementation per
// platform (drives_linux.cpp, drives_windows.cpp), chosen by CMake.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace dorvella::platform {

// The separator the program writes between a folder and a file name.
QString separator();

// The drives a person would browse. On Linux each is a mount point, used
// unchanged as the folder to make current and as a folder path.
std::vector<QString> listDrives();

// The drive that holds this folder.
QString driveOf(const QString& folder);

// Checks that the drive can be reached: raises 70 when it may not be entered
// and 68 for any other failure. Linux leaves the process's working folder
// where it is, so that browsing never keeps a drive busy; Windows makes the
// drive the process's current drive.
void changeDrive(const QString& drive);

// Calls `changed` on the user-interface thread each time the drives may have
// changed (Linux: the mount table changed; Windows: a device arrived or left),
// for as long as the returned object lives. No polling timer.
std::unique_ptr<QObject> watchDrives(std::function<void()> changed);

struct FolderEntry {
    QString name;
    bool isFolder = false;
};

// The visible entries of a folder (hidden and system entries left out; names
// that cannot round-trip to the bytes on disk left out, since they could not
// be opened again). Raises 76 for a missing folder, 70 for one that may not
// be read, 68 when its drive cannot be reached, also when the listing fails
// part-way. Holds nothing open once it returns.
std::vector<FolderEntry> listFolder(const QString& folder);

// A path as the bytes GLib and GStreamer take for a file name: the bytes on
// disk on Linux, UTF-8 on Windows.
QByteArray glibFileName(const QString& path);

// The canonical absolute form of a folder path: no trailing separator except at a root.
QString cleanFolder(const QString& folder);

// The folder above, or an empty string at a root.
QString parentFolder(const QString& folder);

}  // namespace dorvella::platform

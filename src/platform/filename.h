// File names as the media libraries take them. One implementation per
// platform (filename_linux.cpp, filename_windows.cpp), chosen by CMake.
#pragma once

#include <QByteArray>
#include <QString>

namespace dorvella::platform {

// A path as the bytes GLib and GStreamer take for a file name: the bytes on
// disk on Linux, UTF-8 on Windows.
QByteArray glibFileName(const QString& path);

}  // namespace dorvella::platform

// File names as the program carries them, as the disk and the media libraries
// take them, and as the user sees them. The mapping between a name's bytes and
// its text lives here and nowhere else: one implementation per platform
// (filename_linux.cpp, filename_windows.cpp), chosen by CMake; the visible
// form is the same everywhere (filename.cpp).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace dorvella::platform {

// A name (or path) read from the disk, as the text the program carries.
// Linux names are bytes, usually UTF-8 but not always (old archives, other
// systems, some shares): each byte that is not part of valid UTF-8 is carried
// as the lone surrogate U+DC80..U+DCFF, so that no name is lost and
// nameOnDisk() gives the very same bytes back. Windows names are UTF-16 and
// come as they are.
QString nameFromDisk(QByteArrayView bytes);

// The bytes of a name or path on the disk: the inverse of nameFromDisk().
QByteArray nameOnDisk(const QString& name);

// The process's current folder, carried as nameFromDisk() carries names.
QString currentFolder();

// A path as the bytes GLib and GStreamer take for a file name: the bytes on
// disk on Linux, UTF-8 on Windows.
QByteArray glibFileName(const QString& path);

// A name as it is shown (lists, tooltips, the status line): each byte that
// did not decode as "\xE9", and control characters and other invisible ones
// as visible signs, so that what is shown never hides part of the name.
QString visibleName(const QString& name);

}  // namespace dorvella::platform

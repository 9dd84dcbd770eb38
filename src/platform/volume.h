// The drive a file lies on, told without waiting on it, so that it answers at
// once even for a drive that has hung. One implementation per platform
// (volume_linux.cpp, volume_windows.cpp), chosen by CMake; the Windows rule is
// also a plain function of the strings (volume.cpp), built on both platforms
// so that it is tested on Linux too.
#pragma once

#include <QString>

namespace dorvella::platform {

// The drive that holds this file: the one it really lives on, its symbolic
// links resolved, so that `~/Music/nas/x.mp3` with `nas -> /mnt/nas` lies on
// /mnt/nas. Nothing on a drive that may hang is read, so that a dead network
// share cannot hold up the caller. The path is made absolute against the
// current folder. Linux: links are read with lstat and readlink on local
// drives only (links.h); then the longest mount point in the mount table that
// is the path or a folder above it, "/" when none is; the table is read at
// each call, from procfs, which never waits on a drive. Windows: windowsVolumeOf against the
// current folder. Safe on any thread.
QString volumeOf(const QString& path);

// The Windows volume of a path, from the string: "C:\x\y" -> "c:",
// "\\server\share\x" -> "\\server\share", "\\?\C:\x" -> "c:",
// "\\?\UNC\server\share\x" -> "\\server\share"; "/" is taken for "\". Case
// folded, so that one drive always gives the same text. A path that names no
// drive ("x\y", "\x") takes the drive of `currentFolder`; empty when that
// names none either.
QString windowsVolumeOf(const QString& path, const QString& currentFolder);

}  // namespace dorvella::platform

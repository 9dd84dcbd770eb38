#!/usr/bin/python3
"""A network drive whose server stops answering and comes back: while the file
FLAG exists, every request on the drive waits; once FLAG is gone, the waiting
requests and all later ones are answered. The drive holds a folder "music"
with two empty media files, "clip.wav" and "song.mp3". When the process that
started it goes, it fails what waits and ends, unmounting the drive.
Usage: stopping_fs.py MOUNTPOINT FLAG (runs in the foreground until killed)."""
import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

sys.dont_write_bytecode = True  # nothing written beside the tests
from fuse_parent import end_with_parent, orphaned  # noqa: E402

FOLDERS = {"/": ["music"], "/music": ["clip.wav", "song.mp3"]}
FILES = {"/music/clip.wav", "/music/song.mp3"}




class Stopping(Operations):
    def __init__(self, flag):
        self.flag = flag

    def answer_when_back(self):
        while os.path.exists(self.flag):
            if orphaned():
                raise FuseOSError(errno.EIO)
            time.sleep(0.02)

    def getattr(self, path, fh=None):
        self.answer_when_back()
        if path in FOLDERS:
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path in FILES:
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": 0}
        raise FuseOSError(errno.ENOENT)

    def opendir(self, path):
        self.answer_when_back()
        return 0

    def readdir(self, path, fh):
        self.answer_when_back()
        if path not in FOLDERS:
            raise FuseOSError(errno.ENOENT)
        return [".", ".."] + FOLDERS[path]


if __name__ == "__main__":
    end_with_parent()
    FUSE(Stopping(sys.argv[2]), sys.argv[1], foreground=True, nothreads=True)

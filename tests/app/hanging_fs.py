#!/usr/bin/python3
"""A network share holding real files whose server stops answering reads
mid-item, as a NAS that stalls does: a read-only view of the folder SOURCE in
which, while the file FLAG exists, every read of a file waits (names, sizes
and listings still answer). Every read comes here (direct_io), never from the
kernel's cache. When the process that started it goes, what waits fails and
it ends, unmounting the share.
Usage: hanging_fs.py SOURCE MOUNTPOINT FLAG (runs in the foreground until killed)."""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

sys.dont_write_bytecode = True  # nothing written beside the tests
from fuse_parent import end_with_parent, orphaned  # noqa: E402


class Hanging(Operations):
    def __init__(self, source, flag):
        self.source = source
        self.flag = flag

    def real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self.real(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        keys = ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime",
                "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self.real(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        while os.path.exists(self.flag):
            if orphaned():
                raise FuseOSError(errno.EIO)
            time.sleep(0.02)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


if __name__ == "__main__":
    end_with_parent()
    FUSE(Hanging(sys.argv[1], sys.argv[3]), sys.argv[2], foreground=True, ro=True,
         direct_io=True)

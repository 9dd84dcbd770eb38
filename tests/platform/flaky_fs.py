#!/usr/bin/python3
"""A small file system whose folder "flaky" fails part-way through its listing
with EIO, as a USB stick pulled out during a listing does; "whole" lists in
full. Usage: flaky_fs.py MOUNTPOINT (runs in the foreground until unmounted)."""
import errno
import stat
import sys

from fusepy import FUSE, FuseOSError, Operations

COUNT = 600  # entries in each folder: several kernel requests' worth
FAIL_AT = 300  # "flaky" fails once the listing has come this far


def names():
    return ["song%04d.mp3" % i for i in range(COUNT)]


class Flaky(Operations):
    def getattr(self, path, fh=None):
        parts = [p for p in path.split("/") if p]
        if len(parts) <= 1 and (not parts or parts[0] in ("flaky", "whole")):
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if len(parts) == 2 and parts[0] in ("flaky", "whole") and parts[1] in names():
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": 0}
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "flaky", "whole"] if path == "/" else [".", ".."] + names()


class OffsetFuse(FUSE):
    # Hands entries over with offsets, so that the kernel asks again for the
    # rest; "flaky" gives its first FAIL_AT entries and then fails with EIO.
    def readdir(self, path, buf, filler, offset, fip):
        folder = path.decode() if isinstance(path, bytes) else path
        if folder == "/flaky" and offset >= FAIL_AT:
            return -errno.EIO
        entries = self.operations.readdir(folder, 0)
        end = FAIL_AT if folder == "/flaky" else len(entries)
        for i in range(offset, end):
            if filler(buf, entries[i].encode(), None, i + 1) != 0:
                break
        return 0


if __name__ == "__main__":
    OffsetFuse(Flaky(), sys.argv[1], foreground=True, nothreads=True)

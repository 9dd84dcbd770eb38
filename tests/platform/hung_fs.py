#!/usr/bin/python3
"""A file system that never answers, as a dead network share does: a stat of
anything on it, its root too, waits for ever.
Usage: hung_fs.py MOUNTPOINT (runs in the foreground until killed)."""
import sys
import threading

from fusepy import FUSE, Operations


class Hung(Operations):
    def getattr(self, path, fh=None):
        threading.Event().wait()


if __name__ == "__main__":
    FUSE(Hung(), sys.argv[1], foreground=True, nothreads=True)

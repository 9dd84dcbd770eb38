"""What the FUSE file systems of the tests share: each ends when the process
that started it goes (a test that crashed or was killed), failing the calls
that wait on it first, so that no mount outlives its test."""
import os
import signal
import threading
import time

PARENT = os.getppid()


def orphaned():
    return os.getppid() != PARENT


def _end_when_orphaned():
    while not orphaned():
        time.sleep(0.2)
    os.kill(os.getpid(), signal.SIGTERM)


def end_with_parent():
    threading.Thread(target=_end_when_orphaned, daemon=True).start()

#!/usr/bin/env python3
"""reap.py COMMAND [ARG...]: runs a benchmark and stops every process it
left behind, however it ended.

It becomes the child subreaper of what it starts, so a simulated unit, a
server or a database cluster that a crashed benchmark orphaned (even one
that left its session) is reparented here instead of to init; once the
command has ended, or when this is told to stop, every descendant still
running gets SIGTERM, and SIGKILL after a grace period. Exits with the
command's status (128 + signal when it was killed)."""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
GRACE_SECONDS = 5.0


def descendants(pid):
    """Every process below pid, from /proc/PID/task/TID/children."""
    found = []
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            continue
        for child in children:
            found.append(child)
            found.extend(descendants(child))
    return found


def reap_all():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def stop_all():
    for sig, wait in ((signal.SIGTERM, GRACE_SECONDS), (signal.SIGKILL, GRACE_SECONDS)):
        left = descendants(os.getpid())
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            reap_all()
            if not descendants(os.getpid()):
                return
            time.sleep(0.05)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("reap.py: cannot become a child subreaper", file=sys.stderr)
        return 1
    child = subprocess.Popen(sys.argv[1:])

    def on_signal(number, _frame):
        stop_all()
        sys.exit(128 + number)

    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, on_signal)
    status = child.wait()
    stop_all()
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())

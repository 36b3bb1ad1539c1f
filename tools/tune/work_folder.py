"""The console's private temporary folder, and the ones a killed console left behind.

Renders of a long file take gigabytes there, so a console stopped any way it can be
(Ctrl-C, SIGTERM, SIGHUP when its terminal closes) removes its folder on the way out,
and one killed outright (SIGKILL, a crash) has its folder removed by the next console
that starts. Each folder names its owner in a marker file: a folder whose owner no
longer runs is left over; a folder without the marker is never touched.
"""
import os
import shutil
import tempfile

PREFIX = "zelkav-tune-"
OWNER = "owner"  # the marker file: "PID START-TIME", as /proc gives them


def process_start(pid):
    """The start time of `pid` in clock ticks since boot ("" if it is not running),
    so that a process id the system gave to another program since does not count as
    the owner."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[19]
    except (OSError, IndexError):
        return ""


def owner_alive(folder):
    try:
        with open(os.path.join(folder, OWNER)) as f:
            pid, started = f.read().split()
        return process_start(int(pid)) == started
    except (OSError, ValueError):
        # No marker: a console creating its folder right now, or a program that shares
        # the prefix. Only what is known to be left over is removed.
        return True


def remove_left_over(base=None):
    """Removes the folders under `base` (the system's temporary folder) that consoles
    killed before their clean-up left; returns their paths."""
    base = base or tempfile.gettempdir()
    removed = []
    try:
        names = os.listdir(base)
    except OSError:
        return removed
    for name in names:
        folder = os.path.join(base, name)
        if not name.startswith(PREFIX) or os.path.islink(folder) or not os.path.isdir(folder):
            continue
        try:
            mine = os.stat(folder).st_uid == os.getuid()
        except OSError:
            continue
        if mine and not owner_alive(folder):
            shutil.rmtree(folder, ignore_errors=True)
            removed.append(folder)
    return removed


def create(base=None):
    folder = tempfile.mkdtemp(prefix=PREFIX, dir=base)
    with open(os.path.join(folder, OWNER), "w") as f:
        f.write(f"{os.getpid()} {process_start(os.getpid())}\n")
    return folder

"""The rules for a file the tools' Python side writes where the user named it (the
response plots, the cue plot, the console's presets), the same as the renderer's:

- only a regular file is replaced; a device, FIFO, socket or folder is refused by name;
- a symbolic link is followed to the regular file it names, which is replaced and the
  link kept; a link to nothing is refused;
- a write-protected file is refused unless forced; the replaced file keeps its mode;
- the file is written under a short name of its own beside the target (".zr-" and a
  random part, created exclusively with mode 0600 by mkstemp) and takes the name only
  when whole, so any legal name (255 bytes) works and a failed write keeps the old file.
"""
import os
import stat
import tempfile


class OutputRefused(Exception):
    """The output may not be written; the text names it and says why."""


KINDS = ((stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"), (stat.S_ISFIFO, "a FIFO"),
         (stat.S_ISSOCK, "a socket"), (stat.S_ISDIR, "a folder"))


def plan(path, force=False):
    """The file that writing `path` replaces and the mode it gets (None: a new
    file's). Raises OutputRefused."""
    target = path
    if os.path.islink(path):
        target = os.path.realpath(path)
        if not os.path.lexists(target):
            raise OutputRefused(f"{path} is a symbolic link to nothing that exists; only a regular file is replaced")
    try:
        info = os.stat(target)
    except FileNotFoundError:
        return target, None
    except OSError as error:
        raise OutputRefused(f"cannot write {path}: {error.strerror}") from None
    if not stat.S_ISREG(info.st_mode):
        kind = next((name for test, name in KINDS if test(info.st_mode)), "not a regular file")
        raise OutputRefused(f"{path} is {kind}; only a regular file is replaced")
    # Root may write anything, so the mode's write bits decide as well.
    writable = info.st_mode & 0o222 and os.access(target, os.W_OK)
    if not writable and not force:
        raise OutputRefused(f"{path} is write-protected; force it to replace it")
    return target, stat.S_IMODE(info.st_mode)


def write(path, fill, force=False, binary=True):
    """Writes `path` through `fill(file)` under the rules above. Raises OutputRefused,
    or OSError with the system's reason when the write itself fails."""
    target, mode = plan(path, force)
    if mode is None:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    handle, temp = tempfile.mkstemp(prefix=".zr-", dir=os.path.dirname(target) or ".")
    try:
        # Text read with surrogateescape (a preset's bytes that are not UTF-8) is
        # written back as the same bytes.
        text_mode = {"encoding": "utf-8", "errors": "surrogateescape"}
        with os.fdopen(handle, "wb" if binary else "w", **({} if binary else text_mode)) as f:
            fill(f)
            f.flush()
            os.fchmod(f.fileno(), mode)
        os.replace(temp, target)
    except BaseException:
        os.remove(temp)
        raise

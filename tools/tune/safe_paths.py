"""The console reads and writes files only under the folder it was started in.

A name from the page is taken relative to that folder; it is refused when it is
absolute, names a parent ("..") anywhere, or resolves (through any symbolic link, in
the file itself or in a folder on the way) to a place outside the folder, or holds a control character (a line break in a name would forge a line of
any log or message that names the file).
"""
import os
import re

CONTROL = re.compile(r"[\x00-\x1f\x7f-\x9f]")


class PathRefused(Exception):
    """The name is not one the console may touch; the message says why."""


def resolve(root, name):
    """The real path of `name` under `root` (itself a real path). The file need not
    exist, but its folder must."""
    if not isinstance(name, str) or not name:
        raise PathRefused("no file name given")
    if CONTROL.search(name):
        raise PathRefused(f"{name!r}: a file name with a control character (a line break, say) is refused")
    if os.path.isabs(name):
        raise PathRefused(f"{name}: give a name relative to the console's folder")
    parts = name.replace("\\", "/").split("/")
    if ".." in parts:
        raise PathRefused(f"{name}: names with \"..\" are refused")
    # realpath follows every link on the way, the last part's too, so a link that
    # leads out is caught here whatever it points at.
    real = os.path.realpath(os.path.join(root, name))
    if os.path.commonpath([root, real]) != root or real == root:
        raise PathRefused(f"{name}: outside the console's folder")
    if not os.path.isdir(os.path.dirname(real)):
        raise PathRefused(f"{name}: no such folder")
    return real


def listing(root, extensions, limit=2000, depth=4):
    """Names (relative, with "/") of the files under `root` ending in one of
    `extensions`, without following links out of it; at most `limit` names."""
    found = []
    base_depth = root.rstrip(os.sep).count(os.sep)
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(".") and f not in ("build", "node_modules")
                         and not CONTROL.search(f))
        if folder.count(os.sep) - base_depth >= depth:
            folders[:] = []
        for name in sorted(files):
            if not name.endswith(extensions) or CONTROL.search(name):
                continue
            path = os.path.join(folder, name)
            real = os.path.realpath(path)
            if os.path.commonpath([root, real]) == root and os.path.isfile(real):
                found.append(os.path.relpath(path, root).replace(os.sep, "/"))
                if len(found) >= limit:
                    return found
    return found

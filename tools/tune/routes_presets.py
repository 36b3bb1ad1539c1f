"""Presets: the keys the page shows, the files under the start folder, loading,
checking, saving (keeping the edited file's comments and order) and the text diff
of A against B."""
import difflib
import os
import secrets
import stat

from aiohttp import web

import preset_keys
import preset_text
import safe_paths
from console_web import answer, console_of
from refusals import Refused

PRESET_SUFFIX = ".preset"


def write_beside(path, text):
    """Writes `text` to a new file beside `path` and renames it over `path`, so that a
    failed write leaves the old file whole. The new file keeps the old one's mode (a
    preset shared with the group stays shared); a file that did not exist gets the
    mode the umask gives, as open() would: the temporary file is created 0666 for the
    kernel to apply the umask."""
    folder, base = os.path.split(path)
    mode = stat.S_IMODE(os.stat(path).st_mode) if os.path.exists(path) else None
    while True:
        temp = os.path.join(folder, f".{base}.{secrets.token_hex(6)}.tmp")
        try:
            handle = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            break
        except FileExistsError:
            continue
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            if mode is not None:
                os.fchmod(f.fileno(), mode)
            f.write(text)
        os.replace(temp, path)
    except BaseException:
        os.remove(temp)
        raise


async def schema(request):
    console = console_of(request)
    return answer(dict(preset_keys.schema(await console.renderer.defaults()), folder=console.root))


async def files(request):
    root = console_of(request).root
    return answer({"presets": safe_paths.listing(root, (PRESET_SUFFIX,)),
                   "sounds": safe_paths.listing(root, (".wav",))})


async def load(request):
    console = console_of(request)
    path = safe_paths.resolve(console.root, request.query.get("path", ""))
    if not os.path.isfile(path):
        raise Refused(404, "no such file")
    text, values = await console.renderer.load(path)
    return answer({"text": text, "values": values})


async def save(request):
    console = console_of(request)
    body = request["body"]
    name = body.get("path", "")
    if not isinstance(name, str) or not name.endswith(PRESET_SUFFIX):
        raise Refused(400, f"a preset's name ends in {PRESET_SUFFIX}")
    path = safe_paths.resolve(console.root, name)
    base = body.get("base")
    if base is not None and not isinstance(base, str):
        raise Refused(400, "the edited file's text (base) is text")
    values = body.get("values")
    defaults = await console.renderer.defaults()
    if base:
        try:
            text = preset_text.edited(base, values, defaults)
        except preset_keys.ValuesRefused as error:
            raise Refused(422, str(error), error.key) from None
        await console.renderer.check_text(text)
    else:
        text = await console.renderer.check(values, os.path.basename(name))
    exists = os.path.lexists(path)
    if exists and body.get("overwrite") is not True:
        raise Refused(409, f"{name} exists: confirm to overwrite it")
    if exists and not os.path.isfile(path):
        raise Refused(409, f"{name} is not a file")
    try:
        write_beside(path, text)
    except OSError as error:
        raise Refused(500, f"cannot write {name}: {error.strerror}") from None
    return answer({"saved": name, "text": text})


async def check(request):
    return answer({"text": await console_of(request).renderer.check(request["body"].get("values"))})


async def diff(request):
    """A unified diff of A's preset text against B's, the values in the same
    spelling so that only what differs shows."""
    body = request["body"]
    try:
        a = preset_keys.to_text(body.get("a"), "A").splitlines()[1:]
        b = preset_keys.to_text(body.get("b"), "B").splitlines()[1:]
    except preset_keys.ValuesRefused as error:
        raise Refused(422, str(error), error.key) from None
    lines = list(difflib.unified_diff(a, b, "A", "B", n=0, lineterm=""))
    return answer({"diff": "\n".join(lines), "same": not lines})


def register(app, console):
    app.router.add_get("/api/schema", schema)
    app.router.add_get("/api/files", files)
    app.router.add_get("/api/preset", load)
    app.router.add_post("/api/preset", save)
    app.router.add_post("/api/check", check)
    app.router.add_post("/api/diff", diff)

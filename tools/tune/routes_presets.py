"""Presets: the keys the page shows, the files under the start folder, loading,
checking, saving (keeping the edited file's comments and order) and the text diff
of A against B."""
import difflib
import os

from ..common import safe_output
from . import preset_keys
from . import preset_text
from . import safe_paths
from .console_web import answer, console_of
from .refusals import Refused

PRESET_SUFFIX = ".preset"


def write_beside(path, text, force=False):
    """Writes `text` under the tools' output rules (tools/common/safe_output.py): only a
    regular file is replaced, keeping its mode; a new file gets the mode the umask
    gives; a write-protected one only when forced; written beside its name and renamed
    over it, so that a failed write leaves the old file whole."""
    safe_output.write(path, lambda f: f.write(text), force=force, binary=False)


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
    try:
        write_beside(path, text, force=body.get("force") is True)
    except safe_output.OutputRefused as error:
        # Named as the page gave it, not by its real path.
        raise Refused(409, str(error).replace(path, name, 1)) from None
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

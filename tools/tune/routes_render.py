"""A/B renders: started as a job, asked after until done, their audio served with
range requests (206) so that the page can fetch any part of a long render."""
import os

from aiohttp import web

from . import safe_paths
from .console_web import answer, console_of
from .refusals import Refused


def job_number(request):
    try:
        return int(request.query.get("job", ""))
    except ValueError:
        raise Refused(404, "no such render") from None


def input_path(console, name):
    """The input a render or a live session plays: None for the built-in demo (no
    name), else the WAV file of that name under the start folder."""
    if not name:
        return None
    if not isinstance(name, str) or not name.lower().endswith(".wav"):
        raise Refused(400, "the input is a WAV file")
    source = safe_paths.resolve(console.root, name)
    if not os.path.isfile(source):
        raise Refused(404, "no such file")
    return source


async def start(request):
    console = console_of(request)
    body = request["body"]
    name = body.get("input") or ""
    source = input_path(console, name)
    a, b = body.get("a"), body.get("b")
    if not isinstance(a, dict) or not isinstance(b, dict):
        raise Refused(400, "presets A and B are both needed")
    # Both presets are judged before the job queues, so a refused one is named at once.
    for side, values in (("A", a), ("B", b)):
        try:
            await console.renderer.check(values, side)
        except Refused as refused:
            raise Refused(refused.status, f"{side}: {refused}", refused.key) from None
    job = console.renders.start(source, name, a, b)
    return answer(job.describe(console.renders.slots), 202)


async def status(request):
    console = console_of(request)
    return answer(console.renders.status(job_number(request)))


async def audio(request):
    console = console_of(request)
    path = console.renders.audio(job_number(request), request.query.get("side", ""))
    # FileResponse answers Range requests with 206 and sends from the file as it goes.
    return web.FileResponse(path, headers={"Content-Type": "audio/wav"})


def register(app, console):
    app.router.add_post("/api/render", start)
    app.router.add_get("/api/render", status)
    app.router.add_get("/api/audio", audio)

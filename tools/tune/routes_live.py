"""Live listening and the fit: a WebSocket that plays the edited presets through the
live engine while the page moves controls, and the measurement panel's routes (the
measurement files, the prediction and the fit through zelkav-fit).

The socket (/api/live, token and origin checked like every /api/ route) takes JSON
messages from the page:
  {"start": {"a": VALUES, "b": VALUES or null, "input": NAME or "", "mode": "host"}}
  {"set": {"side": "a", "key": "eq5", "value": [...]}}     one control moved
  {"listen": "a" | "b"}
  {"stop": true}
and sends the engine's blocks as binary messages (live_session.BLOCK_BYTES each) and
JSON answers: {"started": {...}}, {"ok": BLOCK, "id": N}, {"error": TEXT, "key": KEY,
"id": N}, {"stopped": TEXT}.
"""
import asyncio
import contextlib
import json
import os

from aiohttp import web, WSMsgType

from . import preset_keys
from . import safe_paths
from .console_web import answer, console_of
from .live_session import LivePair, LiveSession
from .refusals import Refused
from .routes_render import input_path

LIVE = "live"  # the application's key of the one live session
MEASUREMENT_SUFFIXES = (".txt", ".frd", ".csv")
FIT_SECONDS = 120
HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_FILES = {
    "/live.js": "text/javascript",
    "/live_worklet.js": "text/javascript",
}


class LiveState:
    def __init__(self):
        self.session = None
        self.owner = None  # the socket that started it


def bin_dir(console):
    return os.path.dirname(console.renderer.render_tool)


async def start_session(request, ws, state, message):
    console = console_of(request)
    if not isinstance(message, dict):
        raise Refused(400, "start takes the presets")
    source = input_path(console, message.get("input"))
    if state.session:
        await state.session.stop()
        state.session = None
    mode, b = message.get("mode", "host"), message.get("b")
    # In a DSP mode each engine holds one DSP module: B is an engine of its own.
    kind = LivePair if b is not None and mode in ("sim", "offload") else LiveSession
    state.session = await kind.start(bin_dir(console), console.work, message.get("a"), b, source, mode)
    state.owner = ws
    return state.session


async def pump(ws, queue):
    while True:
        block = await queue.get()
        if block is None:
            with contextlib.suppress(ConnectionError):
                await ws.send_json({"stopped": "the live engine ended"})
            return
        await ws.send_bytes(block)


async def live_socket(request):
    state = request.app[LIVE]
    ws = web.WebSocketResponse(max_msg_size=1 << 20)
    await ws.prepare(request)
    queue = None
    sender = None
    try:
        async for message in ws:
            if message.type != WSMsgType.TEXT:
                continue
            ident = None
            try:
                try:
                    data = json.loads(message.data)
                except ValueError:
                    raise Refused(400, "send JSON") from None
                if not isinstance(data, dict):
                    raise Refused(400, "send a JSON object")
                ident = data.get("id")
                if "start" in data:
                    if sender:
                        sender.cancel()
                    session = await start_session(request, ws, state, data["start"])
                    queue = session.listen()
                    sender = asyncio.ensure_future(pump(ws, queue))
                    await ws.send_json({"started": {"b": session.has_b, "notes": session.notes}, "id": ident})
                    continue
                session = state.session
                if not session:
                    raise Refused(409, "nothing is playing: start first")
                if "set" in data:
                    change = data["set"] if isinstance(data["set"], dict) else {}
                    block = await session.set_value(change.get("side", "a"), change.get("key"), change.get("value"))
                    await ws.send_json({"ok": block, "id": ident})
                elif "listen" in data:
                    if data["listen"] not in ("a", "b"):
                        raise Refused(400, "listen to a or b")
                    block = await session.send(f"listen = {data['listen']}")
                    await ws.send_json({"ok": block, "id": ident})
                elif "stop" in data:
                    await session.stop()
                    state.session = None
                    await ws.send_json({"stopped": "stopped", "id": ident})
                else:
                    raise Refused(400, "start, set, listen or stop")
            except Refused as refused:
                await ws.send_json({"error": str(refused), "key": refused.key, "id": ident})
            except safe_paths.PathRefused as refused:
                await ws.send_json({"error": str(refused), "key": "", "id": ident})
    finally:
        if sender:
            sender.cancel()
        if queue is not None and state.session:
            state.session.unlisten(queue)
        # The page that started the engine went away: nobody listens any more.
        if state.owner is ws and state.session:
            await state.session.stop()
            state.session = None
    return ws


async def measurements(request):
    root = console_of(request).root
    return answer({"measurements": safe_paths.listing(root, MEASUREMENT_SUFFIXES)})


def number(body, key, default):
    value = body.get(key, default)
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise Refused(400, f"{key} is a number", key)
    return value


async def fit(request):
    """The prediction with the edited preset, and with "fit": true the fitted preset."""
    console = console_of(request)
    body = request["body"]
    measurement = safe_paths.resolve(console.root, body.get("measurement") or "")
    if not os.path.isfile(measurement):
        raise Refused(404, "no such measurement file")
    target = body.get("target", "flat")
    if not isinstance(target, str):
        raise Refused(400, "the target is flat, tilt=DB_PER_OCTAVE or a file name")
    if target != "flat" and not target.startswith("tilt="):
        target = safe_paths.resolve(console.root, target)
        if not os.path.isfile(target):
            raise Refused(404, "no such target file")
    band = body.get("band", [200, 10000])
    if not (isinstance(band, list) and len(band) == 2 and all(isinstance(v, (int, float)) for v in band)):
        raise Refused(400, "the band is two frequencies in Hz")
    path = body.get("input", "left")
    if path not in ("left", "centre"):
        raise Refused(400, "the input is left (a speaker measured on its own channel) or centre")
    smoothing = number(body, "smoothing", 6)
    boost = number(body, "max_boost", 6)
    lock = body.get("lock", [])
    if not (isinstance(lock, list) and all(v in (1, 2, 3, 4, 5, 6) for v in lock)):
        raise Refused(400, "lock lists band numbers 1 to 6")
    if not body.get("fit"):
        lock = [1, 2, 3, 4, 5, 6]  # the prediction alone: every band kept
    try:
        text = preset_keys.to_text(body.get("preset"), "fit start")
    except preset_keys.ValuesRefused as error:
        raise Refused(422, str(error), error.key) from None
    start = console.renderer.text_file(text)
    out = console.renderer.temp_path(".preset")
    table = console.renderer.temp_path(".csv")
    command = [os.path.join(bin_dir(console), "zelkav-fit"), "--measurement", measurement, "--target", target,
               "--preset", start, "-o", out, "--table", table, "--band", str(band[0]), str(band[1]),
               "--smoothing", str(int(smoothing)), "--max-boost", str(boost), "--input", path]
    if lock:
        command += ["--lock", ",".join(str(v) for v in sorted(set(lock)))]
    try:
        status, printed, errors = await console.renderer.run(command, FIT_SECONDS)
        if status != 0:
            raise Refused(422, errors.strip().removeprefix("zelkav-fit: ") or f"zelkav-fit ended with {status}")
        with open(table) as f:
            rows = [line.strip().split(",") for line in f][1:]
        columns = list(zip(*[[float(v) for v in row] for row in rows]))
        names = ("hz", "measurement", "target", "prediction_start", "prediction_fitted")
        curves = {name: [round(v, 3) for v in column] for name, column in zip(names, columns)}
        fitted_text, values = await console.renderer.load(out)
    finally:
        for path in (start, out, table):
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)
    report = [line for line in printed.splitlines() if line and not line.startswith("written:")]
    return answer({"report": report, "curves": curves, "values": values if body.get("fit") else None,
                   "text": fitted_text if body.get("fit") else None})


def page_file(name, kind):
    async def serve(request):
        with open(os.path.join(HERE, "page", name), "rb") as f:
            return web.Response(body=f.read(), content_type=kind, charset="utf-8")
    return serve


async def stop_live(app):
    if app[LIVE].session:
        await app[LIVE].session.stop()
        app[LIVE].session = None


def register(app, console):
    app[LIVE] = LiveState()
    app.router.add_get("/api/live", live_socket)
    app.router.add_get("/api/measurements", measurements)
    app.router.add_post("/api/fit", fit)
    for route, kind in PAGE_FILES.items():
        app.router.add_get(route, page_file(route[1:], kind))
    app.on_shutdown.append(stop_live)

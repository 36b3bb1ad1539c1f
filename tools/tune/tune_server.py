"""The tuning console: a local web page to edit a preset with live response plots,
compare two presets, render and listen to them level-matched, and check localisation.

Usage: python3 -m tools.tune.tune_server [--port N] [--bin DIR] [--root DIR] [--renders N]
                                         [--idle-seconds S] [--verbose]
(scripts/tune builds the programs and starts it from anywhere)

It listens on 127.0.0.1 only; the checks every request passes are console_web's, the
file rules safe_paths'. Its temporary folder goes whichever way it stops (Ctrl-C,
SIGTERM, SIGHUP), and a folder a killed console left is removed at the next start.
"""
import argparse
import asyncio
import logging
import os
import secrets
import shutil
import signal
import socket
import sys

from aiohttp import web
from aiohttp.abc import AbstractAccessLogger

HERE = os.path.dirname(os.path.abspath(__file__))
from . import console_web
from . import idle_connections
from . import preset_keys
from . import render_jobs
from . import renderer
from . import routes_page
from . import routes_plots
from . import routes_presets
from . import routes_render
from . import routes_live
from . import work_folder

# Each feature adds its routes with register(app, console); a new one joins here.
FEATURES = [routes_page, routes_presets, routes_plots, routes_render, routes_live]
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Console:
    """What every feature's routes share: the folder, the guards' facts, the programs."""

    def __init__(self, root, bin_dir, work, port, render_limit):
        self.root = root
        self.work = work
        self.hosts = {f"127.0.0.1:{port}", f"localhost:{port}"}
        self.token = secrets.token_urlsafe(24)
        self.renderer = renderer.Renderer(bin_dir, work)
        self.renders = render_jobs.RenderJobs(self.renderer, render_limit)

    async def stop(self):
        await self.renders.stop()
        await self.renderer.stop_children()


class RequestLog(AbstractAccessLogger):
    """One line per request without its query: the token travels there and is never
    written to a log."""

    def log(self, request, response, seconds):
        self.logger.info("%s %s %s %.3f s", request.method, request.path, response.status, seconds)


async def serve(args, root):
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for number in STOP_SIGNALS:
        loop.add_signal_handler(number, stop.set)
    # The port is bound before the application is made, since the Host check needs it.
    sock = socket.create_server(("127.0.0.1", args.port))
    port = sock.getsockname()[1]
    for folder in work_folder.remove_left_over():
        print(f"removed {folder}, left by a console that was killed", file=sys.stderr)
    work = work_folder.create()
    try:
        console = Console(root, os.path.realpath(args.bin), work, port, args.renders)
        app = console_web.make_app(console, FEATURES)
        logging.basicConfig(level=logging.INFO if args.verbose else logging.WARNING, format="%(message)s")
        runner = web.AppRunner(app, access_log_class=RequestLog, access_log=logging.getLogger("tune"),
                               handle_signals=False)
        await runner.setup()
        server = await idle_connections.listen(runner, sock, args.idle_seconds)
        print(f"tuning console for the files under {root}:", flush=True)
        print(f"  http://127.0.0.1:{port}/?token={console.token}", flush=True)
        try:
            await stop.wait()
        finally:
            server.close()
            await console.stop()
            await runner.cleanup()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: a free one)")
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "..", "build", "default", "bin"),
                        help="folder with zelkav-render, zelkav-response and the library")
    parser.add_argument("--root", default=os.getcwd(), help="the folder whose files the page may read and write")
    parser.add_argument("--renders", type=int, default=4,
                        help="renders running at once, 1 to 64 (default 4: one A/B comparison); more wait")
    parser.add_argument("--idle-seconds", type=float, default=30,
                        help="close a connection that sends no whole request for this long, 1 to 3600 (default 30)")
    parser.add_argument("--verbose", action="store_true", help="log every request (never its token)")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error(f"--port {args.port}: 0 (a free port) or 1 to 65535")
    if not 1 <= args.renders <= 64:
        parser.error(f"--renders {args.renders}: 1 to 64")
    if not 1 <= args.idle_seconds <= 3600:
        parser.error(f"--idle-seconds {args.idle_seconds:g}: 1 to 3600")
    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        parser.error(f"--root {args.root}: no such folder")
    try:
        # The controls' table comes from the renderer that will judge the presets.
        preset_keys.load(os.path.join(os.path.realpath(args.bin), "zelkav-render"))
    except preset_keys.TableMissing as error:
        print(f"tune: {error}", file=sys.stderr)
        return 1
    try:
        return asyncio.run(serve(args, root))
    except OSError as error:
        print(f"tune: cannot listen on 127.0.0.1:{args.port}: {error.strerror}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())

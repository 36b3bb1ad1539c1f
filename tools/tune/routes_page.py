"""The page and the plotting library it uses, both served by the console: nothing is
fetched from anywhere else at run time. The library comes from npm (package.json and
its lockfile beside this file; `npm ci` here, which scripts/install-deps runs)."""
import os

from aiohttp import web

from .refusals import Refused

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "page")
UPLOT = os.path.join(HERE, "node_modules", "uplot", "dist")
FILES = {
    "/": (PAGE, "index.html", "text/html"),
    "/console.js": (PAGE, "console.js", "text/javascript"),
    "/plots.js": (PAGE, "plots.js", "text/javascript"),
    "/listening.js": (PAGE, "listening.js", "text/javascript"),
    "/history.js": (PAGE, "history.js", "text/javascript"),
    "/console.css": (PAGE, "console.css", "text/css"),
    "/uplot/uPlot.iife.min.js": (UPLOT, "uPlot.iife.min.js", "text/javascript"),
    "/uplot/uPlot.min.css": (UPLOT, "uPlot.min.css", "text/css"),
}


async def no_icon(request):
    return web.Response(status=204)


def register(app, console):
    app.router.add_get("/favicon.ico", no_icon)
    for route, (folder, name, kind) in FILES.items():
        async def serve(request, folder=folder, name=name, kind=kind):
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                raise Refused(500, f"{name} is missing: run `npm ci` in tools/tune (scripts/install-deps does)")
            with open(path, "rb") as f:
                return web.Response(body=f.read(), content_type=kind, charset="utf-8")
        app.router.add_get(route, serve)

"""The console's web application: the checks every request passes, and the features
whose routes join it.

Every request must name this console's own address in its Host header (a web site
that points its own name at 127.0.0.1 is refused); every /api/ request must carry
this start's token (compared in constant time) and come from no page of another
origin; a request body is JSON of at most MAX_REQUEST_BYTES, read within
BODY_SECONDS. A feature is a module with `register(app, console)` that adds its
routes; its handlers find the parsed body in `request["body"]` and raise
refusals.Refused (or safe_paths.PathRefused) for an answer the page shows.
"""
import asyncio
import hmac
import json

from aiohttp import web

from . import safe_paths
from .refusals import Refused

MAX_REQUEST_BYTES = 1 << 20  # the largest body the page sends: two presets and a preset file's text
BODY_SECONDS = 30            # a body that trickles in slower than this is dropped
TOKEN_HEADER = "X-Console-Token"
CONSOLE = "console"  # the application's key of the Console the features share

SECURITY_HEADERS = {
    "Cache-Control": "no-store",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "X-Frame-Options": "DENY",
    "Content-Security-Policy": "default-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; "
                               "frame-ancestors 'none'; base-uri 'none'; form-action 'none'",
}


def answer(data, status=200):
    return web.Response(status=status, text=json.dumps(data, allow_nan=False), content_type="application/json")


def refusal(status, message, key="", **more):
    return answer(dict({"error": message, "key": key}, **more), status)


def console_of(request):
    return request.app[CONSOLE]


def token_given(request):
    return request.headers.get(TOKEN_HEADER) or request.query.get("token", "")


async def read_body(request):
    """The request's JSON object, or a refusal to answer with."""
    if request.content_type != "application/json":
        return refusal(415, "send JSON")
    if request.content_length is not None and request.content_length > MAX_REQUEST_BYTES:
        return refusal(413, f"the request is larger than the console's limit of {MAX_REQUEST_BYTES} bytes",
                       limit=MAX_REQUEST_BYTES)
    data = bytearray()
    try:
        async with asyncio.timeout(BODY_SECONDS):
            async for chunk in request.content.iter_any():
                data += chunk
                # A body sent in chunks has no length to refuse up front.
                if len(data) > MAX_REQUEST_BYTES:
                    return refusal(413, f"the request is larger than the console's limit of {MAX_REQUEST_BYTES} "
                                        "bytes", limit=MAX_REQUEST_BYTES)
    except asyncio.TimeoutError:
        return refusal(408, f"the request's body did not arrive within {BODY_SECONDS} s")
    try:
        body = json.loads(bytes(data) or b"{}")
    except (ValueError, UnicodeDecodeError):
        return refusal(400, "the request is not JSON")
    if not isinstance(body, dict):
        return refusal(400, "the request is not a JSON object")
    return body


@web.middleware
async def guard(request, handler):
    console = console_of(request)
    if request.headers.get("Host", "") not in console.hosts:
        return refusal(403, "this console answers only to its own address (Host)")
    if request.path.startswith("/api/"):
        if not hmac.compare_digest(token_given(request).encode(), console.token.encode()):
            return refusal(403, "missing or wrong token: open the address scripts/tune printed")
        origin = request.headers.get("Origin")
        if origin is not None and origin not in {f"http://{host}" for host in console.hosts}:
            return refusal(403, "requests from other sites are refused")
        request["body"] = {}
        if request.method == "POST":
            body = await read_body(request)
            if isinstance(body, web.Response):
                return body
            request["body"] = body
    try:
        return await handler(request)
    except web.HTTPException as error:
        if error.status >= 400:
            return refusal(error.status, error.reason if error.status != 404 else "no such request")
        raise
    except safe_paths.PathRefused as error:
        return refusal(403, str(error))
    except Refused as error:
        return refusal(error.status, str(error), error.key)
    except OSError as error:
        return refusal(500, f"{error.filename or 'file'}: {error.strerror}")


async def security_headers(request, response):
    response.headers.update(SECURITY_HEADERS)
    response.headers["Server"] = "zelkav-tune"


def make_app(console, features):
    """The application for `console` with each feature module's routes."""
    # The framework's own body limit stands behind read_body's, for any route that
    # reads a body itself.
    app = web.Application(middlewares=[guard], client_max_size=MAX_REQUEST_BYTES)
    app[CONSOLE] = console
    app.on_response_prepare.append(security_headers)
    for feature in features:
        feature.register(app, console)
    return app

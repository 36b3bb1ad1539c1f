#!/usr/bin/python3
"""The tuning console: a local web page to edit a preset with live response plots,
compare two presets, render and listen to them level-matched, and check localisation.

Usage: tune_server.py [--port N] [--bin DIR] [--root DIR]

Safety: it listens on 127.0.0.1 only; it answers only requests whose Host header names
that address (a web site that points its own name at 127.0.0.1 is refused); every API
request carries the token printed at start (compared in constant time); files are read
and written only under --root (default: the folder it was started in), and an existing
file is overwritten only when the page asks for that explicitly.
"""
import argparse
import hmac
import json
import os
import secrets
import shutil
import stat
import sys
import tempfile
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_api  # noqa: E402
import preset_keys  # noqa: E402
import safe_paths  # noqa: E402
import wav_levels  # noqa: E402

PAGE = os.path.join(HERE, "page")
PAGE_FILES = {"/": ("index.html", "text/html"), "/console.js": ("console.js", "text/javascript"),
              "/console.css": ("console.css", "text/css")}
MAX_BODY = 1 << 20
PRESET_SUFFIX = ".preset"


def write_beside(path, text):
    """Writes `text` to a new file beside `path` and renames it over `path`, so that a
    failed write leaves the old file whole. The new file keeps the old one's mode (a
    preset shared with the group stays shared); a file that did not exist gets the
    mode the umask gives, as open() would. The temporary file is created 0666 for the
    kernel to apply the umask: Python reads the umask only by setting it, which the
    other requests' threads would see."""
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


class Handler(BaseHTTPRequestHandler):
    server_version = "zelkav-tune"
    sys_version = ""

    def log_message(self, form, *args):
        if self.server.verbose:
            super().log_message(form, *args)

    # --- answers -------------------------------------------------------------------
    def send(self, status, body, content_type="application/json"):
        data = body if isinstance(body, bytes) else json.dumps(body, allow_nan=False).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("X-Frame-Options", "DENY")
        self.send_header("Content-Security-Policy", "default-src 'self'; img-src 'self' data:; media-src 'self' blob:; "
                                                    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def fail(self, status, message, key=""):
        self.send(status, {"error": message, "key": key})

    # --- the checks every request passes ----------------------------------------------
    def host_allowed(self):
        return self.headers.get("Host", "") in self.server.hosts

    def token_valid(self, query):
        given = query.get("token", [""])[0]
        return hmac.compare_digest(given.encode(), self.server.token.encode())

    def origin_allowed(self):
        origin = self.headers.get("Origin")
        return origin is None or origin in {f"http://{host}" for host in self.server.hosts}

    def guarded(self, method):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if not self.host_allowed():
            return self.fail(HTTPStatus.FORBIDDEN, "this console answers only to its own address (Host)")
        if url.path in PAGE_FILES and method == "GET":
            return self.page(*PAGE_FILES[url.path])
        if not url.path.startswith("/api/"):
            return self.fail(HTTPStatus.NOT_FOUND, "no such page")
        if not self.token_valid(query):
            return self.fail(HTTPStatus.FORBIDDEN, "missing or wrong token: open the address scripts/tune printed")
        if not self.origin_allowed():
            return self.fail(HTTPStatus.FORBIDDEN, "requests from other sites are refused")
        body = {}
        if method == "POST":
            if self.headers.get_content_type() != "application/json":
                return self.fail(HTTPStatus.UNSUPPORTED_MEDIA_TYPE, "send JSON")
            try:
                length = int(self.headers.get("Content-Length", "0"))
            except ValueError:
                length = -1
            if not 0 <= length <= MAX_BODY:
                return self.fail(HTTPStatus.REQUEST_ENTITY_TOO_LARGE, "request too large")
            try:
                body = json.loads(self.rfile.read(length) or b"{}")
            except (ValueError, UnicodeDecodeError):
                return self.fail(HTTPStatus.BAD_REQUEST, "the request is not JSON")
            if not isinstance(body, dict):
                return self.fail(HTTPStatus.BAD_REQUEST, "the request is not a JSON object")
        route = ROUTES.get((method, url.path))
        if route is None:
            return self.fail(HTTPStatus.NOT_FOUND, "no such request")
        try:
            route(self, query, body)
        except safe_paths.PathRefused as error:
            self.fail(HTTPStatus.FORBIDDEN, str(error))
        except console_api.Refused as error:
            self.fail(error.status, str(error), error.key)
        except wav_levels.WavError as error:
            self.fail(HTTPStatus.UNPROCESSABLE_ENTITY, str(error))
        except OSError as error:
            self.fail(HTTPStatus.INTERNAL_SERVER_ERROR, f"{error.filename or 'file'}: {error.strerror}")

    def do_GET(self):
        self.guarded("GET")

    def do_POST(self):
        self.guarded("POST")

    def page(self, name, content_type):
        with open(os.path.join(PAGE, name), "rb") as f:
            self.send(HTTPStatus.OK, f.read(), content_type + "; charset=utf-8")

    # --- the API -------------------------------------------------------------------
    def api_schema(self, query, body):
        self.send(HTTPStatus.OK, dict(preset_keys.schema(self.server.console.defaults()), folder=self.server.root))

    def api_files(self, query, body):
        root = self.server.root
        self.send(HTTPStatus.OK, {"presets": safe_paths.listing(root, (PRESET_SUFFIX,)),
                                  "sounds": safe_paths.listing(root, (".wav",))})

    def api_load(self, query, body):
        path = safe_paths.resolve(self.server.root, query.get("path", [""])[0])
        if not os.path.isfile(path):
            raise console_api.Refused(HTTPStatus.NOT_FOUND, "no such file")
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read(MAX_BODY)
        values = self.server.console.load(text)
        self.send(HTTPStatus.OK, {"text": text, "values": values})

    def api_save(self, query, body):
        name = body.get("path", "")
        if not isinstance(name, str) or not name.endswith(PRESET_SUFFIX):
            raise console_api.Refused(HTTPStatus.BAD_REQUEST, f"a preset's name ends in {PRESET_SUFFIX}")
        path = safe_paths.resolve(self.server.root, name)
        text = self.server.console.check(body.get("values"), os.path.basename(name))
        exists = os.path.lexists(path)
        if exists and body.get("overwrite") is not True:
            raise console_api.Refused(HTTPStatus.CONFLICT, f"{name} exists: confirm to overwrite it")
        if exists and not os.path.isfile(path):
            raise console_api.Refused(HTTPStatus.CONFLICT, f"{name} is not a file")
        try:
            write_beside(path, text)
        except OSError as error:
            raise console_api.Refused(HTTPStatus.INTERNAL_SERVER_ERROR, f"cannot write {name}: {error.strerror}")
        self.send(HTTPStatus.OK, {"saved": name, "text": text})

    def api_check(self, query, body):
        self.send(HTTPStatus.OK, {"text": self.server.console.check(body.get("values"))})

    def api_responses(self, query, body):
        self.send(HTTPStatus.OK, self.server.console.responses(body.get("values")))

    def api_cues(self, query, body):
        self.send(HTTPStatus.OK, self.server.console.cues(body.get("values")))

    def api_render(self, query, body):
        name = body.get("input") or ""
        source = None
        if name:
            if not name.lower().endswith(".wav"):
                raise console_api.Refused(HTTPStatus.BAD_REQUEST, "the input is a WAV file")
            source = safe_paths.resolve(self.server.root, name)
            if not os.path.isfile(source):
                raise console_api.Refused(HTTPStatus.NOT_FOUND, "no such file")
        a, b = body.get("a"), body.get("b")
        if not isinstance(a, dict) or not isinstance(b, dict):
            raise console_api.Refused(HTTPStatus.BAD_REQUEST, "presets A and B are both needed")
        self.send(HTTPStatus.OK, self.server.console.render(source, a, b))

    def api_audio(self, query, body):
        path = self.server.console.audio(query.get("id", [""])[0], query.get("side", [""])[0])
        with open(path, "rb") as f:
            self.send(HTTPStatus.OK, f.read(), "audio/wav")


ROUTES = {
    ("GET", "/api/schema"): Handler.api_schema,
    ("GET", "/api/files"): Handler.api_files,
    ("GET", "/api/preset"): Handler.api_load,
    ("POST", "/api/preset"): Handler.api_save,
    ("POST", "/api/check"): Handler.api_check,
    ("POST", "/api/responses"): Handler.api_responses,
    ("POST", "/api/cues"): Handler.api_cues,
    ("POST", "/api/render"): Handler.api_render,
    ("GET", "/api/audio"): Handler.api_audio,
}


class ConsoleServer(ThreadingHTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: a free one)")
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "..", "build", "default", "bin"),
                        help="folder with zelkav-render, zelkav-response and the library")
    parser.add_argument("--root", default=os.getcwd(), help="the folder whose files the page may read and write")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error(f"--port {args.port}: 0 (a free port) or 1 to 65535")
    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        parser.error(f"--root {args.root}: no such folder")
    try:
        server = ConsoleServer(("127.0.0.1", args.port), Handler)
    except OSError as error:
        print(f"tune: cannot listen on 127.0.0.1:{args.port}: {error.strerror}", file=sys.stderr)
        return 1
    port = server.server_address[1]
    server.hosts = {f"127.0.0.1:{port}", f"localhost:{port}"}
    server.token = secrets.token_urlsafe(24)
    server.root = root
    server.verbose = args.verbose
    work = tempfile.mkdtemp(prefix="zelkav-tune-")
    server.console = console_api.Console(os.path.realpath(args.bin), work)
    print(f"tuning console for the files under {root}:", flush=True)
    print(f"  http://127.0.0.1:{port}/?token={server.token}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Starts the tuning console's server for a test and talks to it."""
import http.client
import json
import os
import subprocess
import sys
import time
import urllib.parse



class ConsoleServer:
    def __init__(self, source, bin_dir, root, *options, env=None):
        # The console is a module of the tools package, found from the repository root.
        env = {**(os.environ if env is None else env), "PYTHONPATH": source}
        self.process = subprocess.Popen(
            [sys.executable, "-P", "-m", "tools.tune.tune_server", "--bin", bin_dir,
             "--root", root, *options], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=env)
        first = self.process.stdout.readline()
        if not first:
            raise RuntimeError(f"the console did not start: {self.process.stderr.read()}")
        self.url = self.process.stdout.readline().strip()
        parts = urllib.parse.urlsplit(self.url)
        self.port = parts.port
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]

    def stop(self):
        """Stops the server with SIGTERM; returns what it wrote to stderr."""
        self.process.terminate()
        self.process.wait(timeout=20)
        self.process.stdout.close()
        err = self.process.stderr.read()
        self.process.stderr.close()
        return err

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=300)

    def request(self, method, path, body=None, query=None, host=None, token=None, headers=None, raw=False):
        """(status, decoded JSON or raw bytes); with raw=True (status, headers, bytes)."""
        params = {"token": self.token if token is None else token}
        params.update(query or {})
        if token == "":
            del params["token"]
        connection = self.connect()
        sent = dict(headers or {})
        sent["Host"] = host or f"127.0.0.1:{self.port}"
        data = None
        if body is not None:
            data = body if isinstance(body, bytes) else json.dumps(body).encode()
            sent.setdefault("Content-Type", "application/json")
        connection.request(method, f"{path}?{urllib.parse.urlencode(params)}", data, sent)
        answer = connection.getresponse()
        content = answer.read()
        connection.close()
        if raw:
            return answer.status, answer.headers, content
        if answer.getheader("Content-Type", "").startswith("application/json"):
            return answer.status, json.loads(content)
        return answer.status, content

    def render(self, a, b, source="", timeout=300):
        """Starts an A/B render and waits for its end: (status, final job state or refusal)."""
        status, job = self.request("POST", "/api/render", {"input": source, "a": a, "b": b})
        if status != 202:
            return status, job
        return self.finish(job["job"], timeout)

    def finish(self, number, timeout=300):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            status, job = self.request("GET", "/api/render", query={"job": number})
            if status != 200 or job["state"] in ("done", "failed"):
                return status, job
            time.sleep(0.1)
        raise TimeoutError(f"render {number} did not finish in {timeout} s")

"""Starts the tuning console's server for a test and talks to it."""
import http.client
import json
import os
import subprocess
import sys
import urllib.parse


class ConsoleServer:
    def __init__(self, source, bin_dir, root):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(source, "tools", "tune", "tune_server.py"), "--bin", bin_dir,
             "--root", root], stdout=subprocess.PIPE, text=True)
        self.process.stdout.readline()
        self.url = self.process.stdout.readline().strip()
        parts = urllib.parse.urlsplit(self.url)
        self.port = parts.port
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()

    def request(self, method, path, body=None, query=None, host=None, token=None, headers=None):
        """(status, decoded JSON or raw bytes)."""
        params = {"token": self.token if token is None else token}
        params.update(query or {})
        if token == "":
            del params["token"]
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=300)
        sent = dict(headers or {})
        sent["Host"] = host or f"127.0.0.1:{self.port}"
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            sent["Content-Type"] = "application/json"
        connection.request(method, f"{path}?{urllib.parse.urlencode(params)}", data, sent)
        answer = connection.getresponse()
        raw = answer.read()
        connection.close()
        if answer.getheader("Content-Type", "").startswith("application/json"):
            return answer.status, json.loads(raw)
        return answer.status, raw

#!/usr/bin/python3
"""The console's live and fit routes without a browser: the live socket's refusals, a
DSP mode through the socket, the token on the socket, and the fit route's refusals.

Usage: live_console_api_test.py SOURCE_DIR BIN_DIR
"""
import asyncio
import math
import os
import shutil
import struct
import sys
import tempfile
import unittest

import aiohttp

SOURCE, BIN = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tests", "tune"))
sys.path.insert(0, SOURCE)  # the tools are one package under the repository root
from console_server import ConsoleServer  # noqa: E402
from tools.tune.live_session import BLOCK_BYTES, header_of  # noqa: E402


class LiveRoutesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="live-routes-")
        with open(os.path.join(cls.root, "bad.frd"), "w") as f:
            f.write("20 70 0\n40 71 0\n80 loud 0\n")
        with open(os.path.join(cls.root, "narrow.frd"), "w") as f:
            f.write("500 70 0\n5000 71 0\n")
        with open(os.path.join(cls.root, "speaker.csv"), "w") as f:
            f.write("Frequency (Hz),SPL (dB)\n20,70\n1000,80\n20000,75\n")
        cls.server = ConsoleServer(SOURCE, BIN, cls.root)
        cls.values = cls.server.request("GET", "/api/schema")[1]["defaults"]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def talk(self, script, token=None):
        """Runs `script(ws)` on a live socket; returns what it returns."""
        async def run():
            url = f"http://127.0.0.1:{self.server.port}/api/live?token={token or self.server.token}"
            async with aiohttp.ClientSession() as client:
                async with client.ws_connect(url) as ws:
                    return await script(ws)
        return asyncio.run(run())

    @staticmethod
    async def answer(ws, message):
        await ws.send_json(message)
        while True:
            reply = await ws.receive()
            if reply.type == aiohttp.WSMsgType.TEXT:
                return reply.json()

    def test_the_socket_refuses_with_the_reason(self):
        a = self.values

        async def script(ws):
            replies = [await self.answer(ws, {"id": 1, "set": {"side": "a", "key": "bypass", "value": True}}),
                       await self.answer(ws, {"id": 2, "start": ["a"]}),
                       await self.answer(ws, {"id": 3, "start": {"a": a, "mode": "loud"}}),
                       await self.answer(ws, {"id": 4, "start": {"a": a, "input": "../x.wav"}}),
                       await self.answer(ws, {"id": 5, "start": {"a": a}}),
                       await self.answer(ws, {"id": 6, "set": {"side": "b", "key": "bypass", "value": True}}),
                       await self.answer(ws, {"id": 7, "set": {"side": "a", "key": "output_gain_db", "value": [40]}}),
                       await self.answer(ws, {"id": 8, "set": {"side": "a", "key": "volume", "value": [1]}}),
                       await self.answer(ws, {"id": 9, "listen": "c"})]
            await ws.send_json({"stop": True})
            return replies

        replies = self.talk(script)
        expected = [(1, "nothing is playing"), (2, "start takes the presets"), (3, "the mode is one of host, sim, offload"),
                    (4, '".." are refused'), (5, None), (6, "the side is a"), (7, "-60 to 12 dB"),
                    (8, "no preset key"), (9, "listen to a or b")]
        for reply, (ident, says) in zip(replies, expected):
            self.assertEqual(reply.get("id"), ident)
            if says is None:
                self.assertIn("started", reply)
            else:
                self.assertIn(says, reply.get("error", ""), reply)
        self.assertEqual(replies[6]["key"], "output_gain_db")

    def test_sim_mode_plays_through_the_socket_and_takes_changes(self):
        async def script(ws):
            started = await self.answer(ws, {"id": 1, "start": {"a": self.values, "mode": "sim"}})
            ok = await self.answer(ws, {"id": 2, "set": {"side": "a", "key": "eq6", "value": ["peaking", 1000, 1, -6]}})
            headers = []
            while len(headers) < 30:
                message = await ws.receive()
                if message.type == aiohttp.WSMsgType.BINARY:
                    self.assertEqual(len(message.data), BLOCK_BYTES)
                    headers.append(header_of(message.data))
            return started, ok, headers

        started, ok, headers = self.talk(script)
        self.assertIn("started", started)
        self.assertGreaterEqual(ok["ok"], 0)
        self.assertTrue(all(h["magic_ok"] for h in headers))
        indexes = [h["index"] for h in headers]
        self.assertEqual(indexes, list(range(indexes[0], indexes[0] + 30)))
        self.assertTrue(all(h["started_ns"] >= h["slot_ns"] for h in headers))

    def test_a_and_b_in_a_dsp_mode_are_two_engines_switched_at_a_block(self):
        quieter = dict(self.values, output_gain_db=[self.values["output_gain_db"][0] - 20])

        def level_db(block):
            samples = struct.unpack_from("<960f", block, 48)
            return 10 * math.log10(sum(v * v for v in samples) / len(samples) + 1e-20)

        async def script(ws):
            started = await self.answer(ws, {"id": 1, "start": {"a": self.values, "b": quieter, "mode": "sim"}})
            blocks = []
            switched = None
            while len(blocks) < 80:
                message = await ws.receive()
                if message.type == aiohttp.WSMsgType.BINARY:
                    blocks.append((header_of(message.data), level_db(message.data)))
                    if len(blocks) == 40:
                        await ws.send_json({"id": 2, "listen": "b"})
                elif message.type == aiohttp.WSMsgType.TEXT and message.json().get("id") == 2:
                    switched = message.json()
            await ws.send_json({"stop": True})
            return started, switched, blocks

        started, switched, blocks = self.talk(script)
        self.assertTrue(started["started"]["b"], started)
        at = switched["ok"]
        indexes = [h["index"] for h, _ in blocks]
        self.assertEqual(indexes, list(range(indexes[0], indexes[0] + len(indexes))), "no block lost at the switch")
        before = [level for h, level in blocks if h["index"] < at - 1 and h["index"] > indexes[0] + 10]
        after = [level for h, level in blocks if h["index"] >= at]
        self.assertTrue(all(h["heard"] == "a" for h, _ in blocks if h["index"] < at - 1))
        self.assertTrue(after and all(h["heard"] == "b" for h, _ in blocks if h["index"] >= at))
        # The demo's level moves from block to block; B's 20 dB less shows on average.
        self.assertAlmostEqual(sum(before) / len(before) - sum(after) / len(after), 20, delta=6)

    def test_the_socket_needs_the_token(self):
        with self.assertRaises(aiohttp.WSServerHandshakeError) as refused:
            self.talk(lambda ws: None, token="wrong")
        self.assertEqual(refused.exception.status, 403)

    def test_the_fit_route_refuses_what_it_cannot_read_and_predicts_without_fitting(self):
        base = {"preset": self.values, "target": "flat"}
        cases = [({"measurement": "bad.frd"}, 422, "line 3: \"loud\" is not a number"),
                 ({"measurement": "none.frd"}, 404, "no such measurement"),
                 ({"measurement": "../etc/passwd"}, 403, ".."),
                 ({"measurement": "speaker.csv", "lock": [7]}, 400, "lock lists band numbers"),
                 ({"measurement": "speaker.csv", "band": [100, 120]}, 422, "span an octave"),
                 ({"measurement": "speaker.csv", "target": "tilt=9"}, 422, "-6 to 6"),
                 ({"measurement": "narrow.frd"}, 422, "the measurement covers 500 to 5000 Hz; the band 200 to "
                                                      "10000 Hz must lie within it")]
        for body, status, says in cases:
            code, reply = self.server.request("POST", "/api/fit", dict(base, **body))
            self.assertEqual(code, status, reply)
            self.assertIn(says, reply["error"])
        code, reply = self.server.request("POST", "/api/fit", dict(base, measurement="speaker.csv"))
        self.assertEqual(code, 200, reply)
        self.assertIsNone(reply["values"])  # a prediction changes no band
        self.assertEqual(reply["curves"]["prediction_start"], reply["curves"]["prediction_fitted"])
        self.assertGreater(len(reply["curves"]["hz"]), 200)
        code, listed = self.server.request("GET", "/api/measurements")
        self.assertEqual(sorted(listed["measurements"]), ["bad.frd", "narrow.frd", "speaker.csv"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

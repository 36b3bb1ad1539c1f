"""Live listening: one zelkav-live engine at a time, its blocks relayed to the pages
that listen, control lines sent to its standard input and answered in turn.

The engine plays A (and B, for an instant switch, in host mode) in real time; each
block it emits is 48 bytes of header and 480 stereo frames of little-endian floats
(tools/live/live_block.h), relayed to the page as they are. A line is answered on the
engine's standard error with "ok N" (the change is in block N and after) or "error: ..."
with the valid range.
"""
import asyncio
import contextlib
import os
import struct

import preset_keys
from refusals import Refused

BLOCK_BYTES = 48 + 480 * 2 * 4
HEADER = struct.Struct("<IIQQQIIII")  # magic, heard, index, slot, started, cpu ns, late, lost, reserved
MAGIC = 0x31564C5A
MODES = ("host", "sim", "offload")
ANSWER_SECONDS = 5   # a control line's answer; the engine answers in well under a block
START_SECONDS = 20   # the engine's start: in a DSP mode it waits until the module has the preset
QUEUE_BLOCKS = 50    # a listener that falls this far behind (500 ms) loses blocks, not the engine


def header_of(block):
    magic, heard, index, slot, started, cpu, late, lost, _ = HEADER.unpack_from(block)
    return {"heard": "ab"[heard], "index": index, "slot_ns": slot, "started_ns": started, "cpu_ns": cpu,
            "late": late, "lost": lost, "magic_ok": magic == MAGIC}


class LiveSession:
    def __init__(self, tool, child, preset_files):
        self.tool = tool
        self.child = child
        self.preset_files = preset_files
        self.listeners = set()
        self.answers = asyncio.Queue()
        self.control = asyncio.Lock()
        self.notes = []
        self.reader = asyncio.ensure_future(self._relay())
        self.errors = asyncio.ensure_future(self._read_errors())
        self.has_b = len(preset_files) > 1

    @classmethod
    async def start(cls, bin_dir, work, a, b, input_path, mode):
        """Starts the engine with the page's values for A (and B); refuses what it cannot run."""
        if mode not in MODES:
            raise Refused(400, f"the mode is one of {', '.join(MODES)}")
        if b is not None and mode != "host":
            raise Refused(400, "A and B play side by side in host mode; a DSP mode plays A alone "
                               "(one DSP module per engine)")
        files = []
        for side, values in (("A", a), ("B", b)):
            if values is None:
                continue
            try:
                text = preset_keys.to_text(values, side)
            except preset_keys.ValuesRefused as error:
                raise Refused(422, f"{side}: {error}", error.key) from None
            path = os.path.join(work, f"live-{side.lower()}-{os.getpid()}-{id(values)}.preset")
            with open(path, "w") as f:
                f.write(text)
            files.append(path)
        tool = os.path.join(bin_dir, "zelkav-live")
        command = [tool, "--preset", files[0], "--mode", mode]
        if len(files) > 1:
            command += ["--preset-b", files[1]]
        if input_path:
            command.append(input_path)
        try:
            child = await asyncio.create_subprocess_exec(*command, stdin=asyncio.subprocess.PIPE,
                                                         stdout=asyncio.subprocess.PIPE,
                                                         stderr=asyncio.subprocess.PIPE)
        except FileNotFoundError:
            raise Refused(500, "zelkav-live is missing: build it (scripts/tune does)") from None
        # The engine says "ready" once it plays, or why it cannot.
        try:
            first = await asyncio.wait_for(child.stderr.readline(), START_SECONDS)
        except asyncio.TimeoutError:
            first = b""
        first = first.decode(errors="replace").strip()
        notes = []
        while first.startswith("note: "):
            notes.append(first[6:])
            first = (await child.stderr.readline()).decode(errors="replace").strip()
        if first != "ready":
            with contextlib.suppress(ProcessLookupError):
                child.kill()
            rest = (await child.stderr.read()).decode(errors="replace").strip()
            await child.wait()
            for path in files:
                os.remove(path)
            message = (first or rest or "the engine did not start").removeprefix("zelkav-live: ")
            raise Refused(422, message)
        session = cls(tool, child, files)
        session.notes = notes
        return session

    async def _relay(self):
        try:
            while True:
                block = await self.child.stdout.readexactly(BLOCK_BYTES)
                for queue in list(self.listeners):
                    if queue.qsize() < QUEUE_BLOCKS:
                        queue.put_nowait(block)
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            for queue in list(self.listeners):
                queue.put_nowait(None)  # the end of the stream

    async def _read_errors(self):
        while True:
            line = await self.child.stderr.readline()
            if not line:
                await self.answers.put(None)
                return
            text = line.decode(errors="replace").strip()
            if text.startswith("ok ") or text.startswith("error: "):
                await self.answers.put(text)

    def listen(self):
        """A queue of the blocks from now on (None when the engine ended)."""
        queue = asyncio.Queue()
        self.listeners.add(queue)
        return queue

    def unlisten(self, queue):
        self.listeners.discard(queue)

    async def send(self, line):
        """Sends one control line; its block number, or Refused with the engine's reason."""
        if "\n" in line or "\r" in line:
            raise Refused(400, "one line at a time")
        async with self.control:
            if self.child.returncode is not None:
                raise Refused(409, "the live engine has stopped")
            self.child.stdin.write(line.encode() + b"\n")
            await self.child.stdin.drain()
            try:
                answer = await asyncio.wait_for(self.answers.get(), ANSWER_SECONDS)
            except asyncio.TimeoutError:
                raise Refused(500, f"the live engine did not answer within {ANSWER_SECONDS} s") from None
        if answer is None:
            raise Refused(409, "the live engine has stopped")
        if answer.startswith("error: "):
            raise Refused(422, answer[7:])
        return int(answer[3:])

    async def set_value(self, side, key, value):
        if side not in ("a", "b") or (side == "b" and not self.has_b):
            raise Refused(400, "the side is a (or b when B plays)")
        if key not in preset_keys.ORDER:
            raise Refused(400, f"no preset key {key!r}", key)
        try:
            words = preset_keys.words_of(key, value)
        except preset_keys.ValuesRefused as error:
            raise Refused(422, str(error), error.key) from None
        try:
            return await self.send(f"{side}.{key} = {words}")
        except Refused as refused:
            raise Refused(refused.status, str(refused), key) from None

    async def stop(self):
        if self.child.returncode is None:
            with contextlib.suppress(ConnectionError, BrokenPipeError):
                self.child.stdin.write(b"quit\n")
                await self.child.stdin.drain()
            try:
                await asyncio.wait_for(self.child.wait(), 5)
            except asyncio.TimeoutError:
                with contextlib.suppress(ProcessLookupError):
                    self.child.kill()
                await self.child.wait()
        for task in (self.reader, self.errors):
            task.cancel()
            with contextlib.suppress(asyncio.CancelledError):
                await task
        for path in self.preset_files:
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)

"""Live listening: one zelkav-live engine at a time, its blocks relayed to the pages
that listen, control lines sent to its standard input and answered in turn.

The engine plays A (and B beside it in host mode; in a DSP mode B is a second engine,
joined block by block in LivePair) in real time; each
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
HEADER = struct.Struct("<IIQQQIIII")  # magic, heard, index, slot, started, cpu ns, late, lost, starved
MAGIC = 0x31564C5A
MODES = ("host", "sim", "offload")
ANSWER_SECONDS = 5   # a control line's answer; the engine answers in well under a block
START_SECONDS = 20   # the engine's start: in a DSP mode it waits until the module has the preset
QUEUE_BLOCKS = 50    # a listener that falls this far behind (500 ms) loses blocks, not the engine


def header_of(block):
    magic, heard, index, slot, started, cpu, late, lost, starved = HEADER.unpack_from(block)
    return {"heard": "ab"[heard], "index": index, "slot_ns": slot, "started_ns": started, "cpu_ns": cpu,
            "late": late, "lost": lost, "starved": starved, "magic_ok": magic == MAGIC}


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
    async def start(cls, bin_dir, work, a, b, input_path, mode, names=("A", "B"), wait=False):
        """Starts the engine with the page's values for A (and B, in host mode); refuses
        what it cannot run. With `wait` its clock starts at go()."""
        if mode not in MODES:
            raise Refused(400, f"the mode is one of {', '.join(MODES)}")
        if b is not None and mode != "host":
            raise Refused(400, "one engine runs A and B side by side in host mode only (one DSP module per engine)")
        files = []
        for side, values in ((names[0], a), (names[1], b)):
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
        if wait:
            command.append("--wait")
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

    async def go(self):
        """Starts the clock of an engine started with `wait`."""
        self.child.stdin.write(b"go\n")
        await self.child.stdin.drain()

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


class LivePair:
    """A and B in a DSP mode: two engines (a process holds one DSP module), started
    together, each block index released when both engines have produced it, so that the
    heard one can change at any block boundary, the music going on where it was."""

    def __init__(self, a, b):
        self.sessions = {"a": a, "b": b}
        self.heard = "a"
        self.has_b = True
        self.notes = a.notes + b.notes
        self.listeners = set()
        self.index = 0
        self.queues = {side: session.listen() for side, session in self.sessions.items()}
        self.joiner = asyncio.ensure_future(self._join())

    @classmethod
    async def start(cls, bin_dir, work, a, b, input_path, mode):
        first = await LiveSession.start(bin_dir, work, a, None, input_path, mode, ("A", "B"), wait=True)
        try:
            second = await LiveSession.start(bin_dir, work, b, None, input_path, mode, ("B", "A"), wait=True)
        except Refused:
            await first.stop()
            raise
        pair = cls(first, second)
        await first.go()
        await second.go()
        return pair

    async def _join(self):
        waiting = {"a": None, "b": None}
        try:
            while True:
                for side in ("a", "b"):
                    if waiting[side] is None:
                        waiting[side] = await self.queues[side].get()
                        if waiting[side] is None:
                            return
                # Blocks carry their index; an engine that lost one is caught up by dropping.
                index = {side: HEADER.unpack_from(block)[2] for side, block in waiting.items()}
                if index["a"] != index["b"]:
                    waiting[min(index, key=index.get)] = None
                    continue
                block = bytearray(waiting[self.heard])
                struct.pack_into("<I", block, 4, 0 if self.heard == "a" else 1)
                self.index = index["a"]
                for queue in list(self.listeners):
                    if queue.qsize() < QUEUE_BLOCKS:
                        queue.put_nowait(bytes(block))
                waiting = {"a": None, "b": None}
        finally:
            for queue in list(self.listeners):
                queue.put_nowait(None)

    def listen(self):
        queue = asyncio.Queue()
        self.listeners.add(queue)
        return queue

    def unlisten(self, queue):
        self.listeners.discard(queue)

    async def send(self, line):
        if line.replace(" ", "") in ("listen=a", "listen=b"):
            self.heard = line.replace(" ", "")[-1]
            return self.index + 1
        raise Refused(400, "a change goes to A or B with set")

    async def set_value(self, side, key, value):
        if side not in self.sessions:
            raise Refused(400, "the side is a or b")
        return await self.sessions[side].set_value("a", key, value)

    async def stop(self):
        self.joiner.cancel()
        with contextlib.suppress(asyncio.CancelledError):
            await self.joiner
        for session in self.sessions.values():
            await session.stop()

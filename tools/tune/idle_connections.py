"""Connections that send nothing are closed.

aiohttp times out a kept-alive connection only after it has answered a request on it;
a connection that never completes its request head (opened and left, or fed a byte a
minute) would stay open for ever and each one holds a socket. This handler closes a
connection that has waited for a whole request head for `idle_seconds`, counted from
its opening or from the end of its last answer, whatever bytes trickle in meanwhile.
A request being answered (a render awaited, a long file sent) is never cut; a body
that trickles is the route's to time out (console_web reads bodies with a deadline).

It reads two of RequestHandler's own fields (_waiter: set while it waits for a
request; _messages: requests parsed and not yet handled), as aiohttp 3.8 (Debian 12's)
has them; console_api_test's idle-connection test fails if a later aiohttp moves them.
"""
import asyncio

from aiohttp.web_protocol import RequestHandler

CHECK_EVERY = 1.0  # seconds between looks at a connection


class IdleClosingHandler(RequestHandler):
    def __init__(self, manager, *, idle_seconds, **kwargs):
        super().__init__(manager, **kwargs)
        self._idle_seconds = idle_seconds
        self._idle_since = 0.0
        self._idle_timer = None

    def connection_made(self, transport):
        super().connection_made(transport)
        loop = asyncio.get_running_loop()
        self._idle_since = loop.time()
        self._idle_timer = loop.call_later(CHECK_EVERY, self._look)

    def connection_lost(self, exc):
        if self._idle_timer is not None:
            self._idle_timer.cancel()
            self._idle_timer = None
        super().connection_lost(exc)

    def _look(self):
        loop = asyncio.get_running_loop()
        # The handler waits on _waiter only between requests (or for the rest of a head).
        if self._waiter is None or self._messages:
            self._idle_since = loop.time()
        elif loop.time() - self._idle_since > self._idle_seconds:
            self._idle_timer = None
            self.force_close()
            return
        self._idle_timer = loop.call_later(CHECK_EVERY, self._look)


async def listen(runner, sock, idle_seconds):
    """Serves `runner`'s application on the listening socket `sock` with idle
    connections closed; returns the asyncio server."""
    manager = runner.server
    loop = asyncio.get_running_loop()
    # manager's own arguments (access logger, keep-alive) go to each handler, as its
    # own factory would pass them.
    return await loop.create_server(
        lambda: IdleClosingHandler(manager, loop=loop, idle_seconds=idle_seconds, **manager._kwargs),
        sock=sock)

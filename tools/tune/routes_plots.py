"""Response plots and the localisation cues of a preset, measured through the
library's exports. They have slots of their own, so they never wait behind a render."""
from .console_web import answer, console_of


async def responses(request):
    return answer(await console_of(request).renderer.responses(request["body"].get("values")))


async def cues(request):
    return answer(await console_of(request).renderer.cues(request["body"].get("values")))


def register(app, console):
    app.router.add_post("/api/responses", responses)
    app.router.add_post("/api/cues", cues)

"""A/B renders as jobs: the page asks for one, gets its number at once and asks how it
goes until it is done. A job runs four renders (A, B, and each with the limiter's
ratio at 1, against which the limiter's gain reduction is measured); at most `limit`
renders run at once over all jobs, the others wait their turn in order of asking,
and a job's state says how many renders are ahead of it.
"""
import asyncio
import collections
import contextlib
import itertools
import os

from . import levels_file
from .refusals import Refused

KEPT_JOBS = 2     # finished jobs whose renders stay playable (the newest ones)
UNFINISHED_JOBS = 8  # jobs waiting or rendering at once; the page never needs more


class RenderSlots:
    """At most `limit` holders at once; the others wait first come, first served."""

    def __init__(self, limit):
        self.limit = limit
        self.running = 0
        self.queue = collections.deque()

    def ahead_of(self, waiter):
        """Renders queued before `waiter` (all queued ones for None)."""
        count = 0
        for queued in self.queue:
            if queued is waiter:
                break
            count += 1
        return count

    @contextlib.asynccontextmanager
    async def slot(self, on_wait=None):
        if self.running < self.limit and not self.queue:
            self.running += 1
        else:
            waiter = asyncio.get_running_loop().create_future()
            self.queue.append(waiter)
            if on_wait:
                on_wait(waiter)
            try:
                await waiter   # release() hands its slot over: running stays as it is
            except BaseException:
                if waiter in self.queue:
                    self.queue.remove(waiter)
                elif waiter.done() and not waiter.cancelled():
                    self.release()  # handed a slot just as it was cancelled: pass it on
                raise
        try:
            yield
        finally:
            self.release()

    def release(self):
        while self.queue:
            waiter = self.queue.popleft()
            if not waiter.done():
                waiter.set_result(None)
                return
        self.running -= 1


class RenderJob:
    def __init__(self, number, input_name):
        self.number = number
        self.input_name = input_name
        self.state = "waiting"    # waiting, rendering, done, failed
        self.renders_done = 0
        self.waiters = []         # this job's renders still queued for a slot
        self.result = None
        self.result_files = {}    # side -> the render the page plays
        self.error = None
        self.files = []           # every file of the job in the work folder
        self.task = None

    def describe(self, slots):
        queued = [w for w in self.waiters if not w.done()]
        status = {"job": self.number, "state": self.state, "renders_done": self.renders_done, "renders": 4}
        if queued:
            status["renders_ahead"] = min(slots.ahead_of(w) for w in queued)
            status["renders_waiting"] = len(queued)
        if self.state == "done":
            status["result"] = self.result
        if self.state == "failed":
            status["error"], status["key"] = str(self.error), getattr(self.error, "key", "")
        return status


def without_limiting(values):
    limiter = values.get("limiter", [-1, 10, 0])
    if not isinstance(limiter, list) or len(limiter) != 3:
        return values  # the renderer refuses it in the limited render and names it there
    return dict(values, limiter=[limiter[0], 1.0, limiter[2]])


def loudness_of(summary):
    value = summary.get("output", {}).get("integrated_lufs")
    return None if value is None else float(value)


def level_match(loudness):
    """The gain (dB) for each side that plays the louder one at the quieter one's
    integrated loudness; 0 for both when either has none (silence, by the gate)."""
    if None in loudness.values():
        return {side: 0.0 for side in loudness}
    quieter = min(loudness.values())
    return {side: round(quieter - value, 2) for side, value in loudness.items()}


def first_failure(group):
    """The failure to report of a task group's: the first that is not a cancellation (the
    renders stopped because of it are)."""
    for error in group.exceptions:
        if isinstance(error, BaseExceptionGroup):
            return first_failure(error)
        if not isinstance(error, asyncio.CancelledError):
            return error
    return group.exceptions[0]


class RenderJobs:
    def __init__(self, renderer, limit):
        self.renderer = renderer
        self.slots = RenderSlots(limit)
        self.jobs = {}
        self.numbers = itertools.count(1)

    def start(self, input_path, input_name, a, b):
        unfinished = sum(job.state in ("waiting", "rendering") for job in self.jobs.values())
        if unfinished >= UNFINISHED_JOBS:
            raise Refused(429, f"{unfinished} renders are waiting or running already: wait for one to finish")
        job = RenderJob(next(self.numbers), input_name)
        self.jobs[job.number] = job
        job.task = asyncio.get_running_loop().create_task(self.run(job, input_path, {"a": a, "b": b}))
        return job

    def status(self, number):
        job = self.jobs.get(number)
        if job is None:
            raise Refused(404, "no such render")
        return job.describe(self.slots)

    def audio(self, number, side):
        job = self.jobs.get(number)
        if job is None or job.state != "done" or side not in ("a", "b"):
            raise Refused(404, "no such render")
        return job.result_files[side]

    async def one(self, job, values, input_path, name):
        paths = [self.renderer.temp_path(suffix) for suffix in (".wav", ".csv", ".json")]
        job.files += paths

        def queued(waiter):
            job.waiters.append(waiter)

        async with self.slots.slot(queued):
            job.state = "rendering"
            summary = await self.renderer.render(values, input_path, name, *paths)
        job.renders_done += 1
        levels = await asyncio.to_thread(levels_file.read, paths[1])
        for path in paths[1:]:
            os.remove(path)
        return paths[0], levels, summary

    async def run(self, job, input_path, presets):
        try:
            # A task group: when one render fails the others are stopped (their
            # children killed) instead of rendering on for nobody.
            try:
                async with asyncio.TaskGroup() as group:
                    work = {}
                    for side, values in presets.items():
                        name = side.upper()
                        work[side] = group.create_task(self.one(job, values, input_path, name))
                        work[side + "-free"] = group.create_task(
                            self.one(job, without_limiting(values), input_path, f"{name} without limiting"))
            except BaseExceptionGroup as failures:
                raise first_failure(failures) from None
            done = {name: task.result() for name, task in work.items()}
            job.result, job.result_files = self.measured(done), {side: done[side][0] for side in presets}
            for side in presets:  # the limiter-free renders served only to measure against
                os.remove(done[side + "-free"][0])
            job.state = "done"
            self.forget_old()
        except Exception as error:  # noqa: BLE001 -- any failure is the job's answer
            job.error = error if isinstance(error, Refused) else Refused(500, f"render: {error}")
            job.state = "failed"
            self.remove_files(job)
            self.forget_old()
        except asyncio.CancelledError:
            self.remove_files(job)
            raise

    @staticmethod
    def measured(done):
        """What the page shows of a finished job."""
        result = {}
        loudness = {}
        for side in ("a", "b"):
            _, levels, summary = done[side]
            _, free, _ = done[side + "-free"]
            output = levels["output"]
            loudness[side] = loudness_of(summary)
            result[side] = {"peak": output["peak"], "rms": output["rms"], "clipped": output["clipped"],
                            "reduction": levels_file.gain_reduction(output["rms"], free["output"]["rms"]),
                            "loudness_lufs": loudness[side],
                            "true_peak_dbtp": summary.get("output", {}).get("true_peak_dbtp"),
                            "rate": summary.get("output", {}).get("rate"),
                            "unheard_channels": summary.get("unheard_channels", []),
                            "unheard_reason": summary.get("unheard_reason") or ""}
        _, levels, summary = done["a"]
        result["input"] = {"peak": levels["input"]["peak"], "rms": levels["input"]["rms"],
                           "channels": levels["input_channels"],
                           "loudness_lufs": summary.get("input", {}).get("integrated_lufs")}
        result["start"] = levels["start"]
        result["block_seconds"] = levels_file.BLOCK_SECONDS
        result["match_db"] = level_match(loudness)
        return result

    def remove_files(self, job):
        for path in job.files:
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)

    def forget_old(self):
        finished = [job for job in self.jobs.values() if job.state in ("done", "failed")]
        for job in finished[:-KEPT_JOBS]:
            self.remove_files(job)
            del self.jobs[job.number]

    async def stop(self):
        for job in list(self.jobs.values()):
            if job.task and not job.task.done():
                job.task.cancel()
                with contextlib.suppress(asyncio.CancelledError):
                    await job.task

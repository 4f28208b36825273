"""The one way a test waits: poll with a generous bound, and name what did not come.

A slow machine only makes a test slower, never wrong: nothing here waits for a fixed time.
"""

import time

WAIT = 60.0          # seconds for anything the program or the desktop must show
POLL = 0.05


class Fault(AssertionError):
    """What the program did differs from what it must do: a failure, as unittest counts them."""


def wait_for(what, probe, timeout=WAIT, detail=None, poll=POLL):
    """Polls probe() until it returns something truthy and returns that.
    what says what did not happen ("the notice did not come up"); detail() adds what there was."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            extra = f" ({detail()})" if detail else ""
            raise Fault(f"{what} within {timeout:.0f} s{extra}")
        time.sleep(poll)


def settle(what, sample, ready=lambda value: True, key=lambda value: value, quiet=0.0, timeout=WAIT,
           detail=None, poll=POLL):
    """Polls sample() until it has stopped changing and ready(value) holds; returns that value.

    Stopped changing: key(value) is the same as at the sample before, and has been for quiet
    seconds (for what comes in bursts, such as speech). A fault names what did not settle."""
    last, since = [object()], [time.monotonic()]

    def steady():
        value = sample()
        now, k = time.monotonic(), key(value)
        same = k == last[0]
        if not same:
            last[0], since[0] = k, now
        return (value,) if same and now - since[0] >= quiet and ready(value) else None
    return wait_for(what, steady, timeout, detail, poll)[0]

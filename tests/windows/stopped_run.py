"""A run of the Windows program under wine that strace stops (SIGSTOP) at
its first read of its caller log: from then on it holds the directory's
run lock and the log, for as long as the test that started it needs, and
ends as a crashed run does when it is killed. Shared by the tests in this
folder."""

import os
import signal
import subprocess
import time

SKIP = 77  # the tests' SKIP_RETURN_CODE


def strace_works():
    """Whether strace is there and may trace here."""
    return subprocess.run(["strace", "-o", "/dev/null", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class StoppedRun:
    """zemvar run on the caller log `log` (a name in bbs) and stopped at its
    first read of it; `stopped` is the stopped process's id, or None where
    the run ended, or 60 seconds passed, before it stood there (`why` then
    says what it wrote)."""

    def __init__(self, exe, wine, bbs, log, trace):
        self.trace = trace
        self.run = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", trace, "-P", os.path.join(bbs, log), "-e", "trace=read",
             "-e", "inject=read:signal=SIGSTOP:when=1"] + wine + [exe, log],
            cwd=bbs, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE)
        self.stopped = None
        self.why = ""
        deadline = time.monotonic() + 60
        while self.run.poll() is None and time.monotonic() < deadline:
            line = next((line for line in self.traced().splitlines()
                         if "stopped by SIGSTOP" in line), None)
            if line:
                self.stopped = int(line.split()[0])
                return
            time.sleep(0.05)
        self.kill()
        self.why = self.run.stderr.read().decode(errors="replace")

    def traced(self):
        if not os.path.exists(self.trace):
            return ""
        with open(self.trace) as f:
            return f.read()

    def kill(self):
        """Ends the run as a crash would; its lock goes with it."""
        if self.stopped is not None:
            try:
                os.kill(self.stopped, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.run.poll() is None:
            self.run.kill()
        self.run.wait()

"""Two runs of the Windows program in one directory under wine while
zemvar.cfg is replaced the way a Linux editor saves it (a new file renamed
over the old, which Windows's sharing never sees): the second run waits for
the first, which strace holds at its first read of its caller log, and does
its work once the first is gone. While it waits it says so, and where, as
does a check that waits with it.

usage: config_replaced_test.py ZEMVAR-EXE WINE [WORD...]
(WINE and the words after it: the command that runs a Windows program)"""

import os
import subprocess
import sys
import tempfile
import time

from stopped_run import SKIP, StoppedRun, strace_works

CONFIG = b"x\r\nSYSOP\r\nA.BBS\r\nA.ANS\r\nN\r\nY\r\n"
LOG = (b"*****\r\n"
       b"Connected  14:02  at 14400 baud on Node 2\r\n"
       b"ADA LOVELACE logged off at 12-22-26 14:35 \r\n")


def main():
    exe, wine = os.path.abspath(sys.argv[1]), sys.argv[2:]
    if not strace_works():
        print("SKIPPED: strace is missing or may not trace here")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as bbs:
        def path(name):
            return os.path.join(bbs, name)

        with open(path("zemvar.cfg"), "wb") as f:
            f.write(CONFIG)
        for log in ("NODE1.LOG", "NODE2.LOG"):
            with open(path(log), "wb") as f:
                f.write(LOG)

        # The first run holds the lock from before it reads its caller log
        # until it ends.
        first = StoppedRun(exe, wine, bbs, "NODE1.LOG", path("trace"))
        if first.stopped is None:
            print("FAILED: the first run never read its caller log: %s" % first.why)
            print("0 passed, 1 failed")
            return 1

        with open(path("zemvar.cfg.new"), "wb") as f:
            f.write(CONFIG)
        os.replace(path("zemvar.cfg.new"), path("zemvar.cfg"))
        # Its output no console, the second run says at once that it waits,
        # before the screen it writes at its end; a check, on standard error.
        shown = "another zemvar run in \"Z:%s\" to end\n" % bbs.replace("/", "\\")
        second_out = tempfile.TemporaryFile()
        second = subprocess.Popen(wine + [exe, "NODE2.LOG"], cwd=bbs, stdin=subprocess.DEVNULL,
                                  stdout=second_out, stderr=subprocess.PIPE)
        check = subprocess.Popen(wine + [exe, "--check", "NODE2.LOG"], cwd=bbs,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)

        def said():
            second_out.seek(0)
            return second_out.read().decode(errors="replace")

        for _ in range(600):
            if said() or second.poll() is not None:
                break
            time.sleep(0.1)
        if second.poll() is not None:
            failures.append("the second run ended while the first held the directory: status %d, %s"
                            % (second.returncode, second.stderr.read().decode(errors="replace")))
        elif said() != "Waiting for " + shown:
            failures.append("the waiting run said %r" % said())
        line = check.stderr.readline().decode(errors="replace")
        if line != "zemvar: waiting for " + shown:
            failures.append("the waiting check said %r" % line)

        # The first run ends as a crashed one does; its lock goes with it.
        first.kill()
        try:
            status = second.wait(60)
            err = second.stderr.read().decode(errors="replace")
            if status != 0:
                failures.append("the second run failed: status %d, %s" % (status, err))
            # Then its screen, which no longer shows the wait.
            screen = said().removeprefix("Waiting for " + shown)
            if "Creating ANSI screen." not in screen or "Waiting" in screen:
                failures.append("the second run's output: %r" % said())
        except subprocess.TimeoutExpired:
            second.kill()
            failures.append("the second run never got the lock")
        second_out.close()
        try:
            report = check.communicate(timeout=60)[0].decode(errors="replace")
            if check.returncode != 0 or "A run now would write both bulletins" not in report:
                failures.append("the check: status %d, %r" % (check.returncode, report))
        except subprocess.TimeoutExpired:
            check.kill()
            failures.append("the check never got the lock")
        if os.path.exists(path("A.BBS")):
            with open(path("A.BBS"), "rb") as f:
                if b"ADA LOVELACE" not in f.read():
                    failures.append("the bulletin lacks the second run's caller")
        else:
            failures.append("no bulletin was written")

    for failure in failures:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

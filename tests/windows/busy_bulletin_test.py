"""The Windows program under wine meets a bulletin that another program
(a node showing it to a caller) holds open sharing nothing but reading,
so that it can be neither renamed over nor written. The check says that a
run would wait for it; the run waits, says so, and writes nothing until the
holder lets go of it, then replaces both bulletins.

usage: busy_bulletin_test.py ZEMVAR-EXE HOLDER-EXE WINE [WORD...]
(HOLDER-EXE: zemvar_hold_open; WINE and the words after it: the command
that runs a Windows program)"""

import os
import select
import subprocess
import sys
import tempfile
import time

CONFIG = b"x\r\nSYSOP\r\nA.BBS\r\nA.ANS\r\nN\r\nY\r\n"
LOG = (b"*****\r\n"
       b"Connected  14:02  at 14400 baud on Node 2\r\n"
       b"ADA LOVELACE logged off at 12-22-26 14:35 \r\n")
NOTICE = b'Waiting for another program to close ANSI bulletin "A.ANS"'
LIMIT = 60  # seconds: far longer than any step below takes under wine


def read_until(stream, text, deadline):
    """What stream gives until it has given text, or until deadline."""
    got = b""
    while text not in got and time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], 0.1)
        if ready:
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    return got


def main():
    exe, holder_exe, wine = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                             sys.argv[3:])
    failures = []
    with tempfile.TemporaryDirectory() as bbs:
        def path(entry):
            return os.path.join(bbs, entry)

        def content(entry):
            with open(path(entry), "rb") as f:
                return f.read()

        for entry, data in {"zemvar.cfg": CONFIG, "caller.log": LOG, "A.BBS": b"old mono\r\n",
                            "A.ANS": b"old ansi\r\n"}.items():
            with open(path(entry), "wb") as f:
                f.write(data)
        holder = subprocess.Popen(wine + [holder_exe, "A.ANS"], cwd=bbs, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + LIMIT
        if b"held" not in read_until(holder.stdout, b"held", deadline):
            holder.kill()
            print("FAILED: the holder never held the bulletin:", holder.communicate()[1])
            return 1

        check = subprocess.run(wine + [exe, "--check", "caller.log"], cwd=bbs,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT)
        report = check.stdout.decode(errors="replace")
        if "another program holds it open now" not in report.split("line 4")[-1]:
            failures.append("the check does not say that a run waits for the ANSI bulletin: "
                            + report)
        if check.returncode != 0:
            failures.append("the check ended with status %d: %s"
                            % (check.returncode, check.stderr.decode(errors="replace")))

        run = subprocess.Popen(wine + [exe, "caller.log"], cwd=bbs, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        shown = read_until(run.stdout, NOTICE, time.monotonic() + LIMIT)
        if NOTICE not in shown:
            failures.append("the run did not say that it waits: %r" % shown)
        # While it waits, neither bulletin is new, nor is anything made
        # beside them.
        if content("A.BBS") != b"old mono\r\n" or content("A.ANS") != b"old ansi\r\n":
            failures.append("a bulletin was written while the other was held")
        if sorted(os.listdir(bbs)) != ["A.ANS", "A.BBS", "caller.log", "zemvar.cfg",
                                       "zemvar.dat"]:
            failures.append("while the run waits: %r" % sorted(os.listdir(bbs)))
        holder.stdin.close()
        holder.wait(timeout=LIMIT)
        out, err = run.communicate(timeout=LIMIT)
        if run.returncode != 0:
            failures.append("the run ended with status %d: %s"
                            % (run.returncode, err.decode(errors="replace")))
        for entry in ("A.BBS", "A.ANS"):
            if b"ADA LOVELACE" not in content(entry):
                failures.append("%s is not the new bulletin once the holder let go" % entry)
        if sorted(os.listdir(bbs)) != ["A.ANS", "A.BBS", "caller.log", "zemvar.cfg",
                                       "zemvar.log"]:
            failures.append("after the run: %r" % sorted(os.listdir(bbs)))

    for failure in failures:
        print("FAILED:", failure)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

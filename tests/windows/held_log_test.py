"""The Windows program under wine holds the caller log open from its first
reading to the end of its second, and the BBS may still rotate it: rename
it away and make a new one, or delete it. Each run is stopped (by strace,
with SIGSTOP) at its first read of the log, so that it holds it; a Windows
program (cmd) then renames or deletes the log, and the run, let go on,
copies the last call from the log it holds.

usage: held_log_test.py ZEMVAR-EXE WINE [WORD...]
(WINE and the words after it: the command that runs a Windows program)"""

import os
import signal
import subprocess
import sys
import tempfile
import time

CONFIG = b"x\r\nSYSOP\r\nA.BBS\r\nA.ANS\r\nN\r\nY\r\n"
LOG = (b"*****\r\n"
       b"Connected  13:00  at 2400 baud on Node 1\r\n"
       b"JOHN DOE logged off at 12-20-26 13:10 \r\n"
       b"*****\r\n"
       b"Connected  14:02  at 14400 baud on Node 2\r\n"
       b"ADA LOVELACE logged off at 12-22-26 14:35 \r\n")
SKIP = 77  # the test's SKIP_RETURN_CODE


def main():
    exe, wine = os.path.abspath(sys.argv[1]), sys.argv[2:]
    if subprocess.run(["strace", "-o", "/dev/null", "true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIPPED: strace is missing or may not trace here")
        return SKIP
    failures = []

    def case(name, command, held, after):
        """Runs zemvar stopped at its first read of the log, runs the cmd
        command meanwhile, then checks the directory's entries while the
        run holds the log (held, unless None) and the files once it has
        ended (after; None for a file that must be gone)."""
        with tempfile.TemporaryDirectory() as bbs:
            def path(entry):
                return os.path.join(bbs, entry)

            with open(path("zemvar.cfg"), "wb") as f:
                f.write(CONFIG)
            with open(path("caller.log"), "wb") as f:
                f.write(LOG)
            trace = path("trace")
            run = subprocess.Popen(
                ["strace", "-f", "-qq", "-o", trace, "-P", path("caller.log"), "-e", "trace=read",
                 "-e", "inject=read:signal=SIGSTOP:when=1"] + wine + [exe, "caller.log"],
                cwd=bbs, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)

            def traced():
                if not os.path.exists(trace):
                    return ""
                with open(trace) as f:
                    return f.read()

            deadline = time.monotonic() + 60
            while (run.poll() is None and "stopped by SIGSTOP" not in traced()
                   and time.monotonic() < deadline):
                time.sleep(0.05)
            if "stopped by SIGSTOP" not in traced():
                run.kill()
                failures.append("%s: the run never stopped at its first read of the log: %r"
                                % (name, run.communicate()[1]))
                return
            stopped = int(next(line for line in traced().splitlines()
                               if "stopped by SIGSTOP" in line).split()[0])
            subprocess.run(wine + ["cmd", "/c", command], cwd=bbs, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            entries = sorted(os.listdir(bbs))
            os.kill(stopped, signal.SIGCONT)
            try:
                err = run.communicate(timeout=60)[1].decode(errors="replace")
            except subprocess.TimeoutExpired:
                run.kill()
                failures.append("%s: the run did not end" % name)
                return
            if held is not None and entries != sorted(held + ["trace", "zemvar.cfg"]):
                failures.append("%s: while the run held the log: %r" % (name, entries))
            if run.returncode != 0:
                failures.append("%s: status %d, %s" % (name, run.returncode, err))
            if os.path.exists(path("A.BBS")):
                with open(path("A.BBS"), "rb") as f:
                    if b"ADA LOVELACE" not in f.read():
                        failures.append("%s: the bulletin lacks the last call's caller" % name)
            else:
                failures.append("%s: no bulletin was written" % name)
            for entry, content in after.items():
                if not os.path.exists(path(entry)):
                    found = None
                else:
                    with open(path(entry), "rb") as f:
                        found = f.read()
                if found != content:
                    failures.append("%s: %s holds %r, not %r" % (name, entry, found, content))

    # The common rotation: renamed away, then a new, empty log.
    case("renamed away", "ren caller.log caller.old & type nul > caller.log",
         ["caller.log", "caller.old"], {"caller.old": LOG, "caller.log": b""})
    # Deleted: wine, as Windows does on a file system that frees a deleted
    # file's name only once the last program has closed it, keeps the name
    # until the run ends, and removes the file then; a delete refused while
    # the run holds the log would leave it there.
    case("deleted", "del caller.log", None, {"caller.log": None})

    for failure in failures:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (2 - len({f.split(":")[0] for f in failures}),
                                    len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

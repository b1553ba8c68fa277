"""The Windows program on a console: run by wine in an 80 x 25 tmux pane,
whose terminal wine's console draws on. Text, colours, the cursor at the end,
a break (Ctrl-C, "*Break*", the key prompt, the exit status), and the wait
for another run in the directory.

usage: console_test.py ZEMVAR-EXE WINE [WORD...]
(WINE and the words after it: the command that runs a Windows program)"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

from stopped_run import SKIP, StoppedRun, strace_works

LOG = (b"*****\r\n"
       b"Connected  14:02  at 14400 baud on Node 2\r\n"
       b"ADA LOVELACE logged off at 12-22-26 14:35 \r\n")
CONFIG = b"x\r\nSYSOP\r\nbull/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n"

# Row, column, palette colour, text, as the sysop sees them.
BANNER = [(1, 18, 15, "Pellmarrowvantage  (V 1.0)       October 16, 1994"),
          (3, 22, 15, "Brunelworks Software  BBS: (612) 555-0147"),
          (5, 17, 11, "Last caller bulletins for multi-node BBS systems"),
          (22, 16, 13, "Like Zemvar? A voluntary contribution is appreciated")]
NORMAL_RUN = BANNER + [(9, 29, 14, "Last Caller's Name: "), (9, 49, 15, "Located  "),
                       (11, 30, 12, "Reading Last Caller Data"),
                       (13, 28, 14, "Creating ZEMVAR.LOG File? "), (13, 54, 15, "Yes"),
                       (18, 32, 7, "Creating MONO screen."), (19, 32, 9, "Creating ANSI screen.")]
ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]  # palette colour to ANSI colour number
# What a shell sees of STATUS_CONTROL_C_EXIT (0xC000013A): its low byte.
BREAK_STATUS = "58"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)
    return ok


def parse(capture):
    """capture-pane -e output as 25 rows of 80 (character, colour) cells;
    colour is the palette number, -1 for the terminal's own."""
    screen = [[(" ", -1)] * 80 for _ in range(25)]
    for row, line in enumerate(capture.split("\n")[:25]):
        colour, column = -1, 0
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in token[2:-1].split(";")]
                bright = False
                for code in codes:
                    if code in (0, 39):
                        colour = -1
                    elif code == 1:
                        bright = True
                    elif 30 <= code <= 37:
                        colour = ANSI_ORDER.index(code - 30) + (8 if bright else 0)
                    elif 90 <= code <= 97:
                        colour = ANSI_ORDER.index(code - 90) + 8
                continue
            for ch in token:
                if column < 80:
                    screen[row][column] = (ch, colour)
                    column += 1
    return screen


def text(screen, row):
    return "".join(c for c, _ in screen[row - 1])


class Pane:
    def __init__(self, work, exe, wine):
        self.work, self.socket = work, os.path.join(work, "tmux")
        self.status = os.path.join(work, "status")
        script = os.path.join(work, "pane.sh")
        with open(script, "w") as f:
            # The shell outlives the break that reaches the whole pane.
            f.write("trap : INT\n%s CALLER.LOG\necho $? > %s\nexec sleep 600\n"
                    % (shlex.join(wine + [exe]), shlex.quote(self.status)))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "zemvar",
                  "-c", os.path.join(work, "bbs"), "sh '%s'" % script)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), capture_output=True,
                              stdin=subprocess.DEVNULL, text=True).stdout

    def screen(self):
        return parse(self.tmux("capture-pane", "-p", "-e", "-t", "zemvar"))

    def cursor(self):
        y, x = self.tmux("display-message", "-p", "-t", "zemvar",
                         "#{cursor_y} #{cursor_x}").split()
        return int(y) + 1, int(x) + 1

    def ended(self):
        if not os.path.exists(self.status):
            return None
        with open(self.status) as f:
            return f.read().strip() or None

    def close(self):
        self.tmux("kill-server")


def wait_for(done, seconds=30):
    until = time.time() + seconds
    while time.time() < until:
        if done():
            return True
        time.sleep(0.05)
    return False


def expect_messages(screen, messages):
    for row, column, colour, words in messages:
        shown = text(screen, row)[column - 1:column - 1 + len(words)]
        check(shown == words, "row %d: %r, not %r" % (row, shown, words))
        cells = screen[row - 1][column - 1:column - 1 + len(words)]
        # The console's own grey may be drawn as the terminal's own colour.
        seen = {c for ch, c in cells if ch != " "}
        allowed = {colour, -1} if colour == 7 else {colour}
        check(seen <= allowed, "row %d %r: colours %s, not %d" % (row, words, seen, colour))


def expect_rows(screen, messages):
    rows = [[" "] * 80 for _ in range(25)]
    for row, column, _, words in messages:
        rows[row - 1][column - 1:column - 1 + len(words)] = list(words)
    for row in range(1, 26):
        check(text(screen, row) == "".join(rows[row - 1]),
              "row %d: %r" % (row, text(screen, row).rstrip()))


def bbs(work):
    os.makedirs(os.path.join(work, "bbs", "bull"))
    with open(os.path.join(work, "bbs", "zemvar.cfg"), "wb") as f:
        f.write(CONFIG)
    with open(os.path.join(work, "bbs", "zemvar.log"), "wb") as f:
        f.write(b"old log\r\n")
    for log in ("caller.log", "held.log"):
        with open(os.path.join(work, "bbs", log), "wb") as f:
            f.write(LOG)


def hold(exe, wine, work):
    """Another run in the directory, stopped at its first read of its caller
    log, so that it holds the run lock; None if it never got there."""
    first = StoppedRun(exe, wine, os.path.join(work, "bbs"), "held.log",
                       os.path.join(work, "trace"))
    if first.stopped is None:
        check(False, "the first run never read its caller log: %r" % first.why)
        return None
    return first


def waiting(work):
    """The pane's run waiting for the one that holds the directory, on row 7."""
    where = '"Z:%s"' % os.path.join(work, "bbs").replace("/", "\\")
    if len(where) > 38:
        where = '"...' + where[-34:]
    words = "Waiting for another zemvar run in %s to end" % where
    return (7, (80 - len(words)) // 2 + 1, 7, words)


def normal_run(exe, wine):
    with tempfile.TemporaryDirectory() as work:
        bbs(work)
        pane = Pane(work, exe, wine)
        try:
            if not check(wait_for(pane.ended), "the run did not end"):
                return
            check(pane.ended() == "0", "status %s" % pane.ended())
            screen = pane.screen()
            expect_messages(screen, NORMAL_RUN)
            expect_rows(screen, NORMAL_RUN)
            check(pane.cursor() == (23, 1), "cursor at %s, not row 23" % (pane.cursor(),))
            size = os.path.getsize(os.path.join(work, "bbs", "bull", "A.BBS"))
            check(size == 1256, "monochrome bulletin of %d bytes" % size)
        finally:
            pane.close()


def lock_wait_run(exe, wine):
    """Another run holds the directory until the pane's run shows that it
    waits; it then ends as a crashed run does, its lock going with it."""
    with tempfile.TemporaryDirectory() as work:
        bbs(work)
        first = hold(exe, wine, work)
        if not first:
            return
        pane = Pane(work, exe, wine)
        try:
            wait = waiting(work)
            shown = wait_for(lambda: wait[3] in text(pane.screen(), 7))
            screen = pane.screen()
            first.kill()
            if not check(shown, "no wait shown; row 7: %r" % text(screen, 7)):
                return
            expect_messages(screen, BANNER + [wait])
            expect_rows(screen, BANNER + [wait])
            if not check(wait_for(pane.ended), "the waiting run did not end"):
                return
            check(pane.ended() == "0", "status %s" % pane.ended())
            # Its turn come, the wait is no longer shown.
            screen = pane.screen()
            expect_messages(screen, NORMAL_RUN)
            expect_rows(screen, NORMAL_RUN)
            check(pane.cursor() == (23, 1), "cursor at %s, not row 23" % (pane.cursor(),))
        finally:
            first.kill()
            pane.close()


def break_run(exe, wine):
    """A break while the pane's run waits for another that holds the
    directory."""
    with tempfile.TemporaryDirectory() as work:
        bbs(work)
        first = hold(exe, wine, work)
        if not first:
            return
        pane = Pane(work, exe, wine)
        try:
            wait = waiting(work)
            shown = wait_for(lambda: wait[3] in text(pane.screen(), 7))
            if not check(shown, "no wait shown; row 7: %r" % text(pane.screen(), 7)):
                return
            pane.tmux("send-keys", "-t", "zemvar", "C-c")
            prompt = wait_for(lambda: "Hit any key to return to system" in text(pane.screen(), 24))
            if not check(prompt, "no key prompt; row 23: %r" % text(pane.screen(), 23)):
                return
            screen = pane.screen()
            # The terminal under wine echoes the key as "^C" where its cursor
            # stood, which wine's console does not know of.
            row23 = text(screen, 23)
            check(row23.removeprefix("^C").rstrip() == "*Break*", "row 23: %r" % row23)
            expect_messages(screen, BANNER + [wait])
            for row in (2, 9, 11, 13, 18):
                check(text(screen, row).strip() == "", "row %d not blank" % row)
            time.sleep(0.3)
            check(pane.ended() is None, "it did not wait for the key")
            pane.tmux("send-keys", "-t", "zemvar", "x")
            if not check(wait_for(pane.ended), "the key did not end it"):
                return
            check(pane.ended() == BREAK_STATUS, "status %s, not %s" % (pane.ended(), BREAK_STATUS))
            check(pane.cursor() == (25, 1), "cursor at %s, not row 25" % (pane.cursor(),))
            check(text(pane.screen(), 25).strip() == "", "the key was echoed")
            bbs_dir = os.path.join(work, "bbs")
            check(not os.path.exists(os.path.join(bbs_dir, "zemvar.dat")), "work file left")
            check(not os.path.exists(os.path.join(bbs_dir, "bull", "A.BBS")), "bulletin written")
            with open(os.path.join(bbs_dir, "zemvar.log"), "rb") as f:
                check(f.read() == b"old log\r\n", "activity log changed")
        finally:
            first.kill()
            pane.close()


def main():
    exe, wine = os.path.abspath(sys.argv[1]), sys.argv[2:]
    if subprocess.run(["tmux", "-V"], capture_output=True).returncode != 0:
        print("tmux is not installed: the console test needs it")
        return 1
    if not strace_works():
        print("SKIPPED: strace is missing or may not trace here")
        return SKIP
    runs = [normal_run, break_run, lock_wait_run]
    failed = 0
    for run in runs:
        before = len(failures)
        run(exe, wine)
        failed += len(failures) > before
        print("%s: %s" % (run.__name__, "ok" if len(failures) == before else "FAILED"))
    print("%d passed, %d failed" % (len(runs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

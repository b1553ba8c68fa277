"""Runs zemvar on many generated BBS directories and compares every file it
leaves with what the model in model.py says, byte for byte. Before each run,
zemvar --check on the same directory must foretell the run (its status, its
message, what the model says it writes) and leave every byte as it was.
Every third directory is run with the recent-callers list too, in one or
more of its forms, of a length drawn from a few; about every third with
--node and a node drawn from 1 to 8, the run then taking that node's last
call; and every third with the JSON log. The JSON outputs are read back
with Python's json and compared, all but the moment they were written,
which must be that of the run.

With --shared, every log is one that several nodes share (calls of
different nodes, some in progress, some named only by their separator line)
and every run has --node.

usage: compare.py ZEMVAR-BINARY [--cases N] [--seed S] [--big] [--shared]
                  [--launcher COMMAND]"""

import argparse
import calendar
import json
import os
import random
import subprocess
import sys
import tempfile
import time

import model

SPEEDS = ["0", "300", "1200", "2400", "4800", "9600", "12000", "14400", "16800", "19200",
          "21600", "24000", "26400", "28800", "38400", "57600", "115200"]
NAMES = ["ADA LOVELACE", "BO", "X", "", "THE SYSOP", "DORIAN KEEL", "sysop",
         "A VERY LONG NAME THAT RUNS PAST THIRTY-ONE CHARACTERS", "Q \"QUOTE\" Z",
         "\x1b[13;\"DEL *.*\";13pBOB \x07", "TAB\tDEL\x7fCTRL-A\x01 \xe9",
         "@CLS@@PAUSE@@CLS@@PAUSE@", "sysop@HANGUP@"]
ACTIVITY = ["Downloaded FILE.ZIP", "Entered message to ALL", "Executed door LORD",
            "Read Bulletin 3", "Read Door Bulletin 1", "Requested Chat", "Uploaded file A.TXT",
            "Incorrect password", "NEW USER added", "Keyboard input time-out",
            "Loss of carrier", "Exceeded log on time", "ANSI graphics mode",
            "ASCII graphics mode", "RIPScrip graphics mode", "ansi graphics mode",
            "Downloaded X and Uploaded file Y", "Downloaded A, Downloaded B", ""]


def junk(rng):
    alphabet = b"abc XYZ*\"\t\x00\n\r\x1a\xc9\xff@"
    weights = [8, 8, 8, 8, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 1, 1, 2]
    raw = bytes(rng.choices(alphabet, weights, k=rng.randint(0, 40)))
    if rng.random() < 0.9:
        raw = raw.replace(b"\x1a", b"")
    return raw


def call_line(rng, big=False):
    kind = rng.random()
    if kind < 0.15:
        speed = rng.choice(SPEEDS)
        e = "E" if rng.random() < 0.4 else ""
        head = " " * rng.randint(0, 20) + "%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59))
        return (head + "  at " + speed + e + " baud on Node " + str(rng.randint(0, 9))
                + rng.choice(["", "0", " "])).encode()
    if kind < 0.3:
        name = rng.choice(NAMES)
        if rng.random() < 0.3:
            # Letters and glyphs of the code page's upper half, which the
            # JSON outputs give in UTF-8.
            name = "".join(chr(rng.randint(128, 255)) for _ in range(rng.randint(1, 31)))
        tail = " logged off at %02d-%02d-26 %02d:%02d" % (
            rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59))
        if rng.random() < 0.1:
            tail = tail.replace("-", "@").replace(":", "@")
        line = name + tail + rng.choice([" ", ".", "", "  "])
        if rng.random() < 0.2:
            line = "x" * rng.randint(0, 50) + line + "y" * rng.randint(0, 30)
        return line.encode("latin-1")
    if kind < 0.75:
        return rng.choice(ACTIVITY).encode()
    if kind < 0.8:
        if big and rng.random() < 0.99:
            return b"x" * rng.randint(0, 3000)
        return b"x" * rng.choice([32763, 32764, 32765, 32766, 32767])
    return junk(rng)


def separator(rng):
    return rng.choice([b"*****", b"*" * 60, b"***** Node 2 *****", b"****", b" *****",
                       b"**\x00***"])


def caller_log(rng, big=False):
    out = bytearray()
    calls = rng.randint(300, 3000) if big else rng.randint(0, 4)
    for _ in range(calls):
        lines = [separator(rng)] + [call_line(rng, big) for _ in range(rng.randint(0, 12))]
        for line in lines:
            out += line + rng.choices([b"\r\n", b"\r", b"\n", b"\r\n\n"], [20, 3, 1, 1])[0]
    if rng.random() < 0.3 and out:
        out = out[:rng.randint(0, len(out))]
    return bytes(out)


def shared_log(rng, big=False):
    """A log that several nodes share: calls of nodes 1 to 8 (now and then
    of node 12 or none), most with a connect line, some without and named
    only by their separator, some naming a node in both or two in one line,
    some still in progress, with the lines of the generator above between;
    big, of thousands of calls, past the reader's buffer."""
    out = bytearray()
    for _ in range(rng.randint(3000, 9000) if big else rng.randint(0, 12)):
        node = rng.choice([1, 2, 3, 5, 8, 8, 12, 0])
        head = rng.choice([b"***** Node %d *****" % node, b"*****", b"***** Node %d0 **" % node,
                           b"***** Node %d *****" % rng.randint(1, 8)])
        lines = [head]
        if rng.random() < 0.8:
            lines.append(b"Carrier    %02d:%02d  at 2400 baud on Node %d" % (
                rng.randint(0, 23), rng.randint(0, 59), node) + rng.choice([b"", b"", b"0", b" x"]))
        if rng.random() < 0.1:
            lines.append(b"at 9600 baud on Node %d and baud on Node %d" % (
                rng.randint(1, 8), rng.randint(1, 8)))
        lines += [call_line(rng, big) for _ in range(rng.randint(0, 5))]
        if rng.random() < 0.8:
            lines.append(rng.choice(NAMES).encode("latin-1") + b" logged off at 12-22-26 14:35 ")
        for line in lines:
            out += line + rng.choices([b"\r\n", b"\r", b"\n"], [30, 2, 1])[0]
    return bytes(out)


def config(rng):
    sysop = rng.choice(["", "SYSOP", "sysop", "ADA", "LOVELACE ", "KEEL", "X" * 32, "DORIAN KEEL"])
    # Now and then a bulletin line names one of the run's own files.
    own = ["CALLER.LOG", "caller.log", "zemvar.cfg", "ZEMVAR.LOG", "Zemvar.Dat"]
    mono = rng.choice(own) if rng.random() < 0.03 else "mono.bbs"
    ansi = rng.choice(own) if rng.random() < 0.03 else "ansi.ans"
    lines = ["cfg", sysop, mono, ansi,
             rng.choice(["N", "n", "Y", "", "N "]), rng.choice(["Y", "y", "N", "n", "", "No"])]
    count = rng.choices([6, 7, 5], [20, 2, 1])[0]
    end = rng.choices(["\r\n", "\n"], [30, 1])[0]
    return "".join(line + end for line in (lines + ["extra"])[:count]).encode()


def old_log(rng):
    return rng.choice([None, b"", b"old entry\r\n", b"old\r\n\x1a", b"a\x1a" + b"b" * 127,
                       b"a\x1a" + b"b" * 128, b"x\x1ay\x1az"])


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def tree(d):
    """Every file below d with its bytes."""
    files = {}
    for root, _, names in os.walk(d):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, d)] = read(path)
    return files


def foretold(failed, mono, new_log, listed, json_log):
    """The last line of the check's report for what the model says a run does."""
    if failed:
        return "A run now would fail:"
    if mono is None:
        return "A run now would write no bulletin%s and add no entry to zemvar.log%s." % (
            ", no list" if listed else "", " or the JSON log" if json_log else "")
    return "A run now would write both bulletins%s and add %s entry to zemvar.log%s." % (
        " and the recent-callers list," if listed else "", "an" if new_log is not None else "no",
        (" and one to the JSON log" if new_log is not None else " but one to the JSON log")
        if json_log else "")


def list_options(rng):
    """The list a run is asked for: its length, and the files of the forms
    asked for by option; none for two directories in three."""
    if rng.random() < 2 / 3:
        return 0, {}
    most = rng.choice([1, 2, 3, 10, 99])
    forms = rng.choice([{"--recent-mono": "list.bbs"}, {"--recent-ansi": "list.ans"},
                        {"--recent-json": "list.json"},
                        {"--recent-mono": "list.bbs", "--recent-ansi": "list.ans"},
                        {"--recent-ansi": "list.ans", "--recent-json": "list.json"}])
    return most, forms


def json_log_options(rng):
    """Whether the run is asked for the JSON log, and what that log held
    before; (None, None) for two directories in three."""
    if rng.random() < 2 / 3:
        return None, None
    return "calls.jsonl", rng.choice([None, b"", b'{"old": true}\n'])


def moment(text):
    """The seconds since 1970 of a writtenAt, or None for another text."""
    try:
        return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))
    except (TypeError, ValueError):
        return None


def written_in(value, started, ended):
    """A JSON object read back, its writtenAt replaced by whether it is a
    moment of the run, which began at started and ended at ended."""
    if isinstance(value, dict) and "writtenAt" in value:
        at = moment(value["writtenAt"])
        value["writtenAt"] = at is not None and int(started) <= at <= ended
    return value


def json_document(data, started, ended):
    """The JSON list read back, or what is wrong with it."""
    if data is None:
        return None
    try:
        return written_in(json.loads(data.decode("utf-8")), started, ended)
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return "not JSON: %s" % error


def json_lines(data, started, ended):
    """The JSON log read back, an object for each line, each line ended by
    a LF; or what is wrong with it."""
    if data is None:
        return None
    try:
        text = data.decode("utf-8")
        if text and not text.endswith("\n"):
            return "its last line has no LF"
        return [written_in(json.loads(line), started, ended) for line in text.split("\n")[:-1]]
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return "not JSON: %s" % error


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zemvar")
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1994)
    parser.add_argument("--big", action="store_true",
                        help="logs of up to about 2 MB, half of them past the reader's 1 MiB buffer")
    parser.add_argument("--shared", action="store_true",
                        help="logs that several nodes share, every run with --node")
    parser.add_argument("--launcher", default="",
                        help="command that runs the program, such as wine for a Windows build")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    # Apart, so that the directories generated are the same with the list
    # as without.
    list_rng = random.Random(args.seed + 1)
    node_rng = random.Random(args.seed + 2)
    json_rng = random.Random(args.seed + 3)
    zemvar = os.path.abspath(args.zemvar)
    mismatches = 0
    outcomes = {"failed": 0, "skipped": 0, "bulletins": 0, "logged": 0, "listed": 0,
                "JSON lines": 0}
    for case in range(args.cases):
        cfg = config(rng)
        log = shared_log(rng, args.big) if args.shared else caller_log(rng, args.big)
        before = old_log(rng)
        most, forms = list_options(list_rng)
        options = (["--recent", str(most)] if most != 10 or list_rng.random() < 0.5 else []) \
            if forms else []
        for option, name in forms.items():
            options += [option, name]
        node = (node_rng.randint(1, 8) if args.shared else
                node_rng.choice([1, 2, 2, 5, 8]) if node_rng.random() < 1 / 3 else None)
        if node is not None:
            options = ["--node", str(node)] + options
        json_log, json_before = json_log_options(json_rng)
        if json_log:
            options += ["--json-log", json_log]
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "zemvar.cfg"), "wb") as f:
                f.write(cfg)
            with open(os.path.join(d, "CALLER.LOG"), "wb") as f:
                f.write(log)
            for name in ("mono.bbs", "ansi.ans", *forms.values()):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(b"previous " + name.encode())
            if before is not None:
                with open(os.path.join(d, "zemvar.log"), "wb") as f:
                    f.write(before)
            if json_before is not None:
                with open(os.path.join(d, json_log), "wb") as f:
                    f.write(json_before)
            untouched = tree(d)
            check = subprocess.run(
                args.launcher.split() + [zemvar, "--check", *options, "caller.log"], cwd=d,
                capture_output=True, stdin=subprocess.DEVNULL)
            unchanged = tree(d) == untouched
            started = time.time()
            result = subprocess.run(args.launcher.split() + [zemvar, *options, "caller.log"],
                                    cwd=d, capture_output=True, stdin=subprocess.DEVNULL)
            ended = time.time()
            failed, mono, ansi, new_log, call = model.run(cfg, log, before, node)
            # Each output the options name: as the model has it, or as it
            # was before where the run leaves it; and as the run left it.
            wanted, left = {}, {}
            if forms:
                written = model.recent_lists(cfg, log, most) if mono else (None, None, None)
                for option, content in zip(("--recent-mono", "--recent-ansi"), written):
                    if option in forms:
                        wanted[forms[option]] = content or b"previous " + forms[option].encode()
                        left[forms[option]] = read(os.path.join(d, forms[option]))
                if "--recent-json" in forms:
                    name = forms["--recent-json"]
                    wanted[name] = ({**written[2], "writtenAt": True} if mono
                                    else b"previous " + name.encode())
                    left[name] = (json_document(read(os.path.join(d, name)), started, ended)
                                  if mono else read(os.path.join(d, name)))
                outcomes["listed"] += mono is not None
            if json_log:
                old_lines = [json.loads(line) for line in (json_before or b"").splitlines()]
                wanted[json_log] = old_lines + [{**call, "writtenAt": True}] if call else json_before
                left[json_log] = (json_lines(read(os.path.join(d, json_log)), started, ended)
                                  if call else read(os.path.join(d, json_log)))
                outcomes["JSON lines"] += call is not None
            report = check.stdout.decode(errors="replace").splitlines()
            outcomes["failed" if failed else "bulletins" if mono else "skipped"] += 1
            outcomes["logged"] += new_log is not None
            lines = result.stderr.decode(errors="replace").splitlines()
            want = {
                "status": 1 if failed else 0,
                "stderr": 1 if failed else 0,
                "mono.bbs": mono or b"previous mono.bbs",
                "ansi.ans": ansi or b"previous ansi.ans",
                "zemvar.log": new_log if new_log is not None else before,
                "CALLER.LOG": log,
                "zemvar.cfg": cfg,
                "check status": 1 if failed else 0,
                "check stderr": result.stderr,
                "check outcome": foretold(failed, mono, new_log, bool(forms), bool(json_log)),
                "check left the directory as it was": True,
                **wanted,
            }
            got = {
                "status": result.returncode,
                "stderr": len(lines) if all(l.startswith("zemvar: ") for l in lines) else -1,
                "mono.bbs": read(os.path.join(d, "mono.bbs")),
                "ansi.ans": read(os.path.join(d, "ansi.ans")),
                "zemvar.log": read(os.path.join(d, "zemvar.log")),
                "CALLER.LOG": read(os.path.join(d, "CALLER.LOG")),
                "zemvar.cfg": read(os.path.join(d, "zemvar.cfg")),
                "check status": check.returncode,
                "check stderr": check.stderr,
                # Of a run that would fail, the count of problems is the
                # check's own: the model knows only the first.
                "check outcome": (report[-1].split(" problem")[0].rsplit(" ", 1)[0]
                                  if report and report[-1].startswith("A run now would fail: ")
                                  else report[-1] if report else ""),
                "check left the directory as it was": unchanged,
                **left,
            }
            if got != want:
                mismatches += 1
                keys = [k for k in want if want[k] != got[k]]
                print("case %d%s differs in %s (stderr: %s)" % (
                    case, " with " + " ".join(options) if options else "", ", ".join(keys),
                                                             result.stderr.decode(errors="replace").strip()))
                scalars = [k for k in keys if not isinstance(want[k], (bytes, type(None)))]
                if scalars:
                    print("  " + "; ".join("%s %r, the model's %r" % (k, got[k], want[k])
                                           for k in scalars))
                if mismatches == 1:
                    # A folder of this run's own: two runs at once (two
                    # builds, or CI beside a developer) keep their own inputs.
                    dump = tempfile.mkdtemp(prefix="zemvar-mismatch-")
                    for name, data in (("zemvar.cfg", cfg), ("CALLER.LOG", log)):
                        with open(os.path.join(dump, name), "wb") as f:
                            f.write(data)
                    print("  inputs of the first mismatch kept in", dump)
    print("runs the model expects: " + ", ".join("%s %d" % kv for kv in outcomes.items()))
    print("%d passed, %d failed" % (args.cases - mismatches, mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())

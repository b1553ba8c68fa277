"""A second, independent model of what one zemvar run writes, kept simple
on purpose (byte by byte, no buffers), so that the program can be compared
against it on many generated caller logs."""

import datetime

CR, LF, NUL, EOF_MARK = 13, 10, 0, 26
MAX_LINE = 32766


class Failed(Exception):
    pass


def text_lines(data: bytes):
    """The text lines of a file: CR ends a line, a LF right after that CR
    belongs to the line end, other LFs are text and so is a CR right after
    such a LF; NUL dropped; the first Ctrl-Z ends the file."""
    cut = data.find(bytes([EOF_MARK]))
    if cut >= 0:
        data = data[:cut]
    lines, i, n = [], 0, len(data)
    while i < n:
        line = bytearray()
        prev_text_lf = False
        while i < n:
            b = data[i]
            i += 1
            if b == CR and not prev_text_lf:
                if i < n and data[i] == LF:
                    i += 1
                break
            prev_text_lf = b == LF
            if b != NUL:
                line.append(b)
        if len(line) > MAX_LINE:
            raise Failed("line too long")
        lines.append(bytes(line))
    return lines


def fixed(text: bytes, width: int) -> bytes:
    return text[:width] + b" " * max(0, width - len(text))


def find(text: bytes, pattern: bytes) -> int:
    if not text:
        return 0
    return text.find(pattern) + 1


def last(text: bytes, k: int) -> bytes:
    return text if k >= len(text) else text[len(text) - k:]


SPEEDS = [b"1200", b"2400", b"4800", b"9600", b"12000", b"14400", b"16800",
          b"19200", b"21600", b"24000", b"26400", b"28800", b"38400", b"57600"]
LOGON = [b"at 0 baud"]
for s in SPEEDS:
    LOGON += [b"at " + s + b" baud", b"at " + s + b"E baud"]
COUNTERS = [b"Downloaded", b"Entered message", b"Executed door", b"Read Bulletin",
            b"Requested Chat", b"Uploaded file", b"Incorrect password",
            b"Read Door Bulletin"]
FLAGS = [b"NEW USER added", b"Keyboard input", b"Loss of carrier", b"Exceeded log on"]
MODES = [(b"ASCII graphics mode", b"ASCII"), (b"ANSI graphics mode", b"ANSI"),
         (b"RIPScrip graphics mode", b"RIPScrip")]


def new_record():
    return {
        "name": b"\0" * 31, "logon": b"\0" * 5, "logoff": b"\0" * 5,
        "baud": b"\0" * 5, "mode": b"\0" * 8, "node": b"\0" * 2,
        "flags": {f: b"\0" * 3 for f in FLAGS}, "date": b"",
        "counts": {c: 0 for c in COUNTERS},
    }


def parse(line: bytes, r):
    logoff = find(line, b"logged off at") > 0
    if logoff:
        r["date"] = last(line, 16)[:8]
    for p in LOGON:
        if find(line, p):
            r["logon"] = fixed(last(line, len(p) + 18)[:5], 5)
    if logoff:
        r["logoff"] = fixed(last(line, 7)[:5], 5)
        window = last(line, 60)
        p = find(window, b"logged off at")
        if p < 2:
            raise Failed("name rule")
        r["name"] = fixed(window[:p - 2][1:], 31)
    if find(line, b"at 0 baud"):
        r["baud"] = b"Local"
    for s in SPEEDS:
        if find(line, b"at " + s):
            r["baud"] = fixed(s, 5)
    for d in range(1, 9):
        if find(line, b"baud on Node %d" % d):
            r["node"] = fixed(b"%d" % d, 2)
    for p, v in MODES:
        if find(line, p):
            r["mode"] = fixed(v, 8)
    for c in COUNTERS:
        if find(line, c):
            r["counts"][c] = min(r["counts"][c] + 1, 16777216)
    for f in FLAGS:
        if find(line, f):
            r["flags"][f] = b"Yes"


def count_text(v: int) -> bytes:
    if v < 10_000_000:
        t = str(v)
    else:
        digits = str((v + 5) // 10).rstrip("0")
        t = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "E+07"
    return fixed(t.encode(), 3)


def shown(value: bytes) -> bytes:
    """A field as the outputs write it: a control byte or an "@" (which opens
    the BBS's display codes) that a caller typed is written as "?", a tab as
    one blank; NUL and every other byte stay."""
    return bytes(32 if c == 9 else 63 if 0 < c < 32 or c == 127 or c == 64 else c
                 for c in value)


def complete(r):
    yn = {f: (v if v == b"Yes" else b"No ") for f, v in r["flags"].items()}
    order = [b"Incorrect password", b"Requested Chat", b"Read Bulletin", b"Uploaded file",
             b"Downloaded", b"Entered message", b"Executed door", b"Read Door Bulletin"]
    ct = [count_text(r["counts"][c]) for c in order]
    return yn, ct


def b(n):
    return b" " * n


V, H = b"\xba", b"\xcd"


def rows(r, yn, ct):
    """The pieces every output shares, by name."""
    new, kbd, car, exc = (yn[b"NEW USER added"], yn[b"Keyboard input"],
                          yn[b"Loss of carrier"], yn[b"Exceeded log on"])
    return {
        "ev_top": b"Dropped" + b(5) + b"Exceeded" + b(5) + b"Keyboard" + b(5) + b"Incorrect"
                  + b(5) + b"SysOp" + b(4) + b"Bulletins",
        "ev_bot": b"Carrier" + b(7) + b"Time" + b(7) + b"TimedOut" + b(5) + b"Passwords"
                  + b(5) + b"Paged" + b(6) + b"Read",
        "ev_val": car + b(10) + exc + b(10) + kbd + b(11) + ct[0] + b(9) + ct[1] + b(7) + ct[2],
        "to_top": b"Total" + b(7) + b"Total" + b(7) + b"Messages" + b(7) + b"Doors" + b(5)
                  + b"Door Bulletins",
        "to_bot": b"Uploads" + b(4) + b"Downloads" + b(6) + b"Posted" + b(7) + b"Entered"
                  + b(9) + b"Read",
        "to_val": ct[3] + b(9) + ct[4] + b(10) + ct[5] + b(11) + ct[6] + b(11) + ct[7],
        "new": new,
    }


def mono(r, yn, ct):
    x = rows(r, yn, ct)
    lines = [
        b(24) + b"Last Caller Info for: " + r["date"],
        b"\xc9" + H * 76 + b"\xbb",
        V + b" Last Caller: " + r["name"] + b"  Logon: " + r["logon"] + b(3) + b"Logoff: "
        + r["logoff"] + b" " + V,
        V + b(76) + V,
        V + b(3) + b"Baud Rate: " + r["baud"] + b(7) + b"Mode: " + r["mode"] + b(6)
        + b"Node #: " + r["node"] + b(6) + b"New User: " + x["new"] + b" " + V,
        V + b(76) + V,
        V + b(3) + x["ev_top"] + b(3) + V,
        V + b(3) + x["ev_bot"] + b(6) + V,
        V + b(5) + x["ev_val"] + b(6) + V,
        V + b(76) + V,
        V + b(7) + x["to_top"] + b(6) + V,
        V + b(6) + x["to_bot"] + b(11) + V,
        V + b(9) + x["to_val"] + b(11) + V,
        V + b(76) + V,
        b"\xc8" + H * 76 + b"\xbc",
        b"  Zemvar  (v 1.0)" + b(48) + b"Brunelworks  ",
    ]
    return b"".join(l + b"\r\n" for l in lines)


def ansi(r, yn, ct):
    x = rows(r, yn, ct)
    E = b"\x1b"
    F, W, K, Y2 = E + b"[1;34;47m", E + b"[1;37m", E + b"[1;30m", E + b"[7;1;33m"
    L = E + b"[1;30;47m"

    def at(n):
        return E + b"[%dH" % n
    lines = [
        E + b"@CLS@",
        E + b"[40m" + E + b"[2J" + E + b"[1;37;44m" + b(24) + b"Last Caller Info for: "
        + E + b"[1;33;44m" + r["date"] + b(24),
        at(2) + F + b"\xc9" + H * 76 + b"\xbb",
        at(3) + F + V + E + b"[1;1;33m" + b(76) + F + V,
        at(4) + F + V + L + b" Last Caller: " + W + r["name"] + K + b"  Logon: " + W
        + r["logon"] + K + b(3) + b"Logoff: " + W + r["logoff"] + F + b" " + V,
        at(5) + F + V + Y2 + b(76) + E + b"[7;1;34m" + V,
        at(6) + F + V + L + b(3) + b"Baud Rate: " + W + r["baud"] + K + b(7) + b"Mode: " + W
        + r["mode"] + K + b(6) + b"Node #: " + W + r["node"] + K + b(6) + b"New User: " + W
        + x["new"] + F + b" " + V,
        at(7) + F + V + Y2 + b(76) + F + V,
        at(8) + F + V + L + b(3) + x["ev_top"] + b(3) + F + V,
        at(9) + F + V + L + b(3) + x["ev_bot"] + b(5) + F + b" " + V,
        at(10) + F + V + W + b(5) + x["ev_val"] + F + b(6) + V,
        at(11) + F + V + Y2 + b(76) + F + V,
        at(12) + F + V + L + b(7) + x["to_top"] + F + b(6) + V,
        at(13) + F + V + L + b(6) + x["to_bot"] + b(5) + F + b(6) + V,
        at(14) + F + V + W + b(9) + x["to_val"] + F + b(11) + V,
        at(15) + F + V + Y2 + b(76) + F + V,
        at(16) + F + b"\xc8" + H * 76 + b"\xbc",
        at(17) + E + b"[1;37;44m" + b"  Zemvar  (v 1.0)" + b(48) + b"Brunelworks  ",
        at(18),
        at(19) + E + b"[0m" + b"@PAUSE@",
    ]
    return b"".join(l + b"\r\n" for l in lines)


def log_entry(r, yn, ct):
    x = rows(r, yn, ct)
    lines = [
        b"*" * 78,
        b(23) + b"Pellmarrowvantage for: " + r["date"],
        b"*" * 78,
        b"  Last Caller: " + r["name"] + b"  Logon: " + r["logon"] + b(3) + b"Logoff: "
        + r["logoff"] + b"  ",
        b(78),
        b(4) + b"Baud Rate: " + r["baud"] + b(7) + b"Mode: " + r["mode"] + b(6) + b"Node #: "
        + r["node"] + b(6) + b"New User: " + x["new"] + b"  ",
        b(78),
        b(4) + x["ev_top"] + b(4),
        b(4) + x["ev_bot"] + b(7),
        b(6) + x["ev_val"] + b(7),
        b(78),
        b(8) + x["to_top"] + b(7),
        b(7) + x["to_bot"] + b(12),
        b(10) + x["to_val"] + b(12),
    ]
    return b"".join(l + b"\r\n" for l in lines)


def append_log(old, entry: bytes) -> bytes:
    if old is None or not old:
        return entry
    start = max(0, len(old) - 128)
    mark = old.find(bytes([EOF_MARK]), start)
    pos = mark if mark >= 0 else len(old)
    out = old[:pos] + entry
    return out + old[len(out):]


# The outputs for other programs: UTF-8 JSON.

def json_text(field: bytes):
    """A text field as the JSON outputs give it: None where the call never
    set it, else as the bulletins show it without the blanks after it, the
    code page 437 bytes as Python's own codec decodes them."""
    if all(c == 0 for c in field):
        return None
    return shown(field).rstrip(b" ").decode("cp437")


def iso_date(date: bytes):
    """MM-DD-YY as YYYY-MM-DD where it is a day, 69 to 99 in the 1900s and
    00 to 68 in the 2000s; else None."""
    parts = date.split(b"-")
    if len(date) != 8 or len(parts) != 3 or not all(len(p) == 2 and p.isdigit() for p in parts):
        return None
    month, day, year = (int(p) for p in parts)
    year += 1900 if year >= 69 else 2000
    try:
        return datetime.date(year, month, day).isoformat()
    except ValueError:
        return None


def json_call(r):
    """The call as an object of the JSON outputs, its writtenAt aside."""
    n = r["counts"]
    return {
        "callerName": json_text(r["name"]), "logonTime": json_text(r["logon"]),
        "logoffTime": json_text(r["logoff"]), "bulletinDate": json_text(r["date"]),
        "baudRate": json_text(r["baud"]), "nodeNumber": json_text(r["node"]),
        "terminalMode": json_text(r["mode"]),
        "newUser": r["flags"][b"NEW USER added"] == b"Yes",
        "droppedCarrier": r["flags"][b"Loss of carrier"] == b"Yes",
        "exceededTime": r["flags"][b"Exceeded log on"] == b"Yes",
        "keyboardTimeout": r["flags"][b"Keyboard input"] == b"Yes",
        "downloads": n[b"Downloaded"], "messagesPosted": n[b"Entered message"],
        "doorsEntered": n[b"Executed door"], "bulletinsRead": n[b"Read Bulletin"],
        "sysopPaged": n[b"Requested Chat"], "uploads": n[b"Uploaded file"],
        "incorrectPasswords": n[b"Incorrect password"],
        "doorBulletinsRead": n[b"Read Door Bulletin"],
        "isoDate": iso_date(r["date"]),
    }


# The files a run reads or keeps, which no bulletin line may name (compared
# ignoring letter case; the generated bulletin paths are bare names).
OWN_FILES = [b"caller.log", b"zemvar.cfg", b"zemvar.log", b"zemvar.dat"]


def names_node(text: bytes, pattern: bytes) -> bool:
    """Whether text holds pattern with no digit right after it."""
    at = text.find(pattern)
    while at >= 0:
        after = text[at + len(pattern):at + len(pattern) + 1]
        if not after or not after.isdigit():
            return True
        at = text.find(pattern, at + 1)
    return False


def is_nodes_call(separator: bytes, call, node: int) -> bool:
    """Whether a call (its separator line and its lines) is node N's: a
    line holds "baud on Node N", or no line is a connect line ("baud on
    Node " and a digit) and the separator line holds "Node N"."""
    if any(names_node(line, b"baud on Node %d" % node) for line in call):
        return True
    return not any(map(is_connect_line, call)) and names_node(separator, b"Node %d" % node)


def is_connect_line(line: bytes) -> bool:
    mark = b"baud on Node "
    at = line.find(mark)
    while at >= 0:
        if line[at + len(mark):at + len(mark) + 1].isdigit():
            return True
        at = line.find(mark, at + 1)
    return False


def call_lines(lines, node=None):
    """The lines of the call a run takes: those after the last separator
    line; with a node, those after the separator of that node's last call,
    up to the next separator line."""
    starts = [i for i, line in enumerate(lines) if line[:5] == b"*****"]
    if node is None:
        return lines[starts[-1] + 1:] if starts else []
    for k in range(len(starts) - 1, -1, -1):
        end = starts[k + 1] if k + 1 < len(starts) else len(lines)
        if is_nodes_call(lines[starts[k]], lines[starts[k] + 1:end], node):
            return lines[starts[k] + 1:end]
    return []


def run(cfg: bytes, log: bytes, old_log, node=None):
    """What one run leaves: (failed, mono, ansi, log, call), None for
    untouched; call is the last call as the JSON outputs give it, where the
    run writes the bulletins. With a node, the run takes that node's last
    call."""
    try:
        c = text_lines(cfg)
        if len(c) < 6:
            raise Failed("short configuration")
        sysop, sysop_bulletins, switch = c[1], c[4], c[5]
        if c[2].lower() in OWN_FILES or c[3].lower() in OWN_FILES:
            raise Failed("bulletin line names the program's own file")
        lines = text_lines(log)
        call = call_lines(lines, node)
        if not call:
            raise Failed("no call")
        r = new_record()
        for line in call:
            work = b'"' + line + b'"'
            if len(work) > MAX_LINE:
                raise Failed("work line too long")
            parse(work, r)
        if find(r["name"], sysop) and sysop_bulletins in (b"N", b"n"):
            return (False, None, None, None, None)
        call_json = json_call(r)
        yn, ct = complete(r)
        r = {k: shown(v) if isinstance(v, bytes) else v for k, v in r.items()}
        yn = {f: shown(v) for f, v in yn.items()}
        ct = [shown(t) for t in ct]
        new_log = None if switch in (b"N", b"n") else append_log(old_log, log_entry(r, yn, ct))
        return (False, mono(r, yn, ct), ansi(r, yn, ct), new_log, call_json)
    except Failed:
        return (True, None, None, None, None)


# The recent-callers list.

LIST_HEADING = b" Caller                           Nd Speed On    Off   Date     Actions     "
LIST_LEGEND = [
    b" N New User        U Uploads         D Downloads       M Messages           ",
    b" E Doors Entered   B Bulletins Read  P SysOp Paged     I Incorrect Password ",
    b" C Lost Carrier    T Time Exceeded   K Keyboard Idle                        ",
]


def listed_calls(cfg: bytes, log: bytes, most: int):
    """The calls of the list, newest first: the last `most` calls of the
    log with a logoff line, however far back they lie, but for the sysop's
    own calls where line 5 says N, and for calls with a line that would
    stop a run as the last call."""
    c = text_lines(cfg)
    sysop, skip_sysop = c[1], c[4] in (b"N", b"n")
    lines = text_lines(log)
    starts = [i for i, line in enumerate(lines) if line[:5] == b"*****"]
    calls = []
    for k, start in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(lines)
        r = new_record()
        try:
            for line in lines[start + 1:end]:
                work = b'"' + line + b'"'
                if len(work) > MAX_LINE:
                    raise Failed("work line too long")
                parse(work, r)
        except Failed:
            continue
        if not any(find(line, b"logged off at") for line in lines[start + 1:end]):
            continue
        if skip_sysop and find(r["name"], sysop):
            continue
        calls.append(r)
    return calls[::-1][:most]


def list_row(r) -> bytes:
    yes = {f: v == b"Yes" for f, v in r["flags"].items()}
    n = r["counts"]
    facts = [(yes[b"NEW USER added"], b"N"), (n[b"Uploaded file"] > 0, b"U"),
             (n[b"Downloaded"] > 0, b"D"), (n[b"Entered message"] > 0, b"M"),
             (n[b"Executed door"] > 0, b"E"), (n[b"Read Bulletin"] > 0, b"B"),
             (n[b"Requested Chat"] > 0, b"P"), (n[b"Incorrect password"] > 0, b"I"),
             (yes[b"Loss of carrier"], b"C"), (yes[b"Exceeded log on"], b"T"),
             (yes[b"Keyboard input"], b"K")]
    letters = b"".join(letter if so else b"-" for so, letter in facts)
    date = shown(r["date"])
    date = date + b"\0" * (8 - len(date))
    return (b" " + shown(r["name"]) + b"  " + shown(r["node"]) + b" " + shown(r["baud"]) + b" "
            + shown(r["logon"]) + b" " + shown(r["logoff"]) + b" " + date + b" " + letters + b" ")


def list_body(calls):
    if not calls:
        return [b" No completed calls yet." + b(52)]
    return [list_row(r) for r in calls]


def list_title(most: int) -> bytes:
    return b"The Last Caller" if most == 1 else b"The Last %d Callers" % most


def mono_list(calls, most: int) -> bytes:
    title = list_title(most)
    lines = ([b((78 - len(title)) // 2) + title, b"\xc9" + H * 76 + b"\xbb",
              V + LIST_HEADING + V, V + b(76) + V]
             + [V + row + V for row in list_body(calls)]
             + [V + b(76) + V] + [V + row + V for row in LIST_LEGEND]
             + [b"\xc8" + H * 76 + b"\xbc", b"  Zemvar  (v 1.0)" + b(48) + b"Brunelworks  "])
    return b"".join(l + b"\r\n" for l in lines)


def ansi_list(calls, most: int) -> bytes:
    E = b"\x1b"
    F, BLACK, KEND = E + b"[1;34;47m", E + b"[1;30;47m", E + b"[40m"
    title = list_title(most)
    indent = (78 - len(title)) // 2

    def framed(colour, row):
        return F + V + colour + row + F + V + KEND
    lines = ([E + b"@CLS@",
              KEND + E + b"[2J" + E + b"[1H" + E + b"[1;37;44m" + b(indent) + title
              + b(78 - indent - len(title)) + KEND,
              F + b"\xc9" + H * 76 + b"\xbb" + KEND,
              framed(BLACK, LIST_HEADING), F + V + b(76) + V + KEND]
             + [framed(E + b"[1;37m", row) for row in list_body(calls)]
             + [F + V + b(76) + V + KEND] + [framed(BLACK, row) for row in LIST_LEGEND]
             + [F + b"\xc8" + H * 76 + b"\xbc" + KEND,
                E + b"[1;37;44m" + b"  Zemvar  (v 1.0)" + b(48) + b"Brunelworks  " + KEND,
                b"", E + b"[0m" + b"@PAUSE@"])
    return b"".join(l + b"\r\n" for l in lines)


def recent_lists(cfg: bytes, log: bytes, most: int):
    """The text forms of the list that a run which writes the bulletins
    writes, and the JSON list as an object, its writtenAt aside."""
    calls = listed_calls(cfg, log, most)
    return (mono_list(calls, most), ansi_list(calls, most),
            {"title": list_title(most).decode(), "calls": [json_call(r) for r in calls]})

"""The recent-callers list as a web page, opened in a real browser: Debian's
chromium, headless, on the page the built program writes from a caller
log whose callers typed markup into their names. The page's DOM holds a
row per call with each name as text, in order, and no element a name
brought in; its screenshot shows the list's colours; and at 360 pixels
wide the page never scrolls sideways, while its table scrolls within it.

usage: web_page_test.py ZEMVAR [--launcher COMMAND]
(COMMAND: what runs the program, such as wine for a Windows build)"""

import argparse
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77  # the test's SKIP_RETURN_CODE

CONFIG = b"x\r\nSYSOP\r\nLAST.BBS\r\nLAST.ANS\r\nN\r\nY\r\n"

# Names as callers typed them, oldest first, and as the page shows them.
NAMES = [
    (b"<script>alert(1)</script>", "<script>alert(1)</script>"),
    (b"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"),
    (b"&amp; &lt;b&gt; &#60;", "&amp; &lt;b&gt; &#60;"),
    (b"\"double\" 'single' </td>", "\"double\" 'single' </td>"),
    (b"ESC\x1b[2J @CLS@ \x82T\xc9\xcd\xbb", "ESC?[2J ?CLS? \u00e9T\u2554\u2550\u2557"),
    (b"OSWIN HARGRAVE", "OSWIN HARGRAVE"),
]

# The colours of the ANSI list on the page: the black screen, the blue of
# the title and footer, the frame's bright blue, the grey of the list, its
# dark grey headings and its white calls.
COLOURS = {(0, 0, 0), (0, 0, 0xAA), (0x55, 0x55, 0xFF), (0xAA, 0xAA, 0xAA), (0x55, 0x55, 0x55),
           (0xFF, 0xFF, 0xFF)}

# Read from the page's layout at the end of a copy of it, and sent to the
# page that holds the copy in a frame of the width measured.
MEASURE = """<script>
const page = document.documentElement, screen = document.querySelector(".screen");
const table = document.querySelector("table"), edge = document.querySelector("tr.edge td");
const border = document.createRange();
border.selectNodeContents(edge);
parent.postMessage([page.scrollWidth, page.clientWidth, screen.scrollWidth, screen.clientWidth,
  table.getBoundingClientRect().width, border.getBoundingClientRect().width].join(" "), "*");
</script>
"""

# A window of chromium is at least 500 pixels wide: narrower, the copy is
# measured in a frame.
FRAME = """<!DOCTYPE html>
<html><body><iframe src="measured.html" style="width:%dpx;height:800px;border:0"></iframe>
<script>addEventListener("message", (e) => { document.body.dataset.measured = e.data; });</script>
</body></html>
"""


def caller_log(names):
    log = b""
    for i, name in enumerate(names):
        log += (b"*****\r\nConnected  14:%02d  at 14400 baud on Node 2\r\nRead Bulletin 1\r\n"
                % i + name + b" logged off at 12-22-26 15:%02d \r\n" % i)
    return log


class Dom(html.parser.HTMLParser):
    """The elements of a document in order, with their attributes, and the
    text of each row header cell."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements, self.row_names, self.title = [], [], ""
        self._in = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))
        if tag == "th" and dict(attrs).get("scope") == "row":
            self._in = "row"
            self.row_names.append("")
        elif tag == "title":
            self._in = "title"

    def handle_endtag(self, tag):
        if tag in ("th", "title"):
            self._in = None

    def handle_data(self, data):
        if self._in == "row":
            self.row_names[-1] += data
        elif self._in == "title":
            self.title += data


def png_colours(path):
    """The colours of the pixels of an 8-bit RGB or RGBA PNG that is not
    interlaced, as chromium writes its screenshots."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks, header = 8, b"", None
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        at += 12 + size
    width, height, depth, kind, _, _, interlace = header
    assert depth == 8 and kind in (2, 6) and interlace == 0, header
    channels = 3 if kind == 2 else 4
    raw, stride = zlib.decompress(chunks), width * channels
    previous, colours = bytearray(stride), set()
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if filter_type == 1:
                line[x] = (line[x] + left) & 0xFF
            elif filter_type == 2:
                line[x] = (line[x] + up) & 0xFF
            elif filter_type == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif filter_type == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0), (abs(guess - up), 1), (abs(guess - corner), 2))
                line[x] = (line[x] + (left, up, corner)[near[1]]) & 0xFF
        colours.update(tuple(line[x:x + 3]) for x in range(0, stride, channels))
        previous = line
    return colours


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zemvar")
    parser.add_argument("--launcher", default="")
    args = parser.parse_args()
    browser = shutil.which("chromium")
    if not browser:
        print("SKIPPED: no chromium to open the page in; install Debian's package chromium")
        return SKIP
    failures = []

    def check(what, good, detail=""):
        print(("ok: " if good else "FAILED: ") + what + ("" if good else " (%s)" % detail))
        if not good:
            failures.append(what)

    def chromium(url, *options):
        """The standard output of a headless chromium on the url, with a
        profile of its own; the sandbox needs a user other than root."""
        with tempfile.TemporaryDirectory() as profile:
            command = [browser, "--headless", "--disable-gpu", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--user-data-dir=" + profile, *options, url]
            if os.geteuid() == 0:
                command.insert(2, "--no-sandbox")
            done = subprocess.run(command, capture_output=True, timeout=120,
                                  stdin=subprocess.DEVNULL)
            if done.returncode != 0:
                raise RuntimeError("chromium failed: " + done.stderr.decode(errors="replace"))
            return done.stdout.decode("utf-8")

    def page_of(bbs, names):
        """The page the program writes for a log of calls of these names."""
        os.makedirs(bbs)
        with open(os.path.join(bbs, "zemvar.cfg"), "wb") as f:
            f.write(CONFIG)
        with open(os.path.join(bbs, "caller.log"), "wb") as f:
            f.write(caller_log(names))
        run = subprocess.run(args.launcher.split() + [os.path.abspath(args.zemvar),
                                                      "--recent-html", "last.html", "caller.log"],
                             cwd=bbs, capture_output=True, stdin=subprocess.DEVNULL)
        if run.returncode != 0:
            raise RuntimeError("zemvar failed: " + run.stderr.decode(errors="replace"))
        return os.path.join(bbs, "last.html")

    with tempfile.TemporaryDirectory() as work:
        page = page_of(os.path.join(work, "typed"), [typed for typed, _ in NAMES])
        plain = page_of(os.path.join(work, "plain"), [b"CALLER %d" % i for i in range(len(NAMES))])
        dom = Dom(chromium("file://" + page, "--dump-dom"))
        plain_dom = Dom(chromium("file://" + plain, "--dump-dom"))

        newest_first = [shown for _, shown in reversed(NAMES)]
        check("a row per call, each named by its caller as typed, as text, newest first",
              dom.row_names == newest_first, dom.row_names)
        tags = [tag for tag, _ in dom.elements]
        check("no element that a name brought in: the same elements as for plain names",
              tags == [tag for tag, _ in plain_dom.elements],
              sorted(set(tags) ^ {tag for tag, _ in plain_dom.elements}))
        check("no script, no picture, no handler attribute",
              "script" not in tags and "img" not in tags
              and not any(a.startswith("on") for _, attrs in dom.elements for a in attrs))
        check("the page's language and title",
              ("html", {"lang": "en"}) in dom.elements and dom.title == "The Last 10 Callers",
              dom.title)
        check("only its own style may apply",
              ("meta", {"http-equiv": "Content-Security-Policy",
                        "content": "default-src 'none'; style-src 'unsafe-inline'"})
              in dom.elements)
        scopes = [attrs.get("scope") for tag, attrs in dom.elements if tag == "th"]
        check("header cells for the columns and for each call's row",
              scopes == ["col"] * 7 + ["row"] * len(NAMES), scopes)

        shot = os.path.join(work, "page.png")
        chromium("file://" + page, "--window-size=800,400", "--screenshot=" + shot)
        colours = png_colours(shot)
        check("the screenshot shows the list's colours", COLOURS <= colours,
              "missing %s of %d colours" % (sorted(COLOURS - colours), len(colours)))

        # A copy that measures its own layout: without the policy, which
        # keeps any script from running, and otherwise the same.
        with open(page, encoding="utf-8") as f:
            text = f.read()
        policy = ('<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
                  'style-src \'unsafe-inline\'">\n')
        measured = os.path.join(work, "measured.html")
        with open(measured, "w", encoding="utf-8") as f:
            f.write(text.replace(policy, "").replace("</body>", MEASURE + "</body>"))
        for width in (360, 1024):
            framed = os.path.join(work, "framed.html")
            with open(framed, "w", encoding="utf-8") as f:
                f.write(FRAME % width)
            # Virtual time runs on until the message has come.
            dumped = Dom(chromium("file://" + framed, "--virtual-time-budget=10000",
                                  "--dump-dom"))
            body = [attrs for tag, attrs in dumped.elements if tag == "body"]
            numbers = body[0].get("data-measured", "").split() if body else []
            if len(numbers) != 6:
                check("the page measured at %d pixels" % width, False, numbers)
                continue
            page_wide, page_shown, list_wide, list_shown, table, border = map(float, numbers)
            check("at %d pixels the page does not scroll sideways" % width,
                  page_wide <= page_shown, "%g of %g pixels" % (page_wide, page_shown))
            check("at %d pixels the list %s" % (width, "scrolls within the page" if width < 800
                                                 else "shows whole"),
                  (list_wide > list_shown) == (width < 800),
                  "%g of %g pixels" % (list_wide, list_shown))
            check("at %d pixels the frame's top is as wide as the table" % width,
                  abs(table - border) < 1, "%g and %g pixels" % (border, table))
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

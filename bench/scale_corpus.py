"""Generates the scale corpus: images whose text is small or large for their
size, with their true lines.

Three sets, each split into a tuning half and a held-out half:
  large      screenshots of Debian's HTML documentation (English and
             Simplified Chinese) on large displays and phones: 1440p, 4K and
             ultrawide at 100%, 4K and 5K at 200%, phones of 1080 x 2400 and
             1080 x 4320; light and dark; with a browser's tab strip and
             address bar (a phone's status and address bars) drawn in
  fineprint  A4 and letter pages at 200 and 300 dpi of 7 to 10 pt text from
             Debian's man pages, one and two columns
  long       long or wide images of ordinary text: receipts (400-600 px wide,
             about 3200 px tall, 14-20 px monospace), one-line banners
             (e.g. 3385 x 90) and long phone captures of documentation

Every image is drawn by headless Chromium from a page this module writes (or
a documentation page with a style, chrome and scroll position put in), and
its truth comes from the same page's layout (bench/visible_text.js): the
characters whose boxes lie wholly in the window, as lines in reading order
(rows top to bottom for screens, column by column for printed pages).
Everything follows one seeded random generator per image, so the same
packages give the same corpus.

Layout written under the output folder:
  SET/tune/NNN.png + NNN.txt    half used for tuning
  SET/held/NNN.png + NNN.txt    held-out half
  SET/index.tsv                 per image: half, name, size, kind, source
NNN.txt holds the true lines, in reading order, one per line.
"""

import base64
import concurrent.futures
import fcntl
import glob
import html
import json
import os
import random
import re
import shutil
import subprocess
import tempfile

import corpus

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = ["large", "fineprint", "long"]
PER_HALF = {"large": 28, "fineprint": 24, "long": 22}

CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--hide-scrollbars", "--mute-audio"]


def doc_pages(lang):
    """The HTML pages of Debian's documentation packages in one language."""
    if lang == "en":
        pats = ["/usr/share/debian-reference/*.en.html", "/usr/share/doc/maint-guide/html/*.en.html"]
    else:
        pats = ["/usr/share/debian-reference/*.zh-cn.html",
                "/usr/share/doc/maint-guide-zh-cn/html/*.zh-cn.html"]
    pages = sorted(p for pat in pats for p in glob.glob(pat))
    # The index pages are tables of contents only: kept, as a reader sees them too.
    assert pages, f"no documentation pages for {lang}: run scripts/install-deps --bench"
    return pages


def page_title(path):
    with open(path, encoding="utf-8") as f:
        m = re.search(r"<title>([^<]*)</title>", f.read())
    return html.unescape(m.group(1)).strip() if m else os.path.basename(path)


class Browser:
    """Headless Chromium driven over its DevTools pipe: one page, whose
    window is set to the exact size and scale asked."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="bench-chromium-")
        to_child, self.w = os.pipe()
        self.r, from_child = os.pipe()
        # Moved above 4 first, so that placing one end cannot close another.
        moved = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_child, from_child)]
        os.close(to_child)
        os.close(from_child)
        to_child, from_child = moved
        cmd = ["chromium"] + CHROMIUM_FLAGS + [f"--user-data-dir={self.tmp}/profile",
                                               "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            cmd.insert(1, "--no-sandbox")
        # The pipe's ends must be the child's fds 3 (commands) and 4 (replies);
        # bash, as dash takes no fd over 9.
        shell = f'exec "$@" 3<&{to_child} 4>&{from_child} {to_child}<&- {from_child}>&-'
        self.proc = subprocess.Popen(["bash", "-c", shell, "bash"] + cmd, pass_fds=(to_child, from_child),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self.buf = b""
        self.next_id = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        self.call("Page.enable", session=True)

    def send(self, method, params, session):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params}
        if session:
            msg["sessionId"] = self.session
        os.write(self.w, json.dumps(msg).encode() + b"\0")
        return self.next_id

    def receive(self):
        while b"\0" not in self.buf:
            chunk = os.read(self.r, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, session=False, **params):
        want = self.send(method, params, session)
        while True:
            msg = self.receive()
            if msg.get("id") == want:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg["result"]
            self.events.append(msg.get("method"))

    def wait_for(self, event):
        while event not in self.events:
            self.events.append(self.receive().get("method"))

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.w)
        os.close(self.r)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def render(page_html, base_href, params, width, height, dsf, out_png, mobile=False,
           extra_head=""):
    """Draws the page in a window of width x height device pixels at device
    scale factor dsf (as a phone's browser if mobile) into out_png; returns
    (true lines, median line height in CSS px as drawn)."""
    with open(os.path.join(HERE, "visible_text.js"), encoding="utf-8") as f:
        script = f.read()
    head = f'<meta charset="utf-8"/><base href="{html.escape(base_href)}"/>' if base_href else \
        '<meta charset="utf-8"/>'
    head += extra_head
    page = re.sub(r"<head[^>]*>", lambda m: m.group(0) + head, page_html, count=1)
    css_w, css_h = width / dsf, height / dsf
    assert css_w == round(css_w) and css_h == round(css_h), (width, height, dsf)
    with tempfile.TemporaryDirectory() as tmp, Browser() as b:
        src = os.path.join(tmp, "page.html")
        with open(src, "w", encoding="utf-8") as f:
            f.write(page)
        b.call("Emulation.setDeviceMetricsOverride", session=True, width=round(css_w),
               height=round(css_h), deviceScaleFactor=dsf, mobile=mobile)
        b.events.clear()
        b.call("Page.navigate", session=True, url="file://" + src)
        b.wait_for("Page.loadEventFired")
        result = b.call("Runtime.evaluate", session=True, awaitPromise=True, returnByValue=True,
                        expression=f"({script})({json.dumps(params, ensure_ascii=False)})")
        if "exceptionDetails" in result:
            raise RuntimeError(f"{out_png}: {result['exceptionDetails']}")
        value = result["result"]["value"]
        shot = b.call("Page.captureScreenshot", session=True, format="png")
    with open(out_png, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    w, h = corpus.image_size(out_png)
    assert (w, h) == (width, height), (out_png, w, h)
    return value["lines"], value["height"]


# Every page: no scroll bars, long preformatted lines wrapped, nothing wider
# than the window (a phone's narrow one).
BASE_CSS = """
html { overflow: hidden !important; }
body { overflow-wrap: anywhere; }
pre { white-space: pre-wrap !important; }
table { max-width: 100% !important; }
img { max-width: 100% !important; height: auto; }
"""

# A dark theme laid over the documentation's own style sheet; the chrome
# bar keeps its own colours.
DARK_CSS = """
html, body { background: #1e1f22 !important; color: #d4d6da !important; }
body :not(#bench-chrome):not(#bench-chrome *) {
  color: #d4d6da !important; background-color: transparent !important;
  border-color: #4a4d52 !important; }
body a:not(#bench-chrome *), body a:not(#bench-chrome *) * { color: #8ab4f8 !important; }
body h1:not(#bench-chrome *), body h2:not(#bench-chrome *), body h3:not(#bench-chrome *) {
  color: #f1f2f4 !important; }
body pre:not(#bench-chrome *) { background-color: #2b2d31 !important; }
"""


def chrome_bar(rng, phone, dark, title, path, others):
    """HTML of a browser's bar fixed at the top of the window: tabs and an
    address bar on a desktop, a status bar and an address bar on a phone."""
    bar, tab, fg, field = (("#202124", "#35363a", "#e8eaed", "#292a2d") if dark else
                           ("#dee1e6", "#ffffff", "#202124", "#f1f3f4"))
    font = "font-family:'DejaVu Sans','Noto Sans CJK SC',sans-serif"
    url = "file://" + path
    if phone:
        clock = f"{rng.randint(0, 23)}:{rng.randint(0, 59):02d}"
        battery = f"{rng.randint(12, 100)}%"
        return (f'<div id="bench-chrome" style="position:fixed;left:0;top:0;right:0;z-index:2147483647;'
                f'background:{bar};color:{fg};{font};font-size:13px">'
                f'<div style="display:flex;justify-content:space-between;padding:4px 14px">'
                f'<span>{clock}</span><span>{battery}</span></div>'
                f'<div style="margin:2px 10px 8px;padding:7px 12px;border-radius:18px;background:{field};'
                f'white-space:nowrap;overflow:hidden">{html.escape(corpus.cut(url, 38, False))}</div></div>')
    tabs = [title] + others
    cells = "".join(
        f'<span style="display:inline-block;width:200px;overflow:hidden;white-space:nowrap;'
        f'padding:8px 12px;margin-right:2px;border-radius:8px 8px 0 0;'
        f'background:{tab if i == 0 else bar}">{html.escape(corpus.cut(t, 22, not t.isascii()))}</span>'
        for i, t in enumerate(tabs))
    return (f'<div id="bench-chrome" style="position:fixed;left:0;top:0;right:0;z-index:2147483647;'
            f'background:{bar};color:{fg};{font};font-size:12px">'
            f'<div style="padding:6px 8px 0;white-space:nowrap;overflow:hidden">{cells}</div>'
            f'<div style="background:{tab};padding:6px 10px">'
            f'<div style="padding:6px 14px;border-radius:16px;background:{field};white-space:nowrap">'
            f'{html.escape(url)}</div></div></div>')


# (label, width, height, device scale factor): CSS sizes come out whole.
SCREENS = [("1440p", 2560, 1440, 1), ("4k", 3840, 2160, 1), ("ultrawide", 3440, 1440, 1),
           ("4k@2x", 3840, 2160, 2), ("5k@2x", 5120, 2880, 2), ("phone", 1080, 2400, 3),
           ("phone-tall", 1080, 4320, 2.7)]


def doc_shot(rng, base, screen, lang, dark, scroll=None, chrome=True):
    label, w, h, dsf = screen
    pages = doc_pages(lang)
    path = rng.choice(pages)
    phone = label.startswith("phone")
    others = [page_title(p) for p in rng.sample(pages, 2)]
    with open(path, encoding="utf-8") as f:
        page_html = f.read()
    params = {"css": BASE_CSS + (DARK_CSS if dark else ""),
              "chrome": chrome_bar(rng, phone, dark, page_title(path), path, others) if chrome else "",
              "scroll": rng.random() if scroll is None else scroll, "clip": "",
              "order": "rows"}
    # A phone draws a page without a viewport tag (these pages) zoomed out to
    # 980 CSS px across, a page that has one at its own width.
    fitted = phone and rng.random() < 0.5
    head = '<meta name="viewport" content="width=device-width, initial-scale=1"/>' if fitted else ""
    out = base + ".png"
    lines, height = render(page_html, "file://" + os.path.dirname(path) + "/", params, w, h, dsf, out,
                           mobile=phone, extra_head=head)
    kind = (f"{label}{' fitted' if fitted else ''} {w}x{h}@{dsf} {lang} "
            f"{'dark' if dark else 'light'} text {height * dsf:.0f}px")
    return out, lines, kind, os.path.basename(path)


def large(rng, i, base):
    # Every screen, language and theme twice: once in each half.
    combo = i // 2
    screen = SCREENS[combo % len(SCREENS)]
    lang = ["en", "zh"][(combo // len(SCREENS)) % 2]
    dark = (combo // (2 * len(SCREENS))) % 2 == 1
    return doc_shot(rng, base, screen, lang, dark)


MAKERS = {"large": large}


def generate(folder, name, seed, jobs):
    """Writes set `name` into folder/name (emptied first)."""
    top = os.path.join(folder, name)
    shutil.rmtree(top, ignore_errors=True)
    tasks = []
    for i in range(2 * PER_HALF[name]):
        half = "tune" if i % 2 == 0 else "held"
        d = os.path.join(top, half)
        os.makedirs(d, exist_ok=True)
        tasks.append((i, half, random.Random(f"{seed}/{name}/{i}"), os.path.join(d, f"{i:03d}")))

    def make(task):
        i, half, rng, base = task
        out, lines, kind, source = MAKERS[name](rng, i, base)
        with open(base + ".txt", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        w, h = corpus.image_size(out)
        return f"{half}\t{os.path.basename(out)}\t{w}x{h}\t{kind}\t{source}"

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        rows = list(pool.map(make, tasks))
    with open(os.path.join(top, "index.tsv"), "w", encoding="utf-8") as f:
        f.write("half\tfile\tsize\tkind\tsource\n" + "\n".join(rows) + "\n")

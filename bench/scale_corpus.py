"""Generates the scale corpus: images whose text is small or large for their
size, with their true lines.

Three sets, each split into a tuning half and a held-out half:
  large      screenshots of Debian's HTML documentation (English and
             Simplified Chinese) on large displays and phones: 1440p, 4K and
             ultrawide at 100%, 4K and 5K at 200%, phones of 1080 x 2400 and
             1080 x 4320; light and dark; with a browser's tab strip and
             address bar (a phone's status and address bars) drawn in
  fineprint  A4 and letter pages at 200 and 300 dpi of 7 to 10 pt text from
             Debian's man pages (English) and Chinese documentation, one and
             two columns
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
import select
import shutil
import subprocess
import tempfile

import corpus

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = ["large", "fineprint", "long"]
PER_HALF = {"large": 28, "fineprint": 24, "long": 22}

# A page that takes longer than this to load, lay out or draw is a fault.
REPLY_SECONDS = 120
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
        # Moved to 10 and over first, so that placing one end cannot close another.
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
        self.proc = subprocess.Popen(["bash", "-c", shell, "bash"] + cmd,
                                     pass_fds=(to_child, from_child), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
            if not select.select([self.r], [], [], REPLY_SECONDS)[0]:
                raise RuntimeError(f"chromium gave no reply in {REPLY_SECONDS} s")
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
    (true lines, median line height in CSS px as drawn). The window is a
    whole number of CSS pixels: the image may be a pixel off width x height
    where they are not whole multiples of dsf."""
    with open(os.path.join(HERE, "visible_text.js"), encoding="utf-8") as f:
        script = f.read()
    head = f'<meta charset="utf-8"/><base href="{html.escape(base_href)}"/>' if base_href else \
        '<meta charset="utf-8"/>'
    head += extra_head
    page = re.sub(r"<head[^>]*>", lambda m: m.group(0) + head, page_html, count=1)
    css_w, css_h = width / dsf, height / dsf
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
    assert abs(w - width) <= 1 and abs(h - height) <= 1, (out_png, w, h, width, height)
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
    phone = label.startswith(("phone", "capture"))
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


_SOURCES = []


def sources():
    """corpus.Sources (man page lines, package descriptions) and the
    paragraphs of the Chinese documentation pages, read once."""
    if not _SOURCES:
        src = corpus.Sources()
        paragraphs = []
        for path in doc_pages("zh"):
            with open(path, encoding="utf-8") as f:
                for m in re.finditer(r"<p>(.*?)</p>", f.read(), re.S):
                    text = re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]+>", "", m.group(1))))
                    text = text.strip()
                    if len(corpus.HAN.findall(text)) >= 12 and corpus.ALLOWED.match(text):
                        paragraphs.append(text)
        src.zh_paragraphs = paragraphs
        _SOURCES.append(src)
    return _SOURCES[0]


def english_paragraph(rng, src):
    n = rng.randint(3, 7)
    start = rng.randrange(len(src.english) - n)
    return " ".join(src.english[start:start + n])


def print_page(rng, base, dpi, paper, columns, lang):
    """A printed page: 7 to 10 pt text in one or two columns inside 15-20 mm
    margins, headings now and then; truth column by column."""
    src = sources()
    inches = {"A4": (210 / 25.4, 297 / 25.4), "letter": (8.5, 11)}[paper]
    width, height = round(inches[0] * dpi), round(inches[1] * dpi)
    pt = rng.choice([7, 7.5, 8, 8.5, 9, 10])
    if lang == "en":
        font = rng.choice(["DejaVu Serif", "Liberation Serif", "DejaVu Sans", "Liberation Sans",
                           "Liberation Mono"])
        # Lines end well apart: a CJK font's box is taller than its pitch.
        leading = rng.choice([1.2, 1.3, 1.4])
    else:
        font = rng.choice(["Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei"])
        leading = rng.choice([1.4, 1.5, 1.6])
    margin = rng.randint(15, 20)
    justify = rng.random() < 0.5
    blocks, chars = [], 0
    # Text enough for the page at its smallest print; what overflows is cut.
    need = (width / dpi * 72 / pt * 1.9) * (height / dpi * 72 / (pt * leading)) * 1.2
    while chars < need:
        if rng.random() < 0.12:
            head = (rng.choice(src.descriptions) if lang == "en" else rng.choice(src.short))
            blocks.append(f"<h2>{html.escape(head)}</h2>")
            chars += len(head) * 3
        text = english_paragraph(rng, src) if lang == "en" else rng.choice(src.zh_paragraphs)
        blocks.append(f"<p>{html.escape(text)}</p>")
        chars += len(text) * (1 if lang == "en" else 1.9)
    page = f"""<!DOCTYPE html><html><head><style>
html, body {{ margin: 0; background: #fff; }}
body {{ font-family: '{font}'; font-size: {pt}pt; line-height: {leading}; color: #111; }}
.page {{ position: absolute; left: {margin}mm; right: {margin}mm; top: {margin}mm;
         bottom: {margin}mm; overflow: hidden; column-count: {columns}; column-gap: 8mm;
         column-fill: auto; text-align: {'justify' if justify else 'left'}; }}
h2 {{ font-size: 1.25em; line-height: 1.3; margin: 0.5em 0 0.3em; break-after: avoid; }}
p {{ margin: 0 0 0.5em; }}
</style></head><body><div class="page">{''.join(blocks)}</div></body></html>"""
    params = {"css": "", "chrome": "", "scroll": 0, "clip": ".page", "order": "document"}
    out = base + ".png"
    lines, _ = render(page, "", params, width, height, dpi / 96, out)
    kind = (f"{paper}@{dpi} {columns}col {lang} {pt}pt {font}"
            f"{' justified' if justify else ''}")
    return out, lines, kind, "manpages" if lang == "en" else "debian-reference-zh-cn"


def fineprint(rng, i, base):
    # Each of 24 kinds (dpi, columns, paper; English twice as often as
    # Chinese) once in each half.
    combo = i // 2
    dpi = [200, 300][combo % 2]
    columns = [1, 2][(combo // 2) % 2]
    paper = ["A4", "letter"][(combo // 4) % 2]
    lang = ["en", "en", "zh"][(combo // 8) % 3]
    return print_page(rng, base, dpi, paper, columns, lang)


def item_name(rng, src, lang):
    if lang == "zh":
        return rng.choice(src.short)
    words = re.findall(r"\b[A-Za-z]{3,10}\b", rng.choice(src.english))
    k = min(len(words), rng.randint(1, 3))
    return " ".join(w.capitalize() for w in rng.sample(words, k)) if k else "Item"


def receipt(rng, base):
    """A till receipt in a monospace font: a header, many items with prices,
    totals; dashed rules between its parts are drawn, not typed."""
    src = sources()
    lang = rng.choice(["en", "en", "zh"])
    width = rng.randint(400, 600)
    height = rng.randint(3000, 3400)
    size = rng.randint(14, 20)
    font = rng.choice(["DejaVu Sans Mono", "Liberation Mono"]) if lang == "en" else \
        rng.choice(["Noto Sans Mono CJK SC", "WenQuanYi Zen Hei Mono"])
    cols = int((width - 32) / (size * 0.6))
    rows = []  # (css class, text)
    store = item_name(rng, src, lang).upper() if lang == "en" else rng.choice(src.short)
    rows.append(("c big", store))
    rows.append(("c", f"{rng.randint(1, 999)} {item_name(rng, src, 'en')} St"))
    rows.append(("c", f"TEL {rng.randint(100, 999)}-{rng.randint(1000, 9999)}"))
    rows.append(("", f"{rng.randint(2019, 2026)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} "
                     f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}  #{rng.randint(1000, 99999)}"))
    rows.append(("rule", ""))
    total = 0.0
    lines_fit = int((height - 40) / (size * 1.35))
    while len(rows) < lines_fit - 8:
        name = item_name(rng, src, lang)
        qty = rng.choice([1, 1, 1, 2, 3])
        price = rng.randint(50, 4000) / 100
        total += qty * price
        amount = f"{qty * price:.2f}"
        left = f"{qty} x {name}" if qty > 1 else name
        width_left = cols - len(amount) - 1 - (len(left) if lang == "en" else 2 * len(left))
        left = left if width_left >= 0 else corpus.cut(left, max(4, len(left) + width_left),
                                                       lang == "zh")
        rows.append(("item", (left, amount)))
    rows.append(("rule", ""))
    tax = round(total * 0.08, 2)
    for label, value in (("SUBTOTAL" if lang == "en" else "小计", total),
                         ("TAX 8%" if lang == "en" else "税额", tax),
                         ("TOTAL" if lang == "en" else "合计", total + tax)):
        rows.append(("item", (label, f"{value:.2f}")))
    rows.append(("rule", ""))
    rows.append(("c", "THANK YOU" if lang == "en" else "谢谢惠顾"))
    body = []
    for cls, text in rows:
        if cls == "rule":
            body.append('<div class="rule"></div>')
        elif cls == "item":
            body.append(f'<div class="item"><span>{html.escape(text[0])}</span>'
                        f'<span>{html.escape(text[1])}</span></div>')
        else:
            body.append(f'<div class="{cls}">{html.escape(text)}</div>')
    paper = rng.choice(["#ffffff", "#fbfaf5", "#f4f1e8"])
    page = f"""<!DOCTYPE html><html><head><style>
html, body {{ margin: 0; background: {paper}; }}
body {{ font-family: '{font}', monospace; font-size: {size}px; line-height: 1.35; color: #1b1b1b;
        padding: 16px; }}
.c {{ text-align: center; }}
.big {{ font-size: 1.4em; font-weight: bold; }}
.item {{ display: flex; justify-content: space-between; gap: 1em; white-space: nowrap; }}
.rule {{ border-top: 2px dashed #777; margin: 0.5em 0; }}
</style></head><body>{''.join(body)}</body></html>"""
    params = {"css": "", "chrome": "", "scroll": 0, "clip": "", "order": "rows"}
    out = base + ".png"
    lines, _ = render(page, "", params, width, height, 1, out)
    return out, lines, f"receipt {width}x{height} {lang} {size}px {font}", "manpages"


BANNERS = [(3385, 90), (4000, 120), (2400, 64), (3000, 100), (5000, 160), (1920, 56)]


def banner(rng, base, k):
    """One line of text across a wide strip: a site's or a slide's banner."""
    src = sources()
    width, height = BANNERS[k % len(BANNERS)]
    lang = rng.choice(["en", "en", "zh"])
    size = round(height * rng.uniform(0.42, 0.6))
    if lang == "en":
        font = rng.choice(["DejaVu Sans", "Liberation Sans", "DejaVu Serif"])
        text = english_paragraph(rng, src)
        text = corpus.cut(text, int(width / (size * 0.55) * rng.uniform(0.6, 0.95)), False)
    else:
        font = rng.choice(["Noto Sans CJK SC", "WenQuanYi Zen Hei"])
        text = corpus.cut(rng.choice(src.zh_paragraphs), int(width / size * rng.uniform(0.6, 0.9)),
                          True)
    bg, fg = rng.choice([("#1f6feb", "#ffffff"), ("#0d1117", "#e6edf3"), ("#ffffff", "#202124"),
                         ("#f6f0d8", "#3b2f0b"), ("#7b3fbf", "#ffffff"),
                         ("linear-gradient(90deg, #0b3d91, #1f8fff)", "#ffffff")])
    page = f"""<!DOCTYPE html><html><head><style>
html, body {{ margin: 0; height: 100%; background: {bg}; overflow: hidden; }}
body {{ display: flex; align-items: center; padding-left: {round(height * 0.4)}px;
        font-family: '{font}'; font-size: {size}px; color: {fg}; white-space: nowrap; }}
</style></head><body><div>{html.escape(text)}</div></body></html>"""
    params = {"css": "", "chrome": "", "scroll": 0, "clip": "", "order": "rows"}
    out = base + ".png"
    lines, _ = render(page, "", params, width, height, 1, out)
    return out, lines, f"banner {width}x{height} {lang} {size}px", "manpages"


# Long phone captures: (width, height, device scale factor).
CAPTURES = [(1080, 6480, 2.7), (1080, 9000, 3), (1080, 10800, 2.7)]


def long_image(rng, i, base):
    j = i // 2
    if j < 8:
        return receipt(rng, base)
    if j < 16:
        return banner(rng, base, j - 8)
    w, h, dsf = CAPTURES[(j - 16) % len(CAPTURES)]
    screen = ("capture", w, h, dsf)
    return doc_shot(rng, base, screen, ["en", "zh"][(j - 16) // 3 % 2], rng.random() < 0.3)


MAKERS = {"large": large, "fineprint": fineprint, "long": long_image}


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

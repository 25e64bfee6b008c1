"""Generates the accuracy corpus: images of real text with their true lines.

Text comes from files that Debian packages install (English and Chinese man
pages, package descriptions) and from generated numbers; images are drawn by
pango-view and ImageMagick with Debian's fonts. Everything follows one seeded
random generator, so the same packages give the same corpus.

Layout written under the output folder:
  SET/tune/NNN.png|jpg + NNN.txt    half used for tuning
  SET/held/NNN.png|jpg + NNN.txt    held-out half, for the final table
NNN.txt holds the true lines, in reading order, one per line.
"""

import concurrent.futures
import gzip
import os
import random
import re
import subprocess
import tempfile

SETS = ["english", "chinese", "ui", "numbers", "photos"]
PER_HALF = 30

LATIN_FONTS = ["DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Liberation Serif",
               "Liberation Mono"]
CJK_FONTS = ["Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei"]
FONT_FILES = {
    "sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "sans-bold": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "liberation": "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "liberation-bold": "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "cjk": "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "cjk-bold": "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "wqy": "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
}

# Characters the fonts draw and a reader can tell apart: ASCII, CJK ideographs,
# CJK punctuation, full-width forms and a few typographic marks.
ALLOWED = re.compile(r"^[\x20-\x7e\u4e00-\u9fff\u3000-\u303f\uff01-\uff5e\u2014\u2018\u2019\u201c\u201d\u2026\u00b7]+$")
HAN = re.compile(r"[\u4e00-\u9fff]")


def package_files(package, pattern):
    out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
    return sorted(p for p in out.split("\n") if re.search(pattern, p))


def roff_text(path):
    """The running text of a man page, one source line per entry."""
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        raw = f.read().split("\n")
    lines = []
    for line in raw:
        if not line or line[0] in ".'":
            continue
        line = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", line)
        line = re.sub(r"\\\((em|en)", "\u2014", line)
        line = line.replace("\\-", "-").replace("\\ ", " ").replace("\\e", "\\")
        line = re.sub(r"\\[&/,|^~%:]", "", line)
        line = re.sub(r"\\\*\(..|\\\*\[[^\]]*\]|\\\*.|\\\(..|\\\[[^\]]*\]|\\.", "", line)
        line = re.sub(r"\s+", " ", line).strip()
        if line and ALLOWED.match(line) and "\\" not in line:
            lines.append(line)
    return lines


def cut(line, limit, cjk):
    """At most `limit` characters, cut at a space for Latin text."""
    if len(line) <= limit:
        return line
    if cjk:
        return line[:limit].rstrip()
    head = line[:limit]
    space = head.rfind(" ")
    return (head[:space] if space > limit // 2 else head).rstrip()


class Sources:
    def __init__(self):
        english, chinese = [], []
        for path in package_files("manpages", r"/man[1-8]/[^/]+\.gz$"):
            english += [l for l in roff_text(path) if l.isascii() and len(l) >= 24
                        and sum(c.isalpha() for c in l) > 0.6 * len(l)]
        for path in package_files("manpages-zh", r"/zh_CN/man[1-8]/[^/]+\.gz$"):
            chinese += [l for l in roff_text(path) if len(HAN.findall(l)) >= 2]
        self.english = english
        self.chinese = [l for l in chinese if len(HAN.findall(l)) >= 0.5 * len(l)]
        self.mixed = [l for l in chinese if re.search(r"[A-Za-z]{2,}", l)]
        # Whole short lines: section names, captions, headings.
        self.short = sorted({l for l in chinese if re.fullmatch(r"[\u4e00-\u9fff]{2,10}", l)})
        fmt = "${binary:Package}\t${Description}\n"
        out = subprocess.run(["dpkg-query", "-W", "-f", fmt] + DESCRIBED,
                             capture_output=True, text=True).stdout
        self.descriptions = sorted({d.split("\n")[0].strip() for d in
                                    (l.split("\t", 1)[1] for l in out.split("\n") if "\t" in l)
                                    if d and ALLOWED.match(d.split("\n")[0].strip())})


# Packages whose one-line descriptions serve as UI labels: every one is
# installed by the project's scripts, so the list is the same everywhere.
DESCRIBED = ["cmake", "pkg-config", "libtesseract-dev", "libleptonica-dev", "libutf8proc-dev",
             "nlohmann-json3-dev", "tesseract-ocr", "tesseract-ocr-eng", "tesseract-ocr-chi-sim",
             "libgtest-dev", "googletest", "imagemagick", "pango1.0-tools", "manpages",
             "manpages-zh", "fonts-noto-cjk", "fonts-wqy-zenhei", "fonts-dejavu-core",
             "fonts-liberation"]


def markup_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def pango_page(out, lines, font, size, fg, bg, spacing, margin):
    """A page of lines drawn by pango, one line each, no wrapping."""
    text = "\n".join(markup_escape(l) for l in lines)
    run(["pango-view", "-q", "--markup", "--pixels", "--font", f"{font} {size}",
         "--foreground", fg, "--background", bg, "--line-spacing", str(spacing),
         "--margin", str(margin), "--hinting", "slight", "-o", out, "-t", text])


def check_spacing(height, pitch):
    # Lines whose centres lie within 1.5% of the height count as one row.
    assert pitch > 0.02 * height, (height, pitch)


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                         text=True, check=True).stdout
    w, h = out.split()
    return int(w), int(h)


def text_width(font, size, text):
    out = subprocess.run(["convert", "-font", FONT_FILES[font], "-pointsize", str(size),
                          "label:" + text, "-format", "%w", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return int(out)


def fit(font, size, text, width):
    """The text shortened, a word (or a Chinese character) at a time, until it
    is drawn at most `width` pixels wide."""
    while len(text) > 1 and text_width(font, size, text) > width:
        space = text.rfind(" ")
        text = text[:space] if space > 0 else text[:-1]
    return text


def english_doc(rng, src, base):
    n = rng.randint(5, 12)
    start = rng.randrange(len(src.english) - n)
    lines = [cut(l, rng.randint(50, 80), False) for l in src.english[start:start + n]]
    size = rng.randint(13, 20)
    bg = rng.choice(["#ffffff", "#ffffff", "#f7f4ea", "#eef2f7"])
    fg = rng.choice(["#000000", "#222222", "#333a44"])
    png = base + ".png"
    pango_page(png, lines, rng.choice(LATIN_FONTS), size, fg, bg, rng.choice([1.6, 1.8, 2.0]),
               rng.randint(16, 40))
    check_spacing(image_size(png)[1], size * 1.6)
    return png, lines


def chinese_doc(rng, src, base):
    kind = rng.choice(["doc", "doc", "mixed", "short"])
    if kind == "short":
        lines = [rng.choice(src.short) for _ in range(rng.randint(1, 3))]
        size = rng.randint(20, 36)
    else:
        pool = src.chinese if kind == "doc" else src.mixed
        n = rng.randint(4, 9)
        start = rng.randrange(len(pool) - n)
        lines = [cut(l, rng.randint(18, 30), True) for l in pool[start:start + n]]
        size = rng.randint(15, 22)
    bg = rng.choice(["#ffffff", "#ffffff", "#fbf8ef"])
    png = base + ".png"
    pango_page(png, lines, rng.choice(CJK_FONTS), size, "#111111", bg, rng.choice([1.6, 1.9]),
               rng.randint(20, 48))
    check_spacing(image_size(png)[1], size * 1.6)
    return png, lines


UI_THEMES = [
    # background, band, band text, body text, muted text
    ("#ffffff", "#1f6feb", "#ffffff", "#1f2328", "#59636e"),
    ("#ffffff", "#7b3fbf", "#ffffff", "#222222", "#555555"),
    ("#fafafa", "#f0883e", "#ffffff", "#202020", "#5a5a5a"),
    ("#1e1f22", "#2b2d31", "#f2f3f5", "#dbdee1", "#a5abb3"),  # dark mode
    ("#0d1117", "#161b22", "#e6edf3", "#c9d1d9", "#8b949e"),  # dark mode
    ("#ffffff", "#2da44e", "#ffffff", "#24292f", "#57606a"),
]


# The least space between a sidebar entry and the content beside it.
SIDEBAR_GAP = 16


def ui_shot(rng, src, base):
    bg, band, band_fg, fg, muted = rng.choice(UI_THEMES)
    w = rng.choice([720, 800, 960])
    body = rng.choice([10, 11, 12])
    heading = rng.randint(18, 24)
    latin = rng.choice(["sans", "liberation"])
    items = []  # (font, size, colour, x, baseline y, text)
    band_h = heading * 2 + 8
    title = cut(rng.choice(src.descriptions), 40, False)
    items.append((latin + "-bold", heading, band_fg, 16, band_h // 2 + heading * 0.35, title))
    y = band_h + 24
    sidebar = rng.random() < 0.5
    x0 = 170 if sidebar else 16
    labels = [rng.choice(src.short) if rng.random() < 0.3 else cut(rng.choice(src.descriptions), 18, False)
              for _ in range(3)] if sidebar else []
    pitch = round(body * 2.3)
    rows = []
    for section in range(rng.randint(1, 2)):
        rows.append(("head", cut(rng.choice(src.english), int((w - x0 - 20) / (heading * 0.7)), False)))
        for _ in range(rng.randint(3, 6)):
            r = rng.random()
            if r < 0.2:
                rows.append(("body", rng.choice(src.mixed)[:26]))
            elif r < 0.35:
                rows.append(("body", cut(rng.choice(src.descriptions), int((w - x0 - 20) / (body * 0.7)), False)))
            else:
                rows.append(("body", cut(rng.choice(src.english), int((w - x0 - 20) / (body * 0.66)), False)))
    row = 0
    for kind, text in rows:
        if kind == "head":
            y += heading * 0.6
            size, font, colour = heading - 4, latin + "-bold", fg
        else:
            size, colour = body, rng.choice([fg, muted])
            font = "cjk" if HAN.search(text) else latin
        y += max(size * 1.6, pitch)
        if sidebar and row < len(labels):
            # A sidebar entry ends well clear of the content column, as in a
            # real window; one that ran into it would leave no true reading.
            lab_font = "cjk" if HAN.search(labels[row]) else latin
            lab = fit(lab_font, size, labels[row], x0 - 16 - SIDEBAR_GAP)
            items.append((lab_font, size, muted, 16, y, lab))
        items.append((font, size, colour, x0, y, text))
        row += 1
    h = int(y + 30)
    cmd = ["convert", "-size", f"{w}x{h}", f"xc:{bg}", "-fill", band,
           "-draw", f"rectangle 0,0 {w},{band_h}"]
    for font, size, colour, x, by, text in items:
        cmd += ["-font", FONT_FILES[font], "-pointsize", str(size), "-fill", colour,
                "-annotate", f"+{x}+{int(by)}", text]
    jpeg = rng.random() < 0.4
    out = base + (".jpg" if jpeg else ".png")
    cmd += ["-strip"] + (["-quality", "75"] if jpeg else []) + [out]
    run(cmd)
    check_spacing(h, pitch)
    # Reading order: rows top to bottom, a sidebar label before its row's text.
    lines = []
    for item in items:
        lines.append(item[5])
    return out, lines


def number(rng):
    kind = rng.randrange(9)
    if kind == 0:
        return f"{rng.randint(1000, 999999):,}"
    if kind == 1:
        return f"{rng.randint(0, 59)}:{rng.randint(0, 59):02d}"
    if kind == 2:
        return f"{rng.uniform(0, 100):.1f}%"
    if kind == 3:
        return f"+{rng.randint(1, 9999)}"
    if kind == 4:
        return f"-{rng.uniform(0, 50):.2f}"
    if kind == 5:
        return f"{rng.randint(2000, 2030)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
    if kind == 6:
        return f"{rng.randint(0, 12)} - {rng.randint(0, 12)}"
    if kind == 7:
        return f"{rng.randint(100, 99999)} pts"
    return str(rng.randint(0, 9999999))


def numbers_shot(rng, src, base):
    dark = rng.random() < 0.4
    bg = rng.choice(["#111418", "#20232a", "#002b36"]) if dark else rng.choice(["#ffffff", "#f4f4f4", "#fff8e1"])
    fg = rng.choice(["#ffffff", "#ffd866", "#a6e22e"]) if dark else rng.choice(["#202020", "#0b5394", "#990000"])
    font = rng.choice(["sans-bold", "liberation-bold", "sans", "liberation"])
    n = rng.randint(1, 4)
    size = rng.randint(22, 60)
    w = 480
    pitch = int(size * 1.8)
    h = pitch * n + size
    lines = [number(rng) for _ in range(n)]
    cmd = ["convert", "-size", f"{w}x{h}", f"xc:{bg}"]
    for i, text in enumerate(lines):
        cmd += ["-font", FONT_FILES[font], "-pointsize", str(size), "-fill", fg,
                "-annotate", f"+{rng.randint(16, 60)}+{int(size * 1.1 + i * pitch)}", text]
    out = base + ".png"
    run(cmd + ["-strip", out])
    check_spacing(h, pitch)
    return out, lines


def photo(rng, src, base):
    if rng.random() < 0.5:
        n = rng.randint(4, 8)
        start = rng.randrange(len(src.english) - n)
        lines = [cut(l, rng.randint(36, 56), False) for l in src.english[start:start + n]]
        font = rng.choice(LATIN_FONTS)
    else:
        n = rng.randint(3, 6)
        pool = rng.choice([src.chinese, src.mixed])
        start = rng.randrange(len(pool) - n)
        lines = [cut(l, rng.randint(12, 22), True) for l in pool[start:start + n]]
        font = rng.choice(CJK_FONTS)
    size = rng.randint(20, 28)
    with tempfile.TemporaryDirectory() as tmp:
        flat = os.path.join(tmp, "flat.png")
        pango_page(flat, lines, font, size, "#1a1a1a", "#f2efe6", 1.9, 40)
        w, h = image_size(flat)
        check_spacing(h, size * 1.9)
        angle = rng.choice([-1, 1]) * rng.uniform(1, 3)
        blur = rng.uniform(0.4, 1.1)
        noise = rng.uniform(0.15, 0.4)
        light = rng.choice(["#ffffff-#8a8a8a", "#9a9a9a-#ffffff", "#ffffff-#a0a0a0"])
        out = base + ".jpg"
        cmd = ["convert", flat, "-background", "#e8e4da", "-rotate", f"{angle:.2f}",
               "(", "-size", f"{w + 80}x{h + 80}", f"gradient:{light}", "-rotate", str(rng.choice([0, 90, 30])),
               ")", "-gravity", "center", "-compose", "multiply", "-composite",
               "-blur", f"0x{blur:.2f}", "-attenuate", f"{noise:.2f}", "+noise", "Gaussian",
               "-quality", str(rng.randint(50, 70)), "-strip", out]
        # ImageMagick seeds its noise from the clock unless told otherwise.
        run(cmd[:1] + ["-seed", str(rng.randrange(1 << 31))] + cmd[1:])
    return out, lines


MAKERS = {"english": english_doc, "chinese": chinese_doc, "ui": ui_shot,
          "numbers": numbers_shot, "photos": photo}


def generate(folder, seed, jobs):
    src = Sources()
    tasks = []
    for s, name in enumerate(SETS):
        for i in range(2 * PER_HALF):
            half = "tune" if i % 2 == 0 else "held"
            d = os.path.join(folder, name, half)
            os.makedirs(d, exist_ok=True)
            # One generator per image: an image does not depend on the others.
            tasks.append((name, random.Random(f"{seed}/{name}/{i}"), os.path.join(d, f"{i:03d}")))

    def make(task):
        name, rng, base = task
        out, lines = MAKERS[name](rng, src, base)
        with open(base + ".txt", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return out

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(make, tasks))

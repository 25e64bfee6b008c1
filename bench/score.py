"""Scores recognised text against the true lines of an image."""

import collections
import re
import unicodedata

# Ideographs, CJK punctuation and full-width forms: a space between two of
# them is not counted, as Chinese text has none.
_CJK = "\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\u3000-\u303f\uff00-\uffef"
_CJK_SPACE = re.compile(f"(?<=[{_CJK}]) (?=[{_CJK}])")


def normalise(text):
    """The text as it is compared: NFC, whitespace runs (line feeds included)
    folded into one space, no space between two CJK characters."""
    text = unicodedata.normalize("NFC", text)
    text = re.sub(r"\s+", " ", text).strip()
    return _CJK_SPACE.sub("", text)


def edit_distance(a, b):
    """Levenshtein distance, a column of the table at a time as bit vectors
    (Myers' and Hyyro's algorithm, with Python's integers as the vectors):
    the same figure as the plain table, fast enough for a page of 10,000
    characters against another."""
    if not a or not b:
        return len(a) + len(b)
    m = len(b)
    peq = {}
    for i, c in enumerate(b):
        peq[c] = peq.get(c, 0) | (1 << i)
    mask = (1 << m) - 1
    pv, mv, dist, high = mask, 0, m, 1 << (m - 1)
    for c in a:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = mv | (~(xh | pv) & mask)
        mh = pv & xh
        if ph & high:
            dist += 1
        elif mh & high:
            dist -= 1
        ph = ((ph << 1) | 1) & mask
        mh = (mh << 1) & mask
        pv = mh | (~(xv | ph) & mask)
        mv = ph & xv
    return dist


class Tally:
    """Totals over a set of images."""

    def __init__(self):
        self.images = 0
        self.edits = 0
        self.chars = 0
        self.common = 0
        self.found = 0
        self.true = 0
        self.exact = 0
        self.seconds = 0.0

    def add(self, truth, text):
        t, h = normalise(truth), normalise(text)
        edits = edit_distance(t, h)
        self.images += 1
        self.edits += edits
        self.chars += len(t)
        # Order-free: the characters as a multiset, spaces left out.
        ct = collections.Counter(t.replace(" ", ""))
        ch = collections.Counter(h.replace(" ", ""))
        self.common += sum((ct & ch).values())
        self.true += sum(ct.values())
        self.found += sum(ch.values())
        self.exact += t == h
        return edits / max(1, len(t))

    def merge(self, other):
        for k, v in vars(other).items():
            setattr(self, k, getattr(self, k) + v)

    def cer(self):
        return self.edits / max(1, self.chars)

    def f1(self):
        if self.common == 0:
            return 0.0
        p, r = self.common / self.found, self.common / self.true
        return 2 * p * r / (p + r)

    def per_image(self):
        return self.seconds / max(1, self.images)

// Evaluated in a loaded page by bench/scale_corpus.py, as a function of its
// parameters: lays the page out as asked (style, window chrome, scroll), and
// resolves to the text a reader then sees in the window, {lines: [...],
// height: the median line's height in CSS pixels as drawn}.
//
// The true lines are exactly what the screenshot shows: a character counts
// only when its whole box lies inside the visible region (the viewport below
// the chrome, within the clip element if any). A character cut by an edge is
// covered by a patch of the background beneath it, and so is any character
// a fifth or more of whose box such a patch hides, until no half-drawn
// character is left; the covered ones are left out of the truth. (A patch
// may hide the empty foot of a box above it: a CJK font's box is taller than
// the line pitch, and a cascade on any touch would empty the page.)
// Parameters:
//   css     extra style sheet text
//   chrome  HTML of a bar fixed at the top (tab strip, address bar), or ""
//   scroll  0..1, how far down the document the window sits
//   clip    selector of an element whose box also bounds what is visible
//   order   "rows": lines in rows top to bottom, left to right in a row;
//           "document": lines in document order (columns read one by one)
(async (P) => {
  const style = document.createElement("style");
  style.textContent = P.css;
  document.head.appendChild(style);
  let chrome = null;
  if (P.chrome) {
    chrome = document.createElement("div");
    chrome.innerHTML = P.chrome;
    chrome = chrome.firstElementChild;
    document.body.appendChild(chrome);
  }
  // Measured only once the fonts are in: they change the layout.
  const frame = () => new Promise(r => requestAnimationFrame(() => r()));
  await document.fonts.ready;
  await frame();
  const root = document.scrollingElement || document.documentElement;
  const maxY = Math.max(0, root.scrollHeight - window.innerHeight);
  window.scrollTo(0, Math.round(P.scroll * maxY));
  await frame();

  const chromeBottom = chrome ? chrome.getBoundingClientRect().bottom : 0;
  let view = {left: 0, top: 0, right: document.documentElement.clientWidth,
              bottom: window.innerHeight};
  function meet(a, b) {
    return {left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
            right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom)};
  }
  const content = Object.assign({}, view, {top: chromeBottom});
  let contentView = content;
  if (P.clip) {
    const el = document.querySelector(P.clip);
    if (el) contentView = meet(content, el.getBoundingClientRect());
  }

  // Every character with a box: {ch, r, inChrome, space}, in document order;
  // space marks whitespace (drawn or collapsed) before the character.
  const chars = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  let space = false;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || parent.closest("script,style,noscript")) continue;
    const cs = getComputedStyle(parent);
    const text = node.data;
    range.selectNodeContents(node);
    const whole = range.getBoundingClientRect();
    const inChrome = chrome !== null && chrome.contains(node);
    const region = inChrome ? view : contentView;
    if (cs.visibility !== "visible" || whole.width === 0 && whole.height === 0 ||
        whole.bottom < region.top - 50 || whole.top > region.bottom + 50) {
      if (/\s/.test(text)) space = true;
      continue;
    }
    for (let i = 0; i < text.length;) {
      const cp = text.codePointAt(i);
      const n = cp > 0xffff ? 2 : 1;
      const ch = text.substr(i, n);
      if (/\s/.test(ch)) {
        space = true;
        i += n;
        continue;
      }
      range.setStart(node, i);
      range.setEnd(node, i + n);
      const rects = range.getClientRects();
      i += n;
      if (rects.length === 0 || rects[0].width === 0) continue;
      const r = rects[0];
      chars.push({ch, r: {left: r.left, top: r.top, right: r.right, bottom: r.bottom},
                  inChrome, space, region});
      space = false;
    }
  }

  const inside = (r, v) => r.left >= v.left && r.right <= v.right &&
                           r.top >= v.top && r.bottom <= v.bottom;
  const touches = (r, v) => r.left < v.right && r.right > v.left &&
                            r.top < v.bottom && r.bottom > v.top;
  const area = r => Math.max(0, r.right - r.left) * Math.max(0, r.bottom - r.top);
  const hides = (p, r) => area(meet(p, r)) >= 0.2 * area(r);
  const patches = [];
  const pad = 1;
  let changed = true;
  while (changed) {
    changed = false;
    for (const c of chars) {
      if (c.dropped) continue;
      const cut = !inside(c.r, c.region) && touches(c.r, c.region);
      const covered = !c.inChrome && patches.some(p => hides(p, c.r));
      if (cut || covered) {
        c.dropped = true;
        changed = true;
        if (touches(c.r, c.region)) {
          const p = meet({left: c.r.left - pad, top: c.r.top - pad, right: c.r.right + pad,
                          bottom: c.r.bottom + pad}, c.region);
          patches.push(p);
        }
      } else if (!inside(c.r, c.region)) {
        c.dropped = true;  // wholly outside: not drawn, nothing to cover
      }
    }
  }
  for (const p of patches) {
    const el = document.elementFromPoint((p.left + p.right) / 2, (p.top + p.bottom) / 2);
    let bg = "rgb(255, 255, 255)";
    for (let e = el; e; e = e.parentElement) {
      const b = getComputedStyle(e).backgroundColor;
      if (b && b !== "transparent" && !/rgba\(.*, 0\)$/.test(b)) { bg = b; break; }
    }
    const d = document.createElement("div");
    // Important: a dark theme's sheet makes every background transparent.
    d.style.cssText = [`position:fixed`, `left:${p.left}px`, `top:${p.top}px`,
                       `width:${p.right - p.left}px`, `height:${p.bottom - p.top}px`,
                       `background:${bg}`, `z-index:2147483646`, `pointer-events:none`]
        .map(x => x + " !important").join(";");
    document.body.appendChild(d);
  }

  // Characters into lines: the next character on the same line lies to the
  // right and overlaps the line's height by at least half its own.
  const lines = [];
  let cur = null;
  for (const c of chars) {
    if (c.dropped) continue;
    const r = c.r, h = r.bottom - r.top;
    const same = cur && r.left >= cur.right - h * 0.3 &&
        Math.min(r.bottom, cur.bottom) - Math.max(r.top, cur.top) >= 0.5 * Math.min(h, cur.bottom - cur.top) &&
        r.left - cur.right < 6 * h;
    if (same) {
      if (c.space || r.left - cur.right > 0.25 * h) cur.text += " ";
      cur.text += c.ch;
      cur.right = Math.max(cur.right, r.right);
      cur.top = Math.min(cur.top, r.top);
      cur.bottom = Math.max(cur.bottom, r.bottom);
    } else {
      cur = {text: c.ch, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
             chrome: c.inChrome};
      lines.push(cur);
    }
  }
  let ordered = lines;
  if (P.order === "rows") {
    // The chrome first, then rows by their top; a line whose centre falls in
    // a row's height joins it; left to right within a row.
    const sorted = lines.slice().sort((a, b) => (b.chrome - a.chrome) || (a.top - b.top) ||
                                                 (a.left - b.left));
    const rows = [];
    for (const l of sorted) {
      const c = (l.top + l.bottom) / 2;
      const row = rows.find(rw => rw.chrome === l.chrome && c >= rw.top && c <= rw.bottom);
      if (row) row.lines.push(l);
      else rows.push({top: l.top, bottom: l.bottom, chrome: l.chrome, lines: [l]});
    }
    ordered = [];
    for (const rw of rows) ordered.push(...rw.lines.sort((a, b) => a.left - b.left));
  }
  const heights = ordered.map(l => l.bottom - l.top).sort((a, b) => a - b);
  // A page without a viewport tag on a phone is drawn zoomed out.
  const zoom = window.visualViewport ? window.visualViewport.scale : 1;
  return {lines: ordered.map(l => l.text.trim()).filter(t => t),
          height: heights.length ? zoom * heights[heights.length >> 1] : 0};
})

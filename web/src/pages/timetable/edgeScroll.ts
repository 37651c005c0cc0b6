// Scrolling the timetable while a session is dragged: a pointer held near an
// edge of the part of the grid in sight scrolls whichever box hides the rest
// of the grid (the page's box first, then the grid's own), faster the closer
// it is to the edge. Only the step along one axis is pure; the rest reads
// the boxes on screen.

export const edgeZonePx = 44;
export const maxStepPx = 24;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// Pixels to scroll in one frame along one axis for a pointer at `pos`, with
// the part in sight running from `start` to `end`: negative towards the
// start, positive towards the end, 0 in the middle and far outside. The
// pointer may overshoot the edge by one zone (past the grid, over the help
// line) and still scroll at full speed.
export function edgeStep(pos: number, start: number, end: number, zone = edgeZonePx, max = maxStepPx): number {
  const z = Math.min(zone, Math.max(0, (end - start) / 3));
  if (z <= 0 || pos < start - zone || pos > end + zone) return 0;
  if (pos < start + z) return -Math.ceil(max * Math.min(1, (start + z - pos) / z));
  if (pos > end - z) return Math.ceil(max * Math.min(1, (pos - (end - z)) / z));
  return 0;
}

function scrolls(el: Element, axis: 'x' | 'y'): boolean {
  const o = getComputedStyle(el)[axis === 'x' ? 'overflowX' : 'overflowY'];
  return o === 'auto' || o === 'scroll';
}

// The inner box of an element that scrolls (its border and scroll bars left out).
function portBox(el: Element): Box {
  const r = el.getBoundingClientRect();
  const left = r.left + el.clientLeft;
  const top = r.top + el.clientTop;
  return { left, top, right: left + el.clientWidth, bottom: top + el.clientHeight };
}

function ancestors(el: Element): Element[] {
  const out: Element[] = [];
  for (let p = el.parentElement; p; p = p.parentElement) out.push(p);
  return out;
}

// The part of the grid's scrolling box that is in sight.
export function visibleBox(grid: Element): Box {
  let box = portBox(grid);
  for (const a of ancestors(grid)) {
    if (!scrolls(a, 'x') && !scrolls(a, 'y')) continue;
    const p = portBox(a);
    box = {
      left: Math.max(box.left, p.left),
      top: Math.max(box.top, p.top),
      right: Math.min(box.right, p.right),
      bottom: Math.min(box.bottom, p.bottom),
    };
  }
  return {
    left: Math.max(box.left, 0),
    top: Math.max(box.top, 0),
    right: Math.min(box.right, window.innerWidth),
    bottom: Math.min(box.bottom, window.innerHeight),
  };
}

// Scrolls by `step` along one axis the first box that can bring more of the
// grid into sight: an ancestor that cuts the grid off on that side, else the
// grid itself. Returns whether anything moved.
function scrollAlong(grid: Element, axis: 'x' | 'y', step: number): boolean {
  if (step === 0) return false;
  const g = grid.getBoundingClientRect();
  const candidates: Element[] = [];
  for (const a of ancestors(grid)) {
    if (!scrolls(a, axis)) continue;
    const p = portBox(a);
    const cut =
      axis === 'y' ? (step > 0 ? g.bottom > p.bottom + 1 : g.top < p.top - 1) : step > 0 ? g.right > p.right + 1 : g.left < p.left - 1;
    if (cut) candidates.push(a);
  }
  candidates.push(grid);
  for (const el of candidates) {
    const before = axis === 'y' ? el.scrollTop : el.scrollLeft;
    if (axis === 'y') el.scrollTop = before + step;
    else el.scrollLeft = before + step;
    if ((axis === 'y' ? el.scrollTop : el.scrollLeft) !== before) return true;
  }
  return false;
}

// One frame of scrolling for a pointer at (x, y) over `grid`, whose sticky
// header (when given) is not counted as room to drop on. Returns whether
// anything scrolled.
export function edgeScroll(grid: Element, x: number, y: number, head?: Element | null): boolean {
  const seen = visibleBox(grid);
  if (seen.right <= seen.left || seen.bottom <= seen.top) return false;
  let top = seen.top;
  if (head) {
    const h = head.getBoundingClientRect();
    if (h.bottom > top && h.bottom < seen.bottom) top = h.bottom;
  }
  // Along one axis only while the pointer is over the grid along the other.
  const inX = x >= seen.left && x <= seen.right;
  const inY = y >= top && y <= seen.bottom;
  const dy = inX ? edgeStep(y, top, seen.bottom) : 0;
  const dx = inY ? edgeStep(x, seen.left, seen.right) : 0;
  const movedY = scrollAlong(grid, 'y', dy);
  const movedX = scrollAlong(grid, 'x', dx);
  return movedY || movedX;
}

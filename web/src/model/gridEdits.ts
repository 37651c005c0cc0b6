// The rules of one edit of a day's slots (the template, or one day of the
// per-day grid): the stored rows and the edit go in; the day as it will be,
// the rows to delete and the rows to write come out. The timeline draws what
// this returns and sends it as it is. An edit acts on the rows as stored: a
// hole between two rows (a pause some schools keep, often imported) is never
// stored as a break, and a hole beside the edited row takes the change first.
import { dayLastMin, hasCustomLabel, isBreak, shiftChain, slotLength, timedSlots } from './gridModel';
import type { ScopeSlot } from './gridEditor';

export type GridEdit =
  // The row deleted; the rows after it close up, the rows before it stay.
  | { kind: 'delete'; id: string }
  // The whole day moved by some minutes (a class dragged), kept within the day.
  | { kind: 'shift'; delta: number }
  // One edge of a row set to a length (its handles, the editor's time fields).
  | { kind: 'resize'; id: string; edge: 'l' | 'r'; minutes: number; minDur: number }
  // A row turned into a class or a break.
  | { kind: 'set-kind'; id: string; to: 'slot' | 'break'; blockMinutes: number | null }
  // A stored break dragged to an insertion index of the rows without it.
  | { kind: 'move-break'; id: string; index: number }
  // A new break dropped at an insertion index of the rows.
  | { kind: 'place-break'; slot: ScopeSlot; index: number };

export interface EditResult {
  // The day after the edit, by start, rows without times last.
  slots: ScopeSlot[];
  // Stored rows the day no longer holds; sent before the writes.
  remove: string[];
  // Rows that are new or whose times, kind or label changed.
  write: ScopeSlot[];
  // Stored classes the result drops although the edit did not delete them
  // (a class turned into a break that merges away or ends up at either end
  // of the day): their availability marks and locks go with them.
  lostClasses: string[];
}

type Row = ScopeSlot & { start_min: number; end_min: number };

const untimedOf = (list: readonly ScopeSlot[]) => list.filter((x) => timedSlots([x]).length === 0);

const at = <T extends ScopeSlot>(x: T, start: number, end: number): T =>
  x.start_min === start && x.end_min === end ? x : { ...x, start_min: start, end_min: end };
const moved = <T extends Row>(x: T, by: number): T => (by === 0 ? x : at(x, x.start_min + by, x.end_min + by));
// The hole between two rows that follow each other: 0 when they touch or
// overlap, or when either is missing.
const holeBetween = (a: Row | undefined, b: Row | undefined) => (a && b ? Math.max(0, b.start_min - a.end_min) : 0);

// Which of two breaks side by side keeps its row when they merge: a stored
// break over one not yet stored, then one the user named, then the one that
// is not being dragged onto the other, then the earlier.
function mergeWinner(a: ScopeSlot, b: ScopeSlot, stored: ReadonlySet<string>, yielding: string | null): ScopeSlot {
  const score = (x: ScopeSlot) => [stored.has(x.id) ? 1 : 0, hasCustomLabel(x) ? 1 : 0, x.id === yielding ? 0 : 1];
  const sa = score(a);
  const sb = score(b);
  for (let i = 0; i < sa.length; i++) if (sa[i] !== sb[i]) return sa[i] > sb[i] ? a : b;
  return a;
}

// A day made as a stored day must be: a row that starts before the one
// before it ends is pushed after it, breaks that touch merge into one as long
// as both, no break at either end. A hole stays what it is, a hole: it is
// never stored as a break, and nothing closes it, so rows keep their times.
function tidyDay(list: readonly ScopeSlot[], stored: ReadonlySet<string>, yielding: string | null): ScopeSlot[] {
  const kept: Row[] = [];
  for (const row of timedSlots(list) as Row[]) {
    const last = kept[kept.length - 1];
    const x = last && row.start_min < last.end_min ? moved(row, last.end_min - row.start_min) : row;
    if (last && isBreak(last) && isBreak(x) && x.start_min === last.end_min) {
      kept[kept.length - 1] = at(mergeWinner(last, x, stored, yielding) as Row, last.start_min, x.end_min);
      continue;
    }
    kept.push(x);
  }
  while (kept.length > 0 && isBreak(kept[0])) kept.shift();
  while (kept.length > 0 && isBreak(kept[kept.length - 1])) kept.pop();
  return [...kept, ...untimedOf(list)];
}

// The rows by start, one of them set to a length from one edge; the other
// edge stays. A hole on the moved side takes the change first: a longer row
// eats into it, a shorter one widens it. Only what the hole cannot take moves
// the rows on that side, all by the same minutes (a hole further on travels
// with them); with no hole there the rows follow the edge, as when they touch.
// The rows stay within the day, unless that would make the row shorter than
// `minDur`.
function withLength(rows: readonly Row[], i: number, edge: 'l' | 'r', minutes: number, minDur: number): Row[] {
  const x = rows[i];
  const length = x.end_min - x.start_min;
  if (edge === 'r') {
    const next = rows[i + 1];
    const hole = holeBetween(x, next);
    const lastEnd = Math.max(...rows.map((r) => r.end_min));
    const longest = next ? length + hole + Math.max(0, dayLastMin - lastEnd) : dayLastMin - x.start_min;
    const c = Math.max(minDur, Math.min(minutes, longest));
    const grow = c - length;
    const push = grow > 0 ? Math.max(0, grow - hole) : hole > 0 ? 0 : grow;
    return rows.map((r, j) => (j === i ? at(r, x.start_min, x.start_min + c) : j > i ? moved(r, push) : r));
  }
  const prev = rows[i - 1];
  const hole = holeBetween(prev, x);
  const longest = prev ? length + hole + Math.max(0, rows[0].start_min) : x.end_min;
  const c = Math.max(minDur, Math.min(minutes, longest));
  const grow = c - length;
  const pull = grow > 0 ? Math.max(0, grow - hole) : hole > 0 ? 0 : grow;
  return rows.map((r, j) => (j === i ? at(r, x.end_min - c, x.end_min) : j < i ? moved(r, -pull) : r));
}

// The rows less one. The rows after it close up by its length, the rows
// before it keep their times. Nothing moves when it was the first row (the
// day then starts later) or when a hole follows it: the hole takes its time,
// as it takes the time of a row made shorter, so the classes after the hole
// keep theirs.
function withoutRow(rows: readonly Row[], i: number): Row[] {
  const x = rows[i];
  const next = rows[i + 1];
  const close = i === 0 || !next || holeBetween(x, next) > 0 ? 0 : x.end_min - x.start_min;
  return rows.filter((_, j) => j !== i).map((r, j) => (j >= i ? moved(r, -close) : r));
}

// A break put at an insertion index of the rows (the break itself not among
// them), at its own length. It goes where the hole between its neighbours
// starts, or, beside a break that comes after, where that break starts; the
// hole takes it first, and only the minutes the hole cannot take move the
// rows from there on. Beside a break it touches that break and merges into
// it. A break at either end is refused: null.
function withBreakAt(rows: readonly Row[], slot: ScopeSlot, index: number): Row[] | null {
  if (index <= 0 || index >= rows.length) return null;
  const a = rows[index - 1];
  const b = rows[index];
  const length = slotLength(slot);
  const hole = holeBetween(a, b);
  const push = Math.max(0, length - hole);
  const start = isBreak(b) && !isBreak(a) ? Math.max(a.end_min, b.start_min - length) : a.end_min;
  return [...rows.slice(0, index), at(slot, start, start + length) as Row, ...rows.slice(index).map((r) => moved(r, push))];
}

// The day as a dragged break leaves it while it is dragged: the timed rows
// without it, closed up as its deletion would close them, then the rows
// without times. A drop's insertion index counts over these rows.
export function dayWithout(stored: readonly ScopeSlot[], id: string): ScopeSlot[] {
  const rows = timedSlots(stored) as Row[];
  const i = rows.findIndex((x) => x.id === id);
  return [...(i < 0 ? rows : withoutRow(rows, i)), ...untimedOf(stored).filter((x) => x.id !== id)];
}

const ordinal = /^[0-9]+ª$/;

// A row turned into a class or a break; a class of block mode takes the
// block length, which a hole after it takes first. The first and the last
// row of the day (rows without times included) never become a break.
function withKind(rows: readonly Row[], day: readonly ScopeSlot[], id: string, to: 'slot' | 'break', blockMinutes: number | null): Row[] | null {
  const place = day.findIndex((x) => x.id === id);
  const i = rows.findIndex((x) => x.id === id);
  if (place < 0 || i < 0) return null;
  if (to === 'break' && (place === 0 || place === day.length - 1)) return null;
  let next: Row = { ...rows[i], kind: to };
  if (to === 'break' && ordinal.test(next.label)) next = { ...next, label: '' };
  const changed = rows.map((x, j) => (j === i ? next : x));
  return to === 'slot' && blockMinutes !== null ? withLength(changed, i, 'r', blockMinutes, blockMinutes) : changed;
}

function proposal(day: readonly ScopeSlot[], edit: GridEdit): { next: ScopeSlot[]; yielding: string | null } | null {
  const rows = timedSlots(day) as Row[];
  const untimed = untimedOf(day);
  const index = (id: string) => rows.findIndex((x) => x.id === id);
  const plain = (next: Row[] | null) => next && { next: [...next, ...untimed], yielding: null };
  switch (edit.kind) {
    case 'delete': {
      const i = index(edit.id);
      return { next: [...(i < 0 ? rows : withoutRow(rows, i)), ...untimed.filter((x) => x.id !== edit.id)], yielding: null };
    }
    case 'shift': {
      const { pos } = shiftChain(rows, edit.delta, 0, dayLastMin);
      return plain(rows.map((x) => at(x, ...(pos.get(x.id) as [number, number]))));
    }
    case 'resize': {
      const i = index(edit.id);
      return plain(i < 0 ? null : withLength(rows, i, edit.edge, edit.minutes, edit.minDur));
    }
    case 'set-kind':
      return plain(withKind(rows, day, edit.id, edit.to, edit.blockMinutes));
    case 'move-break': {
      const i = index(edit.id);
      // Dropped where it was: nothing changes.
      if (i < 0 || !isBreak(rows[i]) || edit.index === i) return null;
      const next = withBreakAt(withoutRow(rows, i), rows[i], edit.index);
      return next && { next: [...next, ...untimed], yielding: edit.id };
    }
    case 'place-break':
      return plain(withBreakAt(rows, edit.slot, edit.index));
  }
}

// One edit of a day. `stored` is the day as the project holds it (as the
// timeline shows it, numbered). The result deletes every stored row it no
// longer holds, so the stored day never keeps a row lying under another; the
// classes the edit does not move keep their times.
export function applyEdit(stored: readonly ScopeSlot[], edit: GridEdit): EditResult {
  const made = proposal(stored, edit);
  if (made === null) return { slots: [...stored], remove: [], write: [], lostClasses: [] };
  const storedIds = new Set(stored.map((x) => x.id));
  const slots = tidyDay(made.next, storedIds, made.yielding);
  const before = new Map(stored.map((x) => [x.id, x]));
  const changed = (x: ScopeSlot) => {
    const old = before.get(x.id);
    return !old || old.start_min !== x.start_min || old.end_min !== x.end_min || old.kind !== x.kind || old.label !== x.label;
  };
  const write = slots.filter(changed);
  const held = new Set(slots.map((x) => x.id));
  const remove = stored.filter((x) => !held.has(x.id)).map((x) => x.id);
  const deleted = edit.kind === 'delete' ? edit.id : null;
  const lostClasses = stored.filter((x) => !isBreak(x) && !held.has(x.id) && x.id !== deleted).map((x) => x.id);
  return { slots, remove, write, lostClasses };
}

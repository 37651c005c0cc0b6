// The rules of one edit of a day's slots (the template, or one day of the
// per-day grid): the stored rows and the edit go in; the day as it will be,
// the rows to delete and the rows to write come out. The timeline draws what
// this returns and sends it as it is.
import {
  bridgeGaps,
  dayLastMin,
  hasCustomLabel,
  isBreak,
  packSlots,
  renumberSlots,
  resizeSlot,
  slotLength,
  timedSlots,
} from './gridModel';
import type { ScopeSlot } from './gridEditor';

export type GridEdit =
  // The row deleted; the rows after it close up, the rows before it stay.
  | { kind: 'delete'; id: string }
  // New [start, end] of rows of the working scope (a whole-day move, a resize
  // dragged on the band).
  | { kind: 'positions'; pos: ReadonlyMap<string, readonly [number, number]> }
  // One edge of a row set to a length (the editor's time fields).
  | { kind: 'resize'; id: string; edge: 'l' | 'r'; minutes: number; minDur: number }
  // A row turned into a class or a break.
  | { kind: 'set-kind'; id: string; to: 'slot' | 'break'; blockMinutes: number | null }
  // A stored break dragged to an insertion index of the working scope
  // without it.
  | { kind: 'move-break'; id: string; index: number }
  // A new break dropped at an insertion index of the working scope.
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

// Stand-ins for the holes of a day carry these ids while an edit works; one
// that the result keeps is written as a new break, "Descanso" under a new
// id. While the edit works it has no name, so a merge never prefers it.
const standInPrefix = '__hole__';
export const isStandIn = (id: string) => id.startsWith(standInPrefix);

// The scope an edit works on: the rows by start, with every hole between two
// of them held by break time (a break just before the hole grows over it,
// else one just after reaches back, else a stand-in without a name fills
// it), so that an edit packs the day without moving the classes after a
// hole. The stand-ins' ids follow from the rows, so the same rows always
// give the same scope.
export function editScope(stored: readonly ScopeSlot[]): ScopeSlot[] {
  let n = 0;
  const bridged = bridgeGaps(stored, (start, end) => ({
    id: standInPrefix + n++,
    label: '',
    position: 0,
    start_min: start,
    end_min: end,
    kind: 'break',
  }));
  return bridged === stored ? (stored as ScopeSlot[]) : renumberSlots(bridged);
}

const untimedOf = (list: readonly ScopeSlot[]) => list.filter((x) => timedSlots([x]).length === 0);

export function withPositions(list: readonly ScopeSlot[], pos: ReadonlyMap<string, readonly [number, number]>): ScopeSlot[] {
  return list.map((x) => {
    const p = pos.get(x.id);
    return p && (p[0] !== x.start_min || p[1] !== x.end_min) ? { ...x, start_min: p[0], end_min: p[1] } : x;
  });
}

// Which of two breaks side by side keeps its row when they merge: a stored
// break over a stand-in or a break not yet stored, then one the user named,
// then the one that is not being dragged onto the other, then the earlier.
function mergeWinner(a: ScopeSlot, b: ScopeSlot, stored: ReadonlySet<string>, yielding: string | null): ScopeSlot {
  const score = (x: ScopeSlot) => [stored.has(x.id) ? 1 : 0, hasCustomLabel(x) ? 1 : 0, x.id === yielding ? 0 : 1];
  const sa = score(a);
  const sb = score(b);
  for (let i = 0; i < sa.length; i++) if (sa[i] !== sb[i]) return sa[i] > sb[i] ? a : b;
  return a;
}

// A day made as a stored day must be: breaks side by side merged into one,
// no break at either end, nothing overlapping. Dropping a break at an end
// moves no class: the day is packed from the first row kept, where it is.
export function tidyDay(list: readonly ScopeSlot[], stored: ReadonlySet<string>, yielding: string | null = null): ScopeSlot[] {
  const kept: ScopeSlot[] = [];
  for (const slot of timedSlots(list)) {
    const last = kept[kept.length - 1];
    if (last && isBreak(last) && isBreak(slot)) {
      const winner = mergeWinner(last, slot, stored, yielding);
      kept[kept.length - 1] = { ...winner, start_min: last.start_min, end_min: (last.end_min as number) + slotLength(slot) };
      continue;
    }
    kept.push(slot);
  }
  while (kept.length > 0 && isBreak(kept[0])) kept.shift();
  while (kept.length > 0 && isBreak(kept[kept.length - 1])) kept.pop();
  const origin = kept.length > 0 ? (kept[0].start_min as number) : 0;
  return [...packSlots(kept, origin), ...untimedOf(list)];
}

// The working scope less one row: the rows after it move earlier by its
// length, the rows before it keep their times; the first row's deletion
// moves nothing (the day then starts later).
function withoutRow(working: readonly ScopeSlot[], id: string): ScopeSlot[] {
  const timed = timedSlots(working);
  const i = timed.findIndex((x) => x.id === id);
  if (i < 0) return working.filter((x) => x.id !== id);
  const d = i === 0 ? 0 : slotLength(timed[i]);
  const rest = timed
    .filter((_, j) => j !== i)
    .map((x, j) => (j >= i && d > 0 ? { ...x, start_min: (x.start_min as number) - d, end_min: (x.end_min as number) - d } : x));
  return [...rest, ...untimedOf(working)];
}

// A break put at an insertion index of the timed rows (the break itself left
// out); the rows from there on move later by its length. A break at either
// end is refused: null.
function withBreakAt(working: readonly ScopeSlot[], slot: ScopeSlot, index: number): ScopeSlot[] | null {
  const rest = working.filter((x) => x.id !== slot.id);
  const timed = timedSlots(rest);
  const i = Math.max(0, Math.min(index, timed.length));
  if (i === 0 || i === timed.length) return null;
  const origin = timed[0].start_min as number;
  return [...packSlots([...timed.slice(0, i), slot, ...timed.slice(i)], origin), ...untimedOf(rest)];
}

const ordinal = /^[0-9]+ª$/;

function withKind(working: readonly ScopeSlot[], id: string, to: 'slot' | 'break', blockMinutes: number | null): ScopeSlot[] | null {
  const index = working.findIndex((x) => x.id === id);
  if (index < 0) return null;
  if (to === 'break' && (index === 0 || index === working.length - 1)) return null;
  let next: ScopeSlot = { ...working[index], kind: to };
  if (to === 'break' && ordinal.test(next.label)) next = { ...next, label: '' };
  if (to === 'slot' && blockMinutes !== null && next.start_min !== null) next = { ...next, end_min: next.start_min + blockMinutes };
  return working.map((x) => (x.id === id ? next : x));
}

function proposal(working: readonly ScopeSlot[], edit: GridEdit): { next: ScopeSlot[]; yielding: string | null } | null {
  switch (edit.kind) {
    case 'delete':
      return { next: withoutRow(working, edit.id), yielding: null };
    case 'positions':
      return { next: withPositions(working, edit.pos), yielding: null };
    case 'resize': {
      const { pos } = resizeSlot(working, edit.id, edit.minutes, edit.edge, { minDur: edit.minDur, dayMin: 0, dayMax: dayLastMin });
      return { next: withPositions(working, pos), yielding: null };
    }
    case 'set-kind': {
      const next = withKind(working, edit.id, edit.to, edit.blockMinutes);
      return next && { next, yielding: null };
    }
    case 'move-break': {
      const dragged = working.find((x) => x.id === edit.id);
      const next = dragged ? withBreakAt(working, dragged, edit.index) : null;
      return next && { next, yielding: edit.id };
    }
    case 'place-break': {
      const next = withBreakAt(working, edit.slot, edit.index);
      return next && { next, yielding: null };
    }
  }
}

// One edit of a day. `stored` is the day as the project holds it (as the
// timeline shows it, numbered); `makeId` names a stand-in the result keeps.
// The result deletes every stored row it no longer holds, so the stored day
// never keeps a row lying under another; the classes the edit does not move
// keep their times.
export function applyEdit(stored: readonly ScopeSlot[], edit: GridEdit, makeId: () => string): EditResult {
  const working = editScope(stored);
  const made = proposal(working, edit);
  if (made === null) return { slots: working, remove: [], write: [], lostClasses: [] };
  const storedIds = new Set(stored.map((x) => x.id));
  const tidy = tidyDay(made.next, storedIds, made.yielding);
  const before = new Map(working.map((x) => [x.id, x]));
  const changed = (x: ScopeSlot) => {
    const old = before.get(x.id);
    return !old || old.start_min !== x.start_min || old.end_min !== x.end_min || old.kind !== x.kind || old.label !== x.label;
  };
  const renamed = new Map<string, string>();
  const named = (x: ScopeSlot) => {
    if (!isStandIn(x.id)) return x;
    if (!renamed.has(x.id)) renamed.set(x.id, makeId());
    return { ...x, id: renamed.get(x.id) as string, label: x.label || 'Descanso' };
  };
  const write = tidy.filter(changed).map(named);
  const slots = tidy.map(named);
  const held = new Set(tidy.map((x) => x.id));
  const remove = stored.filter((x) => !held.has(x.id)).map((x) => x.id);
  const deleted = edit.kind === 'delete' ? edit.id : null;
  const lostClasses = stored.filter((x) => !isBreak(x) && !held.has(x.id) && x.id !== deleted).map((x) => x.id);
  return { slots, remove, write, lostClasses };
}

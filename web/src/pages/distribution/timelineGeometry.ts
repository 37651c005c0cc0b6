// Pure helpers of the day timeline: minute/pixel conversion, snapping, block
// placement, the insertion target of a break and the commit rules.
import {
  breakInsertionPoints,
  isBreak,
  nearestInsertionPoint,
  normalizeSlots,
  packTimed,
  timedSlots,
  type Slot,
} from '../../model/gridModel';
import type { ScopeSlot } from '../../model/gridEditor';

export const dragThresholdPx = 4;
export const untimedLengthMin = 60;
export const ghostId = '__ghost__';

export interface Geometry {
  left: number;
  width: number;
  span: number;
  rangeMin: number;
}

export function pointerMinute(g: Geometry, x: number): number {
  const t = Math.min(1, Math.max(0, (x - g.left) / g.width));
  return g.rangeMin + t * g.span;
}

export const pxToMin = (g: Geometry, px: number) => (px / g.width) * g.span;
export const minToPx = (g: Geometry, min: number) => (min / g.span) * g.width;

export function snapMinute(m: number, snap: number): number {
  return Math.floor(m / snap + 0.5) * snap;
}

export function blockBox(start: number | null, end: number | null, rangeMin: number, rangeMax: number) {
  const span = Math.max(1, rangeMax - rangeMin);
  const s = start ?? rangeMin;
  const e = end ?? s + untimedLengthMin;
  return { left: ((s - rangeMin) / span) * 100, width: Math.max(2, ((e - s) / span) * 100) };
}

export interface InsertTarget {
  index: number;
  mergeId: string | null;
}

export function insertionTarget(list: readonly Slot[], minute: number, rangeMin: number): InsertTarget {
  const origin = list.length > 0 ? (list[0].start_min ?? rangeMin) : rangeMin;
  const layout = packTimed(list, origin);
  const inside = layout.findIndex(
    (s) => isBreak(s) && s.start_min !== null && s.end_min !== null && s.start_min <= minute && minute < s.end_min,
  );
  if (inside >= 0) return { index: inside, mergeId: layout[inside].id };
  const points = breakInsertionPoints(layout).map((index) => ({ index, min: layout[index].start_min as number }));
  const nearest = nearestInsertionPoint(points, minute);
  return { index: nearest ?? layout.length, mergeId: null };
}

// Places where a rail is drawn while a break is placed.
export function railPoints(list: readonly Slot[], rangeMin: number): { index: number; min: number }[] {
  const origin = list.length > 0 ? (list[0].start_min ?? rangeMin) : rangeMin;
  const layout = packTimed(list, origin);
  return breakInsertionPoints(layout).map((index) => ({ index, min: layout[index].start_min as number }));
}

export interface Writes {
  remove: string[];
  write: ScopeSlot[];
}

// A new slot list: removals, then the slots that are new or changed.
export function listWrites(displayed: readonly ScopeSlot[], next: readonly ScopeSlot[], removeIds: readonly string[]): Writes {
  const byId = new Map(displayed.map((s) => [s.id, s]));
  const write = next.filter((s) => {
    const old = byId.get(s.id);
    return !old || old.start_min !== s.start_min || old.end_min !== s.end_min || old.kind !== s.kind || old.label !== s.label;
  });
  return { remove: [...removeIds], write };
}

// Proposed positions: the displayed slots whose start or end moved.
export function positionWrites(displayed: readonly ScopeSlot[], pos: ReadonlyMap<string, readonly [number, number]>): Writes {
  const write: ScopeSlot[] = [];
  for (const s of displayed) {
    const p = pos.get(s.id);
    if (p && (p[0] !== s.start_min || p[1] !== s.end_min)) write.push({ ...s, start_min: p[0], end_min: p[1] });
  }
  return { remove: [], write };
}

// What one edit writes, whatever the edit: `before` is the scope it worked
// on, `next` the scope it proposes and `removed` the ids it took out. The
// proposal is tidied as a stored day must be (breaks side by side merged,
// none at either end, no two slots overlapping; packed from `origin`, else
// from its first class), and every slot of `before` that the result no
// longer holds is removed in the same writes, so no stale row is left
// lying under a class.
export function settleEdit(
  before: readonly ScopeSlot[],
  next: readonly ScopeSlot[],
  removed: readonly string[],
  origin?: number | null,
): Writes & { slots: ScopeSlot[] } {
  const { slots, removedIds } = normalizeSlots(next, origin);
  const held = new Set(slots.map((x) => x.id));
  const remove = [...new Set([...removed, ...removedIds, ...before.filter((x) => !held.has(x.id)).map((x) => x.id)])];
  return { ...listWrites(before, slots, remove), slots };
}

// A slot deleted from a scope. The rest closes up from the start of the
// first stored slot left (`stored`: the slots the project holds, not the
// breaks that only hold a hole for the edit), so that a hole in front of the
// next class never moves it.
export function deletionWrites(stored: readonly ScopeSlot[], working: readonly ScopeSlot[], id: string) {
  const first = timedSlots(stored.filter((x) => x.id !== id))[0];
  return settleEdit(
    working,
    working.filter((x) => x.id !== id),
    [id],
    first ? first.start_min : null,
  );
}

// The scope with proposed [start, end] positions applied.
export function withPositions(list: readonly ScopeSlot[], pos: ReadonlyMap<string, readonly [number, number]>): ScopeSlot[] {
  return list.map((x) => {
    const p = pos.get(x.id);
    return p && (p[0] !== x.start_min || p[1] !== x.end_min) ? { ...x, start_min: p[0], end_min: p[1] } : x;
  });
}

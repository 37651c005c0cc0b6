// Pure helpers of the day timeline: minute/pixel conversion, snapping, block
// placement and the insertion target of a break. What an edit writes is the
// grid model's (`model/gridEdits`).
import { breakInsertionPoints, isBreak, nearestInsertionPoint, timedSlots, type Slot } from '../../model/gridModel';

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

// Where a break dropped at a minute goes, over the rows as they stand (a
// hole between two rows drawn where it is): inside a break, or in a hole
// beside one, it merges into that break; in a hole between two classes it
// goes there; elsewhere to the nearest place between two classes, never
// first or last. With no place at all, the end (which the edit refuses).
export function insertionTarget(list: readonly Slot[], minute: number): InsertTarget {
  const rows = timedSlots(list);
  const inside = rows.findIndex((s) => isBreak(s) && (s.start_min as number) <= minute && minute < (s.end_min as number));
  if (inside >= 0) return { index: inside, mergeId: rows[inside].id };
  for (let i = 1; i < rows.length; i++) {
    const [a, b] = [rows[i - 1], rows[i]];
    if ((a.end_min as number) <= minute && minute < (b.start_min as number)) {
      const merge = isBreak(a) ? a : isBreak(b) ? b : null;
      return { index: i, mergeId: merge ? merge.id : null };
    }
  }
  const nearest = nearestInsertionPoint(railPoints(rows), minute);
  return { index: nearest ?? rows.length, mergeId: null };
}

// Places where a rail is drawn while a break is placed: between two classes,
// where the earlier one ends.
export function railPoints(list: readonly Slot[]): { index: number; min: number }[] {
  const rows = timedSlots(list);
  return breakInsertionPoints(rows).map((index) => ({ index, min: rows[index - 1].end_min as number }));
}

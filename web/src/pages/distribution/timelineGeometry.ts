// Pure helpers of the day timeline: minute/pixel conversion, snapping, block
// placement and the insertion target of a break. What an edit writes is the
// grid model's (`model/gridEdits`).
import {
  breakInsertionPoints,
  isBreak,
  nearestInsertionPoint,
  packTimed,
  type Slot,
} from '../../model/gridModel';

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

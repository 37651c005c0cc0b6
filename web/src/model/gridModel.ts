// The school week's time grid as the page sees it: effective periods, the
// per-day period id of the uniform grid, slot numbering, packing and the
// operations of the day timeline. Pure: no input is changed, and an element
// an operation leaves alone is returned as the very same object.
import type { Day, GridSnapshot, Period, StateSnapshot, TemplateSlot } from '../client/records';

export type Slot = TemplateSlot | Period;

export const gridModes = ['uniform', 'custom'] as const;
export const slotKinds = ['slot', 'break'] as const;
export const defaultSnapMin = 5;
export const defaultRangeStartMin = 480;
export const defaultRangeEndMin = 1020;
export const dayLastMin = 1439;
export const defaultBreakMin = 30;
export const minBlockMin = 5;
export const blockSnapFactor = 12;

const untimedStart = 1_000_000_000;

// Length in code points, then ":", the day id and the slot id.
export function syntheticPeriodId(dayId: string, slotId: string): string {
  return String([...dayId].length) + ':' + dayId + slotId;
}

export function isTeachingKind(kind: string | null | undefined): boolean {
  return kind !== 'break';
}

export function isBreak(slot: Pick<Slot, 'kind'>): boolean {
  return slot.kind === 'break';
}

export function slotMinutes(slot: Pick<Slot, 'start_min' | 'end_min'>): number {
  return (slot.end_min ?? 0) - (slot.start_min ?? 0);
}

export function isTimed(slot: Pick<Slot, 'start_min' | 'end_min'>): boolean {
  return slot.start_min !== null && slot.end_min !== null && slot.end_min > slot.start_min;
}

export function slotLength(slot: Slot): number {
  return isTimed(slot) ? (slot.end_min as number) - (slot.start_min as number) : 0;
}

// A slot's length when it is timed, else 0.
function stableSortByStart<T extends Slot>(slots: readonly T[]): T[] {
  return slots
    .map((s, i) => ({ s, i }))
    .sort((a, b) => (a.s.start_min ?? untimedStart) - (b.s.start_min ?? untimedStart) || a.i - b.i)
    .map((x) => x.s);
}

// Numbering: sorted by start (untimed last), classes "1ª", "2ª"…, breaks keep
// their label, positions follow the sorted order.
export function renumberSlots<T extends Slot>(slots: readonly T[]): T[] {
  let counter = 0;
  return stableSortByStart(slots).map((slot, position) => {
    const label = isBreak(slot) ? slot.label : String(++counter) + 'ª';
    if (slot.position === position && slot.label === label) return slot;
    return { ...slot, position, label };
  });
}

export function renumberTemplate(slots: readonly TemplateSlot[]): TemplateSlot[] {
  return renumberSlots(slots);
}

export function renumberDayPeriods(periods: readonly Period[], dayId: string): Period[] {
  const ofDay = periods.filter((p) => p.day_id === dayId);
  if (ofDay.length === 0) return periods as Period[];
  const byOriginal = new Map<Period, Period>();
  const sorted = stableSortByStart(ofDay);
  const numbered = renumberSlots(ofDay);
  sorted.forEach((orig, i) => byOriginal.set(orig, numbered[i]));
  return periods.map((p) => byOriginal.get(p) ?? p);
}

function enabledDaysInOrder(days: readonly Day[]): Day[] {
  return days
    .map((d, i) => ({ d, i }))
    .filter((x) => x.d.enabled !== false)
    .sort((a, b) => a.d.position - b.d.position || a.i - b.i)
    .map((x) => x.d);
}

function expand(
  custom: boolean,
  days: readonly Day[],
  templateSlots: readonly TemplateSlot[],
  periods: readonly Period[],
): Period[] {
  const enabled = enabledDaysInOrder(days);
  if (custom) {
    const ids = new Set(enabled.map((d) => d.id));
    return periods.filter((p) => ids.has(p.day_id));
  }
  const out: Period[] = [];
  for (const day of enabled) {
    for (const t of templateSlots) out.push({ ...t, id: syntheticPeriodId(day.id, t.id), day_id: day.id });
  }
  return out;
}

export function effectivePeriods(snapshot: StateSnapshot): Period[] {
  return expand(snapshot.project.grid_mode === 'custom', snapshot.days, snapshot.template_slots, snapshot.periods);
}

export function effectivePeriodsOfGrid(grid: GridSnapshot): Period[] {
  return expand(grid.grid_mode === 'custom', grid.days, grid.template_slots ?? [], grid.periods);
}

// ---------------------------------------------------------------- reading

function teachingEffective(snapshot: StateSnapshot): Period[] {
  return effectivePeriods(snapshot).filter((p) => isTeachingKind(p.kind));
}

export function teachingSlotDurations(snapshot: StateSnapshot): (number | null)[] {
  return teachingEffective(snapshot).map((p) => (isTimed(p) ? slotMinutes(p) : null));
}

export function teachingSlotCount(snapshot: StateSnapshot): number {
  return teachingEffective(snapshot).length;
}

export function teachingCellKeys(snapshot: StateSnapshot): Set<string> {
  const keys = new Set<string>();
  const custom = snapshot.project.grid_mode === 'custom';
  for (const day of snapshot.days) {
    if (day.enabled === false) continue;
    const slots: Slot[] = custom ? snapshot.periods.filter((p) => p.day_id === day.id) : snapshot.template_slots;
    for (const slot of slots) if (isTeachingKind(slot.kind)) keys.add(day.id + '|' + slot.id);
  }
  return keys;
}

export function meanSlotMinutes(snapshot: StateSnapshot): number | null {
  const d = teachingSlotDurations(snapshot);
  if (d.length === 0 || d.some((x) => x === null)) return null;
  return (d as number[]).reduce((a, b) => a + b, 0) / d.length;
}

export function uniformSlotMinutes(snapshot: StateSnapshot): number | null {
  const d = teachingSlotDurations(snapshot);
  if (d.length === 0 || d.some((x) => x === null)) return null;
  return d.every((x) => x === d[0]) ? d[0] : null;
}

export function formatDuration(minutes: number): string {
  const total = Math.round(minutes);
  const h = Math.floor(total / 60);
  const m = total - h * 60;
  if (h === 0) return m + ' min';
  if (m === 0) return h + ' h';
  return h + ' h ' + m + ' min';
}

// ---------------------------------------------------------------- packing

export function timedSlots<T extends Slot>(slots: readonly T[]): T[] {
  return stableSortByStart(slots.filter(isTimed));
}

export function slotPositions(slots: readonly Slot[]): Map<string, [number, number]> {
  const out = new Map<string, [number, number]>();
  for (const s of slots) if (isTimed(s)) out.set(s.id, [s.start_min as number, s.end_min as number]);
  return out;
}

function withTimes<T extends Slot>(slot: T, start: number, end: number): T {
  if (slot.start_min === start && slot.end_min === end) return slot;
  return { ...slot, start_min: start, end_min: end };
}

export function packSlots<T extends Slot>(slots: readonly T[], start: number): T[] {
  let cursor = start;
  return slots.map((slot) => {
    const len = slotLength(slot);
    const out = withTimes(slot, cursor, cursor + len);
    cursor += len;
    return out;
  });
}

export function appendUntimed<T extends Slot>(list: readonly T[], untimed: readonly T[]): T[] {
  return [...list, ...untimed];
}

function untimedOf<T extends Slot>(slots: readonly T[]): T[] {
  return slots.filter((s) => !isTimed(s));
}

export function packTimed<T extends Slot>(slots: readonly T[], start: number): T[] {
  return appendUntimed(packSlots(timedSlots(slots), start), untimedOf(slots));
}

export function slotGaps(slots: readonly Slot[]): { start: number; end: number }[] {
  const timed = timedSlots(slots);
  if (timed.length < 2) return [];
  const last = timed[timed.length - 1].end_min as number;
  const gaps: { start: number; end: number }[] = [];
  let cursor = timed[0].start_min as number;
  for (const s of timed) {
    if ((s.start_min as number) > cursor) gaps.push({ start: cursor, end: s.start_min as number });
    cursor = Math.max(cursor, s.end_min as number);
    if (cursor >= last) break;
  }
  return gaps.filter((g) => g.end > g.start);
}

// A scope about to be re-timed to blocks. Re-timing packs slots end to end,
// so a hole left between two slots (a recess kept as a pause between
// periods) would close and move every later class. Instead each hole becomes
// break time: a break that ends where the hole starts grows over it, else a
// break that starts where it ends reaches back over it, else a new break
// (`newBreak`) fills it. The result is sorted by start, untimed slots last;
// without a hole the list comes back as it was passed in.
export function bridgeGaps<T extends Slot>(slots: readonly T[], newBreak: (start: number, end: number) => T): T[] {
  if (slotGaps(slots).length === 0) return slots as T[];
  const out: T[] = [];
  let cursor = -Infinity;
  for (const slot of timedSlots(slots)) {
    let s = slot;
    const start = s.start_min as number;
    const last = out[out.length - 1];
    if (last !== undefined && start > cursor) {
      if (isBreak(last) && last.end_min === cursor) out[out.length - 1] = withTimes(last, last.start_min as number, start);
      else if (isBreak(s)) s = withTimes(s, cursor, s.end_min as number);
      else out.push(newBreak(cursor, start));
    }
    out.push(s);
    cursor = Math.max(cursor, s.end_min as number);
  }
  return appendUntimed(out, untimedOf(slots));
}

export function hasCustomLabel(slot: Pick<Slot, 'label'>): boolean {
  return slot.label !== '' && slot.label !== null && slot.label !== undefined && !/^[0-9]+ª$/.test(slot.label);
}

// ----------------------------------------------------------- normalising

export function normalizeSlots<T extends Slot>(slots: readonly T[], start?: number | null): { slots: T[]; removedIds: string[] } {
  const timed = timedSlots(slots);
  const untimed = untimedOf(slots);
  const removedIds: string[] = [];
  const kept: T[] = [];
  for (const slot of timed) {
    const last = kept[kept.length - 1];
    if (last && isBreak(last) && isBreak(slot)) {
      const d = slotLength(slot);
      if (!hasCustomLabel(last) && hasCustomLabel(slot)) {
        kept[kept.length - 1] = { ...slot, start_min: last.start_min, end_min: (last.end_min as number) + d };
        removedIds.push(last.id);
      } else {
        kept[kept.length - 1] = { ...last, end_min: (last.end_min as number) + d };
        removedIds.push(slot.id);
      }
      continue;
    }
    kept.push(slot);
  }
  while (kept.length > 0 && isBreak(kept[0])) removedIds.push(kept.shift()!.id);
  while (kept.length > 0 && isBreak(kept[kept.length - 1])) removedIds.push(kept.pop()!.id);
  const origin = start ?? (kept.length > 0 ? (kept[0].start_min as number) : 0);
  return { slots: appendUntimed(packSlots(kept, origin), untimed), removedIds };
}

export function insertSlotAt<T extends Slot>(slots: readonly T[], slot: T, index: number): { slots: T[]; removedIds: string[] } {
  const existed = slots.some((s) => s.id === slot.id);
  const rest = slots.filter((s) => s.id !== slot.id);
  const timed = timedSlots(rest);
  const untimed = untimedOf(rest);
  const i = Math.max(0, Math.min(index, timed.length));
  const before = timed[i - 1];
  const after = timed[i];
  const d = slotLength(slot);
  if (isBreak(slot) && (i === 0 || i === timed.length)) return { slots: slots as T[], removedIds: [] };
  const firstStart = timed.length > 0 ? (timed[0].start_min as number) : 0;
  const grow = (target: T) => {
    const grown = timed.map((s) => (s === target ? { ...s, end_min: (s.end_min as number) + d } : s));
    return { slots: appendUntimed(packSlots(grown, firstStart), untimed), removedIds: existed ? [slot.id] : [] };
  };
  if (isBreak(slot) && before && isBreak(before)) return grow(before);
  if (isBreak(slot) && after && isBreak(after)) return grow(after);
  const list = [...timed.slice(0, i), slot, ...timed.slice(i)];
  const origin = timed.length > 0 ? firstStart : (slot.start_min ?? 0);
  return { slots: appendUntimed(packSlots(list, origin), untimed), removedIds: [] };
}

export function removeSlot<T extends Slot>(slots: readonly T[], id: string): T[] {
  const rest = slots.filter((s) => s.id !== id);
  const timed = timedSlots(rest);
  if (timed.length === 0) return rest;
  return normalizeSlots(rest, timed[0].start_min).slots;
}

export interface ChainResult {
  pos: Map<string, [number, number]>;
  front: number;
}

export function resizeSlot(
  slots: readonly Slot[],
  id: string,
  minutes: number,
  edge: 'l' | 'r' | string,
  bounds: { minDur: number; dayMin: number; dayMax: number },
): ChainResult {
  const { minDur, dayMin, dayMax } = bounds;
  const timed = timedSlots(slots);
  const index = timed.findIndex((s) => s.id === id);
  if (index < 0) return { pos: new Map(), front: dayMin };
  const slot = timed[index];
  const start = slot.start_min as number;
  const end = slot.end_min as number;
  let c = Math.max(minDur, minutes);
  const lengths = timed.map(slotLength);
  let chainStart: number;
  if (edge === 'r') {
    const g = lengths.slice(index + 1).reduce((a, b) => a + b, 0);
    if (start + c + g > dayMax) c = Math.max(minDur, dayMax - g - start);
    chainStart = timed[0].start_min as number;
  } else {
    const d = lengths.slice(0, index).reduce((a, b) => a + b, 0);
    if (end - c - d < dayMin) c = Math.max(minDur, end - (dayMin + d));
    chainStart = end - c - d;
  }
  lengths[index] = c;
  const pos = new Map<string, [number, number]>();
  let cursor = chainStart;
  timed.forEach((s, i) => {
    pos.set(s.id, [cursor, cursor + lengths[i]]);
    cursor += lengths[i];
  });
  return { pos, front: cursor };
}

export function shiftChain(slots: readonly Slot[], delta: number, minimum: number, maximum: number): ChainResult {
  const timed = timedSlots(slots);
  if (timed.length === 0) return { pos: new Map(), front: minimum };
  const first = timed[0].start_min as number;
  const last = timed[timed.length - 1].end_min as number;
  let a = delta;
  if (first + a < minimum) a = minimum - first;
  if (last + a > maximum) a = maximum - last;
  const pos = new Map<string, [number, number]>();
  for (const s of timed) pos.set(s.id, [(s.start_min as number) + a, (s.end_min as number) + a]);
  return { pos, front: last + a };
}

export function breakInsertionPoints(slots: readonly Slot[]): number[] {
  const out: number[] = [];
  for (let i = 1; i < slots.length; i++) if (!isBreak(slots[i - 1]) && !isBreak(slots[i])) out.push(i);
  return out;
}

export function nearestInsertionPoint(points: readonly { index: number; min: number }[], minute: number): number | null {
  let best: { index: number; min: number } | null = null;
  for (const p of points) if (best === null || Math.abs(p.min - minute) < Math.abs(best.min - minute)) best = p;
  return best ? best.index : null;
}

// ------------------------------------------------------------ block mode

export function retimeToBlocks<T extends Slot>(slots: readonly T[], blockMin: number, defaultStart: number): T[] {
  const sorted = stableSortByStart(slots);
  if (sorted.length === 0) return [];
  let cursor = sorted[0].start_min ?? defaultStart;
  return sorted.map((slot) => {
    const len = isBreak(slot)
      ? slot.start_min !== null && slot.end_min !== null
        ? slot.end_min - slot.start_min
        : defaultBreakMin
      : blockMin;
    const out = withTimes(slot, cursor, cursor + len);
    cursor += len;
    return out;
  });
}

export type BlockSwitch = number | { error: string; description: string };

export function blockMinutesForSwitch(snapshot: StateSnapshot): BlockSwitch {
  const snap = snapshot.project.grid_snap_min ?? defaultSnapMin;
  if (teachingSlotCount(snapshot) === 0) return Math.max(minBlockMin, snap * blockSnapFactor);
  const length = uniformSlotMinutes(snapshot);
  const error = 'No puedes pasar a modo bloques';
  if (length === null) {
    return {
      error,
      description: 'Los huecos no son todos del mismo tamaño. Hazlos iguales o borra la rejilla para empezar de cero.',
    };
  }
  if (length < minBlockMin || length % snap !== 0) {
    return {
      error,
      description:
        'El tamaño de hueco (' + length + ' min) debe ser ≥' + minBlockMin + ' y múltiplo del ajuste (' + snap + ' min).',
    };
  }
  return length;
}

export interface GridPayload {
  mode: 'uniform' | 'custom';
  days: Day[];
  templateSlots: TemplateSlot[];
  periods: Period[];
}

// A break that holds a pause left between two classes when a scope is
// re-timed to blocks; `id` is new.
function pauseBreak<T extends Slot>(like: T, id: string, start: number, end: number): T {
  return { ...like, id, label: 'Descanso', position: 0, start_min: start, end_min: end, kind: 'break' };
}

// One scope re-timed to blocks. A pause between two classes is kept as a
// break of its length, like any other break, instead of closing; the
// result is tidied as a stored day must be (breaks side by side merged, none
// at either end), so rows it no longer holds are left out of the payload.
function blockScope<T extends Slot>(slots: readonly T[], blockMin: number, start: number, makeId: () => string): T[] {
  const bridged = bridgeGaps(slots, (a, b) => pauseBreak(slots[0], makeId(), a, b));
  const retimed = retimeToBlocks(bridged, blockMin, start);
  return renumberSlots(normalizeSlots(retimed).slots);
}

// `makeId` names the breaks that keep pauses; by default "pausa" and a
// number, skipping ids the grid already uses.
export function blockGridPayload(snapshot: StateSnapshot, blockMin: number, makeId?: () => string): GridPayload {
  const days = snapshot.days
    .map((d, i) => ({ d, i }))
    .sort((a, b) => a.d.position - b.d.position || a.i - b.i)
    .map((x) => x.d);
  const start = snapshot.project.grid_range_start ?? defaultRangeStartMin;
  const taken = new Set([...snapshot.template_slots, ...snapshot.periods].map((x) => x.id));
  let n = 0;
  const nextId =
    makeId ??
    (() => {
      while (taken.has('pausa' + n)) n++;
      taken.add('pausa' + n);
      return 'pausa' + n;
    });
  if (snapshot.project.grid_mode !== 'custom') {
    return {
      mode: 'uniform',
      days,
      templateSlots: blockScope(snapshot.template_slots, blockMin, start, nextId),
      periods: [],
    };
  }
  const periods: Period[] = [];
  for (const day of days) {
    const ofDay = snapshot.periods.filter((p) => p.day_id === day.id);
    if (ofDay.length > 0) periods.push(...blockScope(ofDay, blockMin, start, nextId));
  }
  return { mode: 'custom', days, templateSlots: [], periods };
}

export function nextDayCode(days: readonly Pick<Day, 'code'>[]): string {
  const taken = new Set<number>();
  for (const d of days) {
    const m = /^D([0-9]+)$/.exec(d.code);
    if (m) taken.add(Number(m[1]));
  }
  if (taken.size === 0) return 'D0';
  const largest = Math.max(...taken);
  for (let n = 0; n <= largest; n++) if (!taken.has(n)) return 'D' + n;
  return 'D' + (largest + 1);
}

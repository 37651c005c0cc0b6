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

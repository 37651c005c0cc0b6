// Readable names of grid cells ("Lunes · 2ª hora") for the repair proposal,
// from the active timetable's captured grid when it has one.
import type { StateSnapshot } from '../client/records';
import { effectivePeriods, effectivePeriodsOfGrid } from './gridModel';

export function ordinalHourLabel(label: string): string {
  return label.endsWith('ª') ? label + ' hora' : label;
}

export function slotLabelResolver(snapshot: StateSnapshot | null): (dayId: string | null, periodId: string | null) => string {
  const grid = snapshot?.active_context?.grid ?? null;
  const days = new Map<string, string>();
  const periods = new Map<string, string>();
  if (snapshot) {
    for (const d of grid ? grid.days : snapshot.days) days.set(d.id, d.label);
    for (const p of grid ? effectivePeriodsOfGrid(grid) : effectivePeriods(snapshot)) periods.set(p.id, p.label);
  }
  return (dayId, periodId) => {
    if (!dayId || !periodId) return '?';
    const dayText = days.get(dayId) ?? dayId;
    const period = periods.get(periodId);
    return period ? dayText + ' · ' + ordinalHourLabel(period) : dayText;
  };
}

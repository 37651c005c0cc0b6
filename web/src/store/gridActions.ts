// Grid actions and the order of activities: each starts its command at once
// and hands it to the optimistic edit with the patch of the snapshot.
import type { Api } from '../client/api';
import type { Day, Period, StateSnapshot, TemplateSlot } from '../client/records';
import { renumberDayPeriods, renumberTemplate, syntheticPeriodId } from '../model/gridModel';
import { upsertById } from '../model/listHelpers';

type Mutate = (call: Promise<unknown>, patch?: (s: StateSnapshot) => StateSnapshot) => Promise<void>;

function withoutPeriods(s: StateSnapshot, ids: Set<string>): Partial<StateSnapshot> {
  return {
    sessions: s.sessions.filter((x) => !ids.has(x.period_id)),
    locks: s.locks.filter((x) => !ids.has(x.period_id)),
    unavailabilities: s.unavailabilities.filter((x) => !ids.has(x.period_id)),
  };
}

export function gridActions(api: Api, mutate: Mutate) {
  const project = (s: StateSnapshot, change: Partial<StateSnapshot['project']>) => ({
    ...s,
    project: { ...s.project, ...change },
  });

  return {
    gridActions: {
      upsertPeriod: (p: Period) =>
        mutate(api.upsertPeriod(p), (s) => ({ ...s, periods: renumberDayPeriods(upsertById(s.periods, p), p.day_id) })),
      removePeriod: (id: string) =>
        mutate(api.removePeriod(id), (s) => {
          const found = s.periods.find((p) => p.id === id);
          const rest = s.periods.filter((p) => p.id !== id);
          return {
            ...s,
            periods: found ? renumberDayPeriods(rest, found.day_id) : rest,
            ...withoutPeriods(s, new Set([id])),
          };
        }),
      upsertTemplateSlot: (t: TemplateSlot) =>
        mutate(api.upsertTemplateSlot(t), (s) => ({ ...s, template_slots: renumberTemplate(upsertById(s.template_slots, t)) })),
      removeTemplateSlot: (id: string) =>
        mutate(api.removeTemplateSlot(id), (s) => {
          const synthetic = new Set(s.days.map((d) => syntheticPeriodId(d.id, id)));
          return {
            ...s,
            template_slots: renumberTemplate(s.template_slots.filter((t) => t.id !== id)),
            sessions: s.sessions.filter((x) => !synthetic.has(x.period_id)),
            locks: s.locks.filter((x) => !synthetic.has(x.period_id)),
            unavailabilities: s.unavailabilities.filter((x) => x.period_id !== id),
          };
        }),
      upsertDay: (d: Day) => mutate(api.upsertDay(d), (s) => ({ ...s, days: upsertById(s.days, d) })),
      clearDaySlots: (dayId: string) =>
        mutate(api.clearDaySlots(dayId), (s) => {
          const ids = new Set(s.periods.filter((p) => p.day_id === dayId).map((p) => p.id));
          return { ...s, periods: s.periods.filter((p) => p.day_id !== dayId), ...withoutPeriods(s, ids) };
        }),
      clearGrid: () =>
        mutate(api.clearGrid(), (s) => ({
          ...s,
          periods: [],
          template_slots: [],
          sessions: [],
          locks: [],
          unavailabilities: [],
        })),
      setGridRange: (startMin: number, endMin: number) =>
        mutate(api.setGridRange(startMin, endMin), (s) =>
          project(s, { grid_range_start: startMin, grid_range_end: endMin }),
        ),
      setGridSnap: (snapMin: number) =>
        mutate(api.setGridSnap(snapMin), (s) => project(s, { grid_snap_min: snapMin })),
      setBlockMinutes: (blockMinutes: number | null) =>
        mutate(api.setBlockMinutes(blockMinutes), (s) => project(s, { block_minutes: blockMinutes })),
    },
    reorderActivities: (ids: string[]) =>
      mutate(api.reorderActivities(ids), (s) => {
        const byId = new Map(s.activities.map((a) => [a.id, a]));
        const named = new Set<string>();
        const first = [];
        for (const id of ids) {
          const a = byId.get(id);
          if (a && !named.has(id)) {
            named.add(id);
            first.push(a);
          }
        }
        return { ...s, activities: [...first, ...s.activities.filter((a) => !named.has(a.id))] };
      }),
  };
}

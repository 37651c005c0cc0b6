// Small snapshots for tests: an empty project, and builders for the lists.
import type { PreferenceSet, ScheduleSummary, StateSnapshot, TemplateSlot } from '../client/records';

export const defaultPreferences: PreferenceSet = {
  avoid_gaps: 0,
  avoid_gaps_scope: ['group', 'teacher'],
  compact_teachers: 0,
  spread_subjects: 0,
  spread_subjects_max_per_day: 1,
  avoid_first_last: 0,
  daily_balance: 0,
  minimize_room_changes: 0,
  ui_mode: 'simple',
  discouraged_weight: 4,
  teacher_load_unit: 'hours',
  teacher_max_hours: null,
  support_spread: 0,
  support_min_gap: 1,
};

export function emptySnapshot(change: Partial<StateSnapshot> = {}): StateSnapshot {
  return {
    project: {
      id: 'p',
      name: 'Prueba',
      center_name: null,
      academic_year: null,
      notes: null,
      grid_mode: 'uniform',
      grid_range_start: null,
      grid_range_end: null,
      grid_snap_min: null,
      block_minutes: null,
      active_schedule_id: null,
      context_version: 0,
    },
    days: [],
    periods: [],
    template_slots: [],
    teachers: [],
    groups: [],
    rooms: [],
    subjects: [],
    activities: [],
    supports: [],
    locks: [],
    preferences: defaultPreferences,
    unavailabilities: [],
    rules: [],
    sessions: [],
    batches: [],
    schedules: [],
    active_schedule_editable: false,
    ...change,
  };
}

export function schedule(id: string, createdAt = '1700000000'): ScheduleSummary {
  return {
    id,
    batch_id: 'b',
    parent_id: null,
    source: 'solver',
    label: null,
    favorite: false,
    status: 'FEASIBLE',
    objective_value: null,
    quality: null,
    statistics: null,
    violations: null,
    created_at: createdAt,
  };
}

// Minutes since midnight of h:m, as the grid stores times.
export const hm = (h: number, m = 0) => h * 60 + m;

// One row of a day's grid, a class unless said otherwise.
export const gridRow = (
  id: string,
  start: number | null,
  end: number | null,
  kind: 'slot' | 'break' = 'slot',
  label = '',
): TemplateSlot => ({ id, label, position: 0, start_min: start, end_min: end, kind });

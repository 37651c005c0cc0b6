import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../client/api';
import { setTransport } from '../client/bridge';
import type { Period, StateSnapshot } from '../client/records';
import { FakeTransport } from '../testing/fakeTransport';
import { emptySnapshot } from '../testing/snapshots';
import { createStore } from './core';

const noop = () => {};
let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  vi.spyOn(console, 'debug').mockImplementation(noop);
});
afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

const day = (id: string) => ({ id, code: id, label: id, position: 0, enabled: id !== 'D2' });
const period = (id: string, dayId: string, start: number, label = ''): Period => ({
  id,
  day_id: dayId,
  label,
  position: 9,
  start_min: start,
  end_min: start + 50,
  kind: 'slot',
});
const session = (id: string, dayId: string, periodId: string) => ({
  id,
  activity_id: 'a',
  day_id: dayId,
  period_id: periodId,
  room_id: null,
  locked: false,
  source: 'solver' as const,
  supports: [],
});
const lock = (id: string, dayId: string, periodId: string) => ({ id, activity_id: 'a', day_id: dayId, period_id: periodId, room_id: null });
const mark = (id: string, dayId: string, periodId: string) => ({
  id,
  resource: 'teacher' as const,
  resource_id: 't',
  day_id: dayId,
  period_id: periodId,
  hard: true,
  weight: 0,
});
const activity = (id: string) => ({
  id,
  group_id: null,
  subject_id: null,
  teacher_id: null,
  hours_per_week: 1,
  block_size: 1,
  room_required: [],
  room_fixed: null,
  position: 0,
});

const base = emptySnapshot({
  days: [day('D1'), day('D2')],
  template_slots: [
    { id: 'T0', label: '1ª', position: 0, start_min: 480, end_min: 530, kind: 'slot' },
    { id: 'T1', label: '2ª', position: 1, start_min: 530, end_min: 580, kind: 'slot' },
  ],
  periods: [period('p2', 'D1', 600), period('q1', 'D2', 480), period('p1', 'D1', 480)],
  sessions: [session('s1', 'D1', '2:D1T0'), session('s2', 'D2', '2:D2T0'), session('s3', 'D1', '2:D1T1'), session('s4', 'D1', 'p1')],
  locks: [lock('l1', 'D2', '2:D2T0'), lock('l2', 'D1', 'p1')],
  unavailabilities: [mark('u1', 'D1', 'T0'), mark('u2', 'D1', '2:D1T0'), mark('u3', 'D1', 'p1')],
  activities: [activity('a1'), activity('a2'), activity('a3')],
});

async function patched(act: (s: ReturnType<typeof createStore>) => Promise<void>): Promise<StateSnapshot> {
  const store = createStore({
    api,
    dialogs: { pickProjectToOpen: async () => null, pickProjectToSave: async () => null, pickProblemFile: async () => null, listen: async () => noop },
    toast: { error: noop, message: noop, success: noop, warning: noop },
    storage: null,
  });
  fake.on('get_state', () => base).on('project_path', () => null);
  await store.actions.refresh();
  // Hold every edit: what is on screen is the patch alone.
  for (const name of ['delete_template_slot', 'delete_period', 'clear_day_slots', 'clear_grid', 'reorder_activities', 'upsert_period']) fake.hold(name);
  void act(store);
  return store.getState().snapshot!;
}

const ids = (list: { id: string }[]) => list.map((x) => x.id);

describe('optimistic grid patches', () => {
  it('removing a template slot drops what sits on it on every day, enabled or not, and the marks on the slot itself', async () => {
    const s = await patched((st) => st.actions.removeTemplateSlot('T0'));
    expect(s.template_slots.map((t) => [t.id, t.label, t.position])).toEqual([['T1', '1ª', 0]]);
    expect(ids(s.sessions)).toEqual(['s3', 's4']);
    expect(ids(s.locks)).toEqual(['l2']);
    expect(ids(s.unavailabilities)).toEqual(['u2', 'u3']);
  });

  it('removing a period renumbers its day and drops what sits on it', async () => {
    const s = await patched((st) => st.actions.removePeriod('p1'));
    expect(s.periods.map((p) => [p.id, p.label, p.position])).toEqual([
      ['p2', '1ª', 0],
      ['q1', '', 9],
    ]);
    expect(ids(s.sessions)).not.toContain('s4');
    expect(ids(s.locks)).toEqual(['l1']);
    expect(ids(s.unavailabilities)).toEqual(['u1', 'u2']);
  });

  it('a new period is appended and its day renumbered by start', async () => {
    const s = await patched((st) => st.actions.upsertPeriod(period('p0', 'D1', 420)));
    expect(s.periods.map((p) => [p.id, p.label])).toEqual([
      ['p2', '3ª'],
      ['q1', ''],
      ['p1', '2ª'],
      ['p0', '1ª'],
    ]);
  });

  it('clearing a day removes its periods and what sits on them', async () => {
    const s = await patched((st) => st.actions.clearDaySlots('D1'));
    expect(ids(s.periods)).toEqual(['q1']);
    expect(ids(s.locks)).toEqual(['l1']);
    expect(ids(s.unavailabilities)).toEqual(['u1', 'u2']);
  });

  it('clearing the grid empties placed sessions, locks and marks at once', async () => {
    const s = await patched((st) => st.actions.clearGrid());
    expect([s.periods, s.template_slots, s.sessions, s.locks, s.unavailabilities]).toEqual([[], [], [], [], []]);
    expect(ids(s.days)).toEqual(['D1', 'D2']);
  });

  it('reordering puts the named activities first and keeps the others in their order', async () => {
    const s = await patched((st) => st.actions.reorderActivities(['a3', 'missing', 'a3']));
    expect(ids(s.activities)).toEqual(['a3', 'a1', 'a2']);
  });
});

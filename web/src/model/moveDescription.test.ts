// The second line of a pending move's toast: session, its cell, the target
// cell and the swap partner, named as the active timetable was made.
import { describe, expect, it } from 'vitest';
import type { Activity, Period, ScheduleSession, StateSnapshot } from '../client/records';
import { emptySnapshot } from '../testing/snapshots';
import { moveDescription } from './moveDescription';

const period = (id: string, label: string): Period => ({
  id,
  day_id: 'MIE',
  position: 0,
  label,
  start_min: 480,
  end_min: 535,
  kind: 'slot',
});
const activity = (id: string, subject: string | null, group: string | null): Activity => ({
  id,
  group_id: group,
  subject_id: subject,
  teacher_id: 't1',
  hours_per_week: 2,
  block_size: 1,
  room_required: [],
  room_fixed: null,
  position: 0,
});
const session = (id: string, activityId: string, periodId: string): ScheduleSession => ({
  id,
  activity_id: activityId,
  day_id: 'MIE',
  period_id: periodId,
  room_id: null,
  locked: false,
  source: 'solver',
  supports: [],
});

const snap: StateSnapshot = emptySnapshot({
  project: { ...emptySnapshot().project, grid_mode: 'custom' },
  days: [{ id: 'MIE', code: 'X', label: 'Miércoles', position: 2, enabled: true }],
  periods: [period('P3', '3ª'), period('P4', '4ª')],
  groups: [{ id: 'g1', name: '1º Primaria A', size: null, max_sessions: null }],
  subjects: [
    { id: 'mat', name: 'Matemáticas', features: [], color: null },
    { id: 'cn', name: 'Ciencias de la Naturaleza', features: [], color: null },
  ],
  activities: [activity('a1', 'mat', 'g1'), activity('a2', 'cn', 'g1'), activity('a3', null, null)],
  sessions: [session('s1', 'a1', 'P3'), session('s2', 'a2', 'P4'), session('s3', 'a3', 'P4'), session('s4', 'gone', 'P4')],
});

describe('moveDescription', () => {
  it.each([
    ['a move to a free cell', { sessionId: 's1', dayId: 'MIE', periodId: 'P4', swapWith: null }, 'Matemáticas (1º Primaria A): Miércoles · 3ª hora → Miércoles · 4ª hora'],
    [
      'a swap names the partner',
      { sessionId: 's1', dayId: 'MIE', periodId: 'P4', swapWith: 's2' },
      'Matemáticas (1º Primaria A): Miércoles · 3ª hora → Miércoles · 4ª hora; intercambio con Ciencias de la Naturaleza (1º Primaria A)',
    ],
    ['no subject and no group: the activity id', { sessionId: 's3', dayId: 'MIE', periodId: 'P3', swapWith: null }, 'a3: Miércoles · 4ª hora → Miércoles · 3ª hora'],
    ['an unknown activity: its id', { sessionId: 's4', dayId: 'MIE', periodId: 'P3', swapWith: null }, 'gone: Miércoles · 4ª hora → Miércoles · 3ª hora'],
    ['an unknown session: nothing', { sessionId: 'nope', dayId: 'MIE', periodId: 'P3', swapWith: null }, null],
  ])('%s', (_, move, text) => {
    expect(moveDescription(snap, move)).toBe(text);
  });

  it('names come from the setup the active timetable was made with', () => {
    const captured = { ...snap, active_context: { setup: { ...snap, subjects: [{ id: 'mat', name: 'Mates (antes)', features: [], color: null }] } } } as unknown as StateSnapshot;
    expect(moveDescription(captured, { sessionId: 's1', dayId: 'MIE', periodId: 'P4', swapWith: null })).toMatch(/^Mates \(antes\) \(1º Primaria A\): /);
  });

  it('no snapshot: nothing', () => {
    expect(moveDescription(null, { sessionId: 's1', dayId: 'MIE', periodId: 'P4', swapWith: null })).toBeNull();
  });
});

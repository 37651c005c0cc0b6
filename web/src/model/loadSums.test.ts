import { describe, expect, it } from 'vitest';
import type { Activity } from '../client/records';
import { emptySnapshot } from '../testing/snapshots';
import { groupLoads, roomFixedLoads, subjectBreakdown, subjectUses, teacherLoads } from './loadSums';

const act = (id: string, group: string | null, subject: string | null, teacher: string | null, hours: number, room: string | null = null): Activity => ({
  id,
  group_id: group,
  subject_id: subject,
  teacher_id: teacher,
  hours_per_week: hours,
  block_size: 1,
  room_required: [],
  room_fixed: room,
  position: 0,
});

// Two groups, two teachers, one activity without group or teacher, one fixed room.
const activities = [
  act('a1', 'g2', 'mat', 't2', 4, 'lab'),
  act('a2', 'g1', 'mat', 't1', 3),
  act('a3', null, 'len', null, 2, 'lab'),
  act('a4', 'g1', null, 't2', 1),
];

describe('load sums', () => {
  it('teachers add their activities, and their supports only when a whole state is given, in order of first contribution', () => {
    const supports = [{ id: 'sp', activity_id: 'a2', teacher_id: 't3', hours: 2, position: 0 }, { id: 'sq', activity_id: 'a2', teacher_id: 't1', hours: 1, position: 1 }];
    expect([...teacherLoads(activities)]).toEqual([['t2', 5], ['t1', 3]]);
    expect([...teacherLoads(emptySnapshot({ activities, supports }))]).toEqual([['t2', 5], ['t1', 4], ['t3', 2]]);
  });

  it.each([
    ['groups', () => groupLoads(activities), [['g2', 4], ['g1', 4]]],
    ['fixed rooms', () => roomFixedLoads(activities), [['lab', 6]]],
    ['subjects', () => subjectUses(activities), [['mat', { count: 2, hours: 7 }], ['len', { count: 1, hours: 2 }]]],
  ])('%s: rows without one add nothing', (_, sums, expected) => {
    expect([...sums()]).toEqual(expected);
  });

  it('a subject lists its groups and teachers by name, "Sin grupo" and unknown ids as they are', () => {
    const out = subjectBreakdown([...activities, act('a5', 'gx', 'mat', 'tx', 1)], [{ id: 'g1', name: '2º B' }, { id: 'g2', name: '1º A' }], [{ id: 't1', name: 'Ana' }, { id: 't2', name: 'Luis' }]);
    expect(out.get('mat')).toEqual([
      { group: '1º A', teacher: 'Luis', hours: 4 },
      { group: '2º B', teacher: 'Ana', hours: 3 },
      { group: 'gx', teacher: 'tx', hours: 1 },
    ]);
    expect(out.get('len')).toEqual([{ group: 'Sin grupo', teacher: null, hours: 2 }]);
  });
});

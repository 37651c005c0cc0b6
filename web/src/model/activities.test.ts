import { describe, expect, it } from 'vitest';
import type { Activity, Rule } from '../client/records';
import { emptySnapshot } from '../testing/snapshots';
import { overloadSets } from './loadLimits';
import {
  hoursFromInput,
  listedActivities,
  maxPerDayFromInput,
  mergeSubsetOrder,
  previewOrder,
  rowWarnings,
  ruleEditsOf,
  rulesToSend,
  selectionOf,
  supportCandidate,
  supportHoursFromInput,
} from './activities';

const act = (id: string, change: Partial<Activity> = {}): Activity => ({
  id,
  group_id: 'g',
  subject_id: 's',
  teacher_id: 't',
  hours_per_week: 2,
  block_size: 1,
  room_required: [],
  room_fixed: null,
  position: 0,
  ...change,
});
const ids = (list: { id: string }[]) => list.map((x) => x.id);

describe('hours as typed', () => {
  it.each([
    ['', 0],
    ['45', 30],
    ['-3', 0],
    ['2.7', 2],
    ['12', 12],
  ])('%j sends %i', (text, hours) => expect(hoursFromInput(text)).toBe(hours));

  it.each([
    ['', 4, 1],
    ['0', 4, 1],
    ['9', 4, 4],
    ['2.5', 4, 2],
    ['3', 0, 1],
  ])('support hours %j of an activity of %i send %i', (text, bound, hours) => expect(supportHoursFromInput(text, bound)).toBe(hours));

  it.each([
    ['', 1],
    ['9', 9],
    ['12', 9],
    ['99999999999999999999', 9],
    ['2.7', 2],
    ['0.5', 1],
    ['-4', 1],
  ])('a maximum per day of %j is stored as %i', (text, max) => expect(maxPerDayFromInput(text)).toBe(max));
});

describe('reorder of a filtered list', () => {
  const all = ['A', 'B', 'C', 'D', 'E'].map((id) => ({ id }));
  it.each([
    ['E dropped before B in B, D, E', ['E', 'B', 'D'], ['A', 'E', 'C', 'B', 'D']],
    ['unchanged subset', ['B', 'D', 'E'], ['A', 'B', 'C', 'D', 'E']],
    ['an id left over goes last', ['B', 'X'], ['A', 'B', 'C', 'D', 'E', 'X']],
  ])('%s', (_, subset, order) => expect(mergeSubsetOrder(all, subset)).toEqual(order));

  it.each([
    ['before the target', ['B', 'D', 'E'], 'E', 'B', false, ['E', 'B', 'D']],
    ['after the target', ['B', 'D', 'E'], 'B', 'D', true, ['D', 'B', 'E']],
    ['over itself', ['B', 'D', 'E'], 'D', 'D', true, null],
    ['no change', ['B', 'D', 'E'], 'B', 'D', false, null],
  ])('preview %s', (_, preview, dragged, target, after, out) => expect(previewOrder(preview, dragged, target, after)).toEqual(out));
});

describe('listed activities and selection', () => {
  const s = emptySnapshot({
    groups: [{ id: 'g', name: 'G', size: null, max_sessions: null }],
    teachers: [
      { id: 't', name: 'T', color: null, department: null, max_hours: null },
      { id: 'u', name: 'U', color: null, department: null, max_hours: null },
    ],
    activities: [act('a1'), act('a2', { group_id: null, teacher_id: 'u' }), act('a3', { teacher_id: null, room_fixed: 'r' })],
    supports: [{ id: 'x', activity_id: 'a1', teacher_id: 'u', hours: 1, position: 0 }],
  });
  it.each([
    ['group', 'g', ['a1', 'a3']],
    ['group', '__no_group', ['a2']],
    ['teacher', 'u', ['a1', 'a2']],
    ['teacher', '__no_teacher', ['a3']],
    ['room', '__no_room', ['a1', 'a2']],
    ['room', 'r', ['a3']],
  ] as const)('%s axis, %s', (axis, sel, out) => expect(ids(listedActivities(s, axis, sel))).toEqual(out));

  it.each([
    ['group', null, 'g'],
    ['group', 'gone', 'g'],
    ['group', '__no_room', '__no_room'],
    ['room', null, null],
  ] as const)('%s axis with %s selects %s', (axis, id, out) => expect(selectionOf(s, axis, id)).toBe(out));

  it('a support candidate is neither the titular nor a support teacher', () => {
    expect(supportCandidate(act('a1'), s.supports, s.teachers)).toBeNull();
    expect(supportCandidate(act('a9', { teacher_id: null }), s.supports, s.teachers)).toBe('t');
  });
});

describe('rule lists', () => {
  const rule = (kind: Rule['kind'], change: Partial<Rule> = {}): Rule => ({
    id: 'r_' + kind,
    entity_type: 'activity',
    entity_id: 'a1',
    kind,
    hard: false,
    weight: 3,
    max_per_day: null,
    ...change,
  });
  const stored = [
    rule('avoid_first'),
    rule('max_per_day', { id: 'm1', max_per_day: 2 }),
    rule('max_per_day', { id: 'm2', max_per_day: 3, hard: true }),
    rule('avoid_last', { entity_id: 'other' }),
  ];

  it('the editing state takes the later rule of a kind', () => {
    const edits = ruleEditsOf(stored, 'activity', 'a1');
    expect(edits.max_per_day).toEqual({ on: true, hard: true, weight: 3, max: 3 });
    expect(edits.avoid_last).toEqual({ on: false, hard: false, weight: 4, max: 1 });
  });

  it('hidden kinds are sent as stored, the shown ones from the state, duplicates collapse, ids empty', () => {
    const edits = ruleEditsOf(stored, 'activity', 'a1');
    edits.max_per_day = { ...edits.max_per_day, max: 5 };
    expect(rulesToSend(stored, 'activity', 'a1', ['max_per_day'], edits)).toEqual([
      { ...rule('avoid_first'), id: '' },
      { id: '', entity_type: 'activity', entity_id: 'a1', kind: 'max_per_day', hard: true, weight: 3, max_per_day: 5 },
    ]);
  });

  it('switching the maximum on alone stores a soft rule of weight 4 and maximum 1; off removes it', () => {
    const edits = ruleEditsOf([], 'group', 'g');
    edits.max_per_day = { ...edits.max_per_day, on: true };
    expect(rulesToSend([], 'group', 'g', ['max_per_day'], edits)).toEqual([
      { id: '', entity_type: 'group', entity_id: 'g', kind: 'max_per_day', hard: false, weight: 4, max_per_day: 1 },
    ]);
    edits.max_per_day = { ...edits.max_per_day, on: false };
    expect(rulesToSend([], 'group', 'g', ['max_per_day'], edits)).toEqual([]);
  });
});

describe('row warnings', () => {
  const days = [{ id: 'd', code: 'MON', label: 'Lunes', position: 0, enabled: true }];
  const slots = Array.from({ length: 4 }, (_, i) => ({ id: 'p' + i, label: '', position: i, start_min: 480 + i * 60, end_min: 540 + i * 60, kind: 'slot' as const }));
  const base = (change: Partial<Activity>, project: object = {}) => {
    const s = emptySnapshot({
      days,
      template_slots: slots,
      groups: [{ id: 'g', name: '1º A', size: 30, max_sessions: null }],
      teachers: [{ id: 't', name: 'Ana', color: null, department: null, max_hours: null }],
      rooms: [{ id: 'r', name: 'Lab', features: [], capacity: 25, max_sessions: null }],
      activities: [act('a', change)],
    });
    return { ...s, project: { ...s.project, ...project } };
  };
  const warn = (s: ReturnType<typeof base>) => rowWarnings(s.activities[0], s, overloadSets(s), true);
  it.each([
    ['a complete activity within limits', {}, {}, { incomplete: false, over: false, subjectWarn: false, groupWarn: false, teacherWarn: false }],
    ['no subject', { subject_id: null }, {}, { incomplete: true, subjectWarn: true }],
    ['no teacher', { teacher_id: null }, {}, { incomplete: true, teacherWarn: true }],
    ['a group over its 4 slots', { hours_per_week: 5 }, {}, { over: true, groupWarn: true, teacherWarn: true }],
  ])('%s', (_, change, project, expected) => {
    expect(warn(base(change, project))).toMatchObject(expected);
  });

  it.each([
    ['hours 4 with blocks of 3 in block mode', { hours_per_week: 4, block_size: 3 }, { block_minutes: 60 }, '4 no es múltiplo de 3'],
    ['the same outside block mode', { hours_per_week: 4, block_size: 3 }, {}, null],
  ])('%s', (_, change, project, label) => {
    expect(warn(base(change, project)).blockTip?.label ?? null).toBe(label);
  });

  it.each([
    ['30 students in a room of 25', { room_fixed: 'r' }, 'Aforo insuficiente', '1º A (30 alumnos) supera la capacidad del aula «Lab» (25 plazas).'],
    ['no fixed room', {}, null, null],
  ])('room: %s', (_, change, label, text) => {
    const tip = warn(base(change)).roomTip;
    expect(tip?.label ?? null).toBe(label);
    expect(tip?.text ?? null).toBe(text);
  });
});

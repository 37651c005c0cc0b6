import { describe, expect, it } from 'vitest';
import type { Period, TemplateSlot } from '../client/records';
import { emptySnapshot, hm, gridRow as slot } from '../testing/snapshots';
import { contrastTextColor, entityPalette, nextFreeColor, paletteColor, safeColor } from './colors';
import { formatBatchDate, formatClock, formatWallTime, parseTimestamp, schedulesSince } from './formatters';
import * as g from './gridModel';
import { infeasibilityHints } from './hints';
import {
  groupLimit,
  groupLimitMessage,
  loadContext,
  overloadSets,
  teacherLimit,
  teacherLimitMessage,
} from './loadLimits';
import { newId, upsertById, validAvailEntityId, validViewResourceId } from './listHelpers';
import { parseTimeInput, roundAndClamp } from './timeInput';
import { schedule } from '../testing/snapshots';

const day = (id: string, position: number, enabled = true) => ({ id, code: id, label: id, position, enabled });
const times = (slots: readonly TemplateSlot[]) => slots.map((s) => [s.id, s.start_min, s.end_min]);

describe('grid reading', () => {
  it.each([
    ['MON', 'T0', '3:MONT0'],
    ['Miércoles', 'T0', '9:MiércolesT0'],
    ['𝔇ía', 'x', '3:𝔇íax'], // an astral character counts once
  ])('syntheticPeriodId(%s, %s) = %s', (d, s, id) => {
    expect(g.syntheticPeriodId(d, s)).toBe(id);
  });

  const uniform = emptySnapshot({
    days: [day('B', 1), day('A', 0), day('X', 2, false)],
    template_slots: [slot('T0', hm(8), hm(9)), slot('R', hm(9), hm(9, 30), 'break'), slot('T1', hm(9, 30), hm(10, 30))],
  });

  it('expands the template on enabled days by position, disabled days contributing nothing', () => {
    expect(g.effectivePeriods(uniform).map((p) => [p.id, p.day_id])).toEqual([
      ['1:AT0', 'A'],
      ['1:AR', 'A'],
      ['1:AT1', 'A'],
      ['1:BT0', 'B'],
      ['1:BR', 'B'],
      ['1:BT1', 'B'],
    ]);
    expect(g.teachingSlotCount(uniform)).toBe(4);
    expect([...g.teachingCellKeys(uniform)]).toEqual(['B|T0', 'B|T1', 'A|T0', 'A|T1']);
    expect(g.meanSlotMinutes(uniform)).toBe(60);
    expect(g.uniformSlotMinutes(uniform)).toBe(60);
  });

  it('custom mode keeps the periods of enabled days in snapshot order', () => {
    const p = (id: string, d: string): Period => ({ ...slot(id, hm(8), hm(9)), day_id: d });
    const s = emptySnapshot({
      project: { ...emptySnapshot().project, grid_mode: 'custom' },
      days: [day('A', 0), day('X', 1, false)],
      periods: [p('a1', 'A'), p('x1', 'X'), p('a2', 'A')],
    });
    expect(g.effectivePeriods(s).map((x) => x.id)).toEqual(['a1', 'a2']);
    expect(g.effectivePeriodsOfGrid({ grid_mode: 'uniform', days: s.days, template_slots: [], periods: s.periods } as never)).toEqual([]);
  });

  it('one untimed teaching slot makes the durations unknown; an untimed break does not', () => {
    const s = (extra: TemplateSlot) => emptySnapshot({ days: [day('A', 0)], template_slots: [slot('T0', hm(8), hm(9)), extra] });
    expect(g.meanSlotMinutes(s(slot('T1', hm(9), null)))).toBeNull();
    expect(g.uniformSlotMinutes(s(slot('R', null, null, 'break')))).toBe(60);
  });

  it.each([
    [45, '45 min'],
    [60, '1 h'],
    [90, '1 h 30 min'],
    [0, '0 min'],
    [59.6, '1 h'],
    [125, '2 h 5 min'],
  ])('formatDuration(%s) = %s', (m, text) => expect(g.formatDuration(m)).toBe(text));
});

describe('slot lists', () => {
  it('renumbers by start: classes counted, breaks keep their label, untimed last; unchanged slots kept by identity', () => {
    const late = slot('b', hm(10), hm(11));
    const brk = slot('r', hm(9, 45), hm(10), 'break', 'Recreo');
    const first = { ...slot('a', hm(9), hm(9, 45)), label: '1ª', position: 0 };
    const untimed = slot('u', null, null);
    const out = g.renumberSlots([untimed, late, brk, first]);
    expect(out.map((s) => [s.id, s.label, s.position])).toEqual([
      ['a', '1ª', 0],
      ['r', 'Recreo', 1],
      ['b', '2ª', 2],
      ['u', '3ª', 3],
    ]);
    expect(out[0]).toBe(first);
  });

  it('renumbers one day of the periods, leaving the others and the order alone', () => {
    const a2: Period = { ...slot('a2', hm(10), hm(11)), day_id: 'A' };
    const b1: Period = { ...slot('b1', hm(8), hm(9)), day_id: 'B' };
    const a1: Period = { ...slot('a1', hm(8), hm(9)), day_id: 'A' };
    const out = g.renumberDayPeriods([a2, b1, a1], 'A');
    expect(out.map((p) => [p.id, p.label, p.position])).toEqual([
      ['a2', '2ª', 1],
      ['b1', '', 0],
      ['a1', '1ª', 0],
    ]);
    expect(out[1]).toBe(b1);
    const none = [b1];
    expect(g.renumberDayPeriods(none, 'Z')).toBe(none);
  });

  it('normalise drops a leading break and closes holes from the first kept start', () => {
    const r = g.normalizeSlots([
      slot('r', hm(8), hm(8, 30), 'break'),
      slot('a', hm(8, 30), hm(9, 25)),
      slot('b', hm(9, 40), hm(10, 35)),
    ]);
    expect(times(r.slots)).toEqual([
      ['a', hm(8, 30), hm(9, 25)],
      ['b', hm(9, 25), hm(10, 20)],
    ]);
    expect(r.removedIds).toEqual(['r']);
  });

  it.each([
    ['the labelled second wins', '', 'Descanso', 'r2', 'Descanso', ['r1']],
    ['both labelled: the first stays', 'Patio', 'Descanso', 'r1', 'Patio', ['r2']],
  ])('adjacent breaks merge: %s', (_, l1, l2, keptId, keptLabel, removed) => {
    const r = g.normalizeSlots([
      slot('a', hm(8), hm(9)),
      slot('r1', hm(9), hm(9, 20), 'break', l1),
      slot('r2', hm(9, 20), hm(9, 30), 'break', l2),
      slot('b', hm(9, 30), hm(10, 30)),
    ]);
    expect(r.slots.map((s) => [s.id, s.label, s.start_min, s.end_min])).toEqual([
      ['a', '', hm(8), hm(9)],
      [keptId, keptLabel, hm(9), hm(9, 30)],
      ['b', '', hm(9, 30), hm(10, 30)],
    ]);
    expect(r.removedIds).toEqual(removed);
  });

  it('inserting a break at either end gives the list back unchanged', () => {
    const list = [slot('a', hm(8), hm(9)), slot('b', hm(9), hm(10)), slot('r', hm(10), hm(10, 30), 'break')];
    expect(g.insertSlotAt(list, list[2], 2).slots).toBe(list);
    expect(g.insertSlotAt(list, slot('n', hm(7), hm(7, 30), 'break'), 0)).toEqual({ slots: list, removedIds: [] });
  });

  it.each([
    ['a new break', false, []],
    ['a break already in the list', true, ['n']],
  ])('inserting %s next to a break grows it', (_, existed, removed) => {
    const n = slot('n', hm(12), hm(12, 30), 'break');
    const list = [slot('a', hm(8), hm(9)), slot('r', hm(9), hm(9, 20), 'break'), slot('b', hm(9, 20), hm(10, 20)), ...(existed ? [n] : [])];
    const r = g.insertSlotAt(list, n, 1);
    expect(times(r.slots)).toEqual([
      ['a', hm(8), hm(9)],
      ['r', hm(9), hm(9, 50)],
      ['b', hm(9, 50), hm(10, 50)],
    ]);
    expect(r.removedIds).toEqual(removed);
  });

  it('inserting a class moves everything after it later by its length', () => {
    const r = g.insertSlotAt([slot('a', hm(8), hm(9)), slot('b', hm(9), hm(10))], slot('n', hm(15), hm(15, 30)), 1);
    expect(times(r.slots)).toEqual([
      ['a', hm(8), hm(9)],
      ['n', hm(9), hm(9, 30)],
      ['b', hm(9, 30), hm(10, 30)],
    ]);
  });

  it('resizing keeps the minimum and stops the chain at the end of the day', () => {
    const list = [slot('a', hm(22), hm(23)), slot('b', hm(23), hm(23, 30))];
    const bounds = { minDur: 5, dayMin: 0, dayMax: 1439 };
    expect(g.resizeSlot(list, 'b', 2, 'r', bounds).pos.get('b')).toEqual([hm(23), hm(23, 5)]);
    const r = g.resizeSlot(list, 'a', 200, 'r', bounds);
    expect(r.front).toBe(1439);
    expect(r.pos.get('a')).toEqual([hm(22), 1439 - 30]);
    expect(g.resizeSlot(list, 'a', 2000, 'l', bounds).pos.get('a')).toEqual([0, hm(23)]);
    expect(g.resizeSlot(list, 'zz', 10, 'r', bounds)).toEqual({ pos: new Map(), front: 0 });
  });

  it.each([
    [[slot('a', hm(23), hm(23, 50))], 30, [hm(23, 9), 1439]],
    [[slot('a', hm(1), hm(2))], -100, [0, 60]],
  ])('shiftChain stops at the bounds', (list, delta, pos) => {
    expect(g.shiftChain(list, delta, 0, 1439).pos.get('a')).toEqual(pos);
  });

  it('gaps, break places and the nearest place', () => {
    const list = [slot('a', hm(8), hm(9)), slot('b', hm(9, 15), hm(10)), slot('r', hm(10), hm(10, 30), 'break'), slot('c', hm(11), hm(12))];
    expect(g.slotGaps(list)).toEqual([
      { start: hm(9), end: hm(9, 15) },
      { start: hm(10, 30), end: hm(11) },
    ]);
    expect(g.breakInsertionPoints(list)).toEqual([1]);
    expect(g.nearestInsertionPoint([{ index: 1, min: 100 }, { index: 2, min: 200 }], 150)).toBe(1);
    expect(g.nearestInsertionPoint([], 150)).toBeNull();
  });

  it('removing a slot normalises what is left from the first remaining start', () => {
    const list = [slot('a', hm(8), hm(9)), slot('r', hm(9), hm(9, 30), 'break'), slot('b', hm(9, 30), hm(10, 30))];
    // The break left in front goes, and the class takes its start.
    expect(times(g.removeSlot(list, 'a'))).toEqual([['b', hm(9), hm(10)]]);
  });
});

describe('block mode and day codes', () => {
  it('re-times to blocks: first start kept, breaks keep their length, an untimed break goes last with 30 min', () => {
    const out = g.retimeToBlocks(
      [slot('a', hm(8), hm(8, 55)), slot('r', hm(11), hm(11, 30), 'break'), slot('b', hm(11, 30), hm(12, 25)), slot('u', null, null, 'break')],
      50,
      480,
    );
    expect(times(out)).toEqual([
      ['a', hm(8), hm(8, 50)],
      ['r', hm(8, 50), hm(9, 20)],
      ['b', hm(9, 20), hm(10, 10)],
      ['u', hm(10, 10), hm(10, 40)],
    ]);
  });

  const withSlots = (snap: number | null, ...slots: TemplateSlot[]) =>
    emptySnapshot({ project: { ...emptySnapshot().project, grid_snap_min: snap }, days: [day('A', 0)], template_slots: slots });

  it.each([
    ['no grid, default snap', withSlots(null), 60],
    ['no grid, snap 1', withSlots(1), 12],
    ['55 min slots, snap 5', withSlots(5, slot('a', hm(8), hm(8, 55))), 55],
  ])('blockMinutesForSwitch with %s gives %s', (_, s, minutes) => expect(g.blockMinutesForSwitch(s)).toBe(minutes));

  it('refuses unequal slots and slots off the snap', () => {
    expect(g.blockMinutesForSwitch(withSlots(5, slot('a', hm(8), hm(9)), slot('b', hm(9), null)))).toMatchObject({
      error: 'No puedes pasar a modo bloques',
      description: expect.stringMatching(/^Los huecos no son todos del mismo tamaño\./),
    });
    expect(g.blockMinutesForSwitch(withSlots(10, slot('a', hm(8), hm(8, 55))))).toEqual({
      error: 'No puedes pasar a modo bloques',
      description: 'El tamaño de hueco (55 min) debe ser ≥5 y múltiplo del ajuste (10 min).',
    });
  });

  it('the custom payload sends every day but periods only of days that have some', () => {
    const p = (id: string, d: string): Period => ({ ...slot(id, hm(9), hm(10)), day_id: d });
    const s = emptySnapshot({
      project: { ...emptySnapshot().project, grid_mode: 'custom' },
      days: [day('B', 1, false), day('A', 0), day('C', 2)],
      periods: [p('b1', 'B'), p('a1', 'A')],
    });
    const payload = g.blockGridPayload(s, 45);
    expect(payload.mode).toBe('custom');
    expect(payload.days.map((d) => d.id)).toEqual(['A', 'B', 'C']);
    expect(payload.periods.map((x) => [x.id, x.start_min, x.end_min, x.label])).toEqual([
      ['a1', hm(9), hm(9, 45), '1ª'],
      ['b1', hm(9), hm(9, 45), '1ª'],
    ]);
  });

  it.each([
    [['D0', 'D1', 'D3'], 'D2'],
    [['D0', 'D1'], 'D2'],
    [['MON'], 'D0'],
    [['D07'], 'D0'],
  ])('nextDayCode(%o) = %s', (codes, next) => expect(g.nextDayCode(codes.map((code) => ({ code })))).toBe(next));
});

describe('colours', () => {
  it.each([
    ['#fdd835', '#1a1d23'],
    ['#fb8c00', '#fff'],
    ['#e53935', '#fff'],
    ['#ffffff', '#1a1d23'],
    ['#fff', '#fff'],
    ['#zzzzzz', '#fff'],
  ])('contrastTextColor(%s) = %s', (c, t) => expect(contrastTextColor(c)).toBe(t));

  it('continues the palette on the golden angle', () => {
    expect([12, 13, 14, 15, 16, 17].map(paletteColor)).toEqual(['#ae2929', '#3dd168', '#ad6adc', '#ae9d29', '#3db9d1', '#dc6aa8']);
    expect(paletteColor(-3)).toBe('#e53935');
  });

  it('the next free colour ignores case and moves past the palette', () => {
    expect(nextFreeColor([null, '#E53935'])).toBe('#1e88e5');
    expect(nextFreeColor(entityPalette.map((c) => c.toUpperCase()))).toBe('#ae2929');
  });

  it.each([
    ['#a1B2c3', '#a1B2c3'],
    ['red', null],
    ['#fff', null],
    ['#123456;background:url(x)', null],
    [null, null],
  ])('only #rrggbb reaches a style: %s', (c, out) => expect(safeColor(c)).toBe(out));
});

describe('load limits', () => {
  const teacher = (max: number | null) => ({ id: 't', name: 'Ana', color: null, department: null, max_hours: max });
  const grid = (minutes: number, count: number) =>
    Array.from({ length: count }, (_, i) => slot('s' + i, hm(8) + i * minutes, hm(8) + (i + 1) * minutes));

  it('without any teaching slot nothing is over by cells; limits still hold', () => {
    const ctx = loadContext(emptySnapshot());
    expect(teacherLimit(teacher(null), 40, ctx).over).toBe(false);
    expect(teacherLimit(teacher(5), 6, ctx).overContract).toBe(true);
    const group = { id: 'g', name: '1A', size: null, max_sessions: 3 };
    expect(groupLimit(group, 4, ctx).over).toBe(true);
    expect(groupLimit({ ...group, max_sessions: null }, 400, ctx).over).toBe(false);
  });

  it('hours mode with 55-minute slots: 6 sessions are 5 h 30 min, over a limit of 5', () => {
    const s = emptySnapshot({ days: [day('A', 0)], template_slots: grid(55, 6) });
    const ctx = loadContext(s);
    const check = teacherLimit(teacher(5), 6, ctx);
    expect(check).toMatchObject({ over: true, overContract: true, overSlots: false, hoursMin: 330 });
    expect(teacherLimitMessage(6, check, ctx, true)).toBe('5 h 30 min (6 sesiones de 55 min) · límite 5 h/sem.');
    expect(teacherLimitMessage(6, check, ctx, false)).toBe('5 h 30 min estimadas (6 sesiones de 55 min) · límite 5 h/sem.');
  });

  it('hard marks reduce free cells once per cell, breaks and soft marks not at all', () => {
    const days = [day('A', 0), day('B', 1), day('C', 2)];
    const slots = [...grid(60, 10), slot('R', hm(18), hm(18, 30), 'break')];
    const mark = (d: string, p: string, hard = true) => ({ id: d + p, resource: 'teacher' as const, resource_id: 't', day_id: d, period_id: p, hard, weight: 0 });
    const s = emptySnapshot({
      days,
      template_slots: slots,
      unavailabilities: [mark('A', 's0'), mark('A', 's0'), mark('B', 's1'), mark('C', 's2'), mark('C', 'R'), mark('C', 's3', false)],
      teachers: [teacher(null)],
    });
    const ctx = loadContext(s);
    const check = teacherLimit(teacher(null), 28, ctx);
    expect(check.slots).toBe(27);
    expect(teacherLimitMessage(28, check, ctx, true)).toBe(
      '28 sesiones asignadas, pero solo le quedan 27 huecos disponibles tras marcar la disponibilidad (28 h). Libera franjas o quita sesiones.',
    );
  });

  it('overload sets name the activities of an overloaded support teacher', () => {
    const s = emptySnapshot({
      days: [day('A', 0)],
      template_slots: grid(60, 2),
      teachers: [teacher(null)],
      groups: [{ id: 'g', name: '1A', size: null, max_sessions: null }],
      activities: [{ id: 'a', group_id: 'g', subject_id: null, teacher_id: null, hours_per_week: 1, block_size: 1, room_required: [], room_fixed: null, position: 0 }],
      supports: [{ id: 'sp', activity_id: 'a', teacher_id: 't', hours: 3, position: 0 }],
    });
    const sets = overloadSets(s);
    expect([...sets.teachers]).toEqual(['t']);
    expect([...sets.supportActivities]).toEqual(['a']);
    expect(sets.groups.size).toBe(0);
    const group = s.groups[0];
    expect(groupLimitMessage(group, 3, groupLimit(group, 3, sets.ctx))).toBe(
      '1A: 3 sesiones asignadas, pero su límite es 2. Quita sesiones o sube el límite.',
    );
  });
});

describe('formatters and helpers', () => {
  it.each([
    [510, '08:30'],
    [1440, '00:00'],
    [0, '00:00'],
  ])('formatClock(%s) = %s', (m, t) => expect(formatClock(m)).toBe(t));

  it.each([
    [3400, '3,4 s'],
    [42000, '42 s'],
    [59700, '60 s'],
    [60000, '1:00'],
    [65000, '1:05'],
    [119600, '2:00'],
    [-1, ''],
    [null, ''],
    [Number.NaN, ''],
  ])('formatWallTime(%s) = %s', (ms, t) => expect(formatWallTime(ms)).toBe(t));

  it.each([
    ['1700000000', 1_700_000_000_000],
    ['@1700000000', 1_700_000_000_000],
    ['', null],
    ['0', null],
    ['-5', null],
    ['abc', null],
  ])('parseTimestamp(%s) = %s', (t, ms) => expect(parseTimestamp(t)).toBe(ms));

  it('formatBatchDate shows day/month time, or the raw text', () => {
    const at = new Date(2026, 2, 5, 14, 7).getTime() / 1000;
    expect(formatBatchDate(String(at))).toBe('05/03 14:07');
    expect(formatBatchDate('ayer')).toBe('ayer');
  });

  it('schedulesSince keeps parseable times at or after the start', () => {
    const list = [schedule('a', '100'), schedule('b', '200'), schedule('c', 'x')];
    expect(schedulesSince(list, 200_000).map((s) => s.id)).toEqual(['b']);
  });

  it.each([
    ['8', 480],
    ['830', 510],
    ['0830', 510],
    ['8:30', 510],
    ['8.30', 510],
    ['24', null],
    ['1260', null],
    ['12345', null],
    ['abc', null],
  ])('parseTimeInput(%s) = %s', (t, m) => expect(parseTimeInput(t)).toBe(m));

  it.each([
    [420, 5, 420],
    [515, 5, 515],
    [513, 10, 510],
    [515, 10, 520],
    [1445, 5, 1439],
  ])('roundAndClamp(%s, step %s) = %s', (m, step, out) => expect(roundAndClamp(m, step, 0, 1439)).toBe(out));

  it('hints after an empty run list forbidden preferences, vetoes, hard rules and locks', () => {
    const s = emptySnapshot({
      preferences: { ...emptySnapshot().preferences, compact_teachers: -1, support_spread: -1 },
      rules: [{ id: 'r', entity_type: 'teacher', entity_id: 't', kind: 'avoid_first', hard: true, weight: 0, max_per_day: null }],
      locks: [{ id: 'l', activity_id: 'a', day_id: 'D', period_id: 'P', room_id: null }],
    });
    expect(infeasibilityHints(s)).toEqual(['Compactar profesores', 'Espaciar apoyos', '1 regla(s) obligatoria(s)', '1 bloqueo(s) manual(es)']);
    expect(infeasibilityHints(emptySnapshot())).toEqual([]);
  });

  it('list helpers', () => {
    const a = { id: 'a', v: 1 };
    const list = [a, { id: 'b', v: 2 }];
    expect(upsertById(list, { id: 'b', v: 3 })).toEqual([a, { id: 'b', v: 3 }]);
    expect(upsertById(list, { id: 'c', v: 4 })).toHaveLength(3);
    expect(list[1].v).toBe(2);
    const s = emptySnapshot({ rooms: [{ id: 'r', name: 'R', features: [], capacity: null, max_sessions: null }] });
    expect(validViewResourceId('room', 'gone', s)).toBe('r');
    expect(validViewResourceId('group', '__no_teacher', s)).toBe('__no_teacher');
    expect(validViewResourceId('group', 'x', s)).toBeNull();
    expect(validAvailEntityId('room', 'gone', s)).toBeNull();
    expect(newId('t', () => 0.5)).toBe('t_i');
    expect(newId(undefined, () => 0.123456789)).toMatch(/^a_[0-9a-z]{6}$/);
  });
});

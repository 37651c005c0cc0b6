import { describe, expect, it } from 'vitest';
import type { Day, Period, TemplateSlot } from '../client/records';
import { emptySnapshot, hm, gridRow as t } from '../testing/snapshots';
import { blockGridPayload } from './gridModel';
import {
  blockChangeNote,
  blockInputMin,
  blockFitError,
  blockLengthError,
  catalogueDays,
  clearDayMessage,
  dayLosses,
  deleteDayMessage,
  dayUses,
  weekdayTwins,
  clearAllMessage,
  kindLossMessage,
  modeSwitchNote,
  modeSwitchPayload,
  scopeRowLosses,
  newClassSlot,
  replaceGridMessage,
  typicalWeekBlockLength,
  typicalWeekPayload,
  visibleRange,
  weekTemplates,
} from './gridEditor';

const p = (day: string, id: string, start: number, end: number): Period => ({ ...t(id, start, end), day_id: day });
const day = (id: string, code: string, position: number, enabled = true, label = code): Day => ({ id, code, label, position, enabled });
const project = (change: object) => ({ ...emptySnapshot().project, ...change });

describe('visible range', () => {
  it.each([
    ['template 09:00–14:00', { template_slots: [t('a', hm(9), hm(14))] }, [hm(8, 30), hm(14, 30)]],
    ['a short class near midnight', { template_slots: [t('a', 10, 20)] }, [0, 60]],
    ['a class ending 23:50', { template_slots: [t('a', hm(22), hm(23, 50))] }, [hm(21, 30), 1439]],
    ['an empty grid without a stored range', {}, [480, 1020]],
    ['an empty grid with a stored range', { project: project({ grid_range_start: 420, grid_range_end: 900 }) }, [420, 900]],
    [
      'custom mode reads the periods of disabled days too',
      { project: project({ grid_mode: 'custom' }), days: [day('d1', 'MON', 0, false)], periods: [p('d1', 'x', hm(7), hm(8))] },
      [hm(6, 30), hm(8, 30)],
    ],
  ])('%s', (_, change, range) => {
    expect(visibleRange(emptySnapshot(change))).toEqual(range);
  });
});

describe('mode switch payloads', () => {
  const days = [day('TUE', 'TUE', 1), day('MON', 'MON', 0)];
  it('to custom: synthetic ids per day from the template, in position order', () => {
    const s = emptySnapshot({ days, template_slots: [t('T0', 540, 600), t('T1', 600, 660)] });
    const out = modeSwitchPayload(s, 'custom');
    expect(out.mode).toBe('custom');
    expect(out.templateSlots).toEqual([]);
    expect(out.days.map((d) => d.id)).toEqual(['MON', 'TUE']);
    expect(out.periods.map((x) => [x.id, x.day_id])).toEqual([
      ['3:MONT0', 'MON'],
      ['3:MONT1', 'MON'],
      ['3:TUET0', 'TUE'],
      ['3:TUET1', 'TUE'],
    ]);
  });

  it('to custom keeps the periods a day already has', () => {
    const s = emptySnapshot({ days, template_slots: [t('T0', 540, 600)], periods: [p('TUE', 'own', 480, 540)] });
    expect(modeSwitchPayload(s, 'custom').periods.map((x) => x.id)).toEqual(['3:MONT0', 'own']);
  });

  it.each([
    ['from the first day when no template exists', [], ['tpl_3:MONT0', 'tpl_3:MONT1']],
    ['the template as it is when there is one', [t('keep', 500, 560)], ['keep']],
  ])('to uniform: %s', (_, template, ids) => {
    const s = emptySnapshot({
      project: project({ grid_mode: 'custom' }),
      days,
      template_slots: template,
      periods: [p('MON', '3:MONT0', 540, 600), p('MON', '3:MONT1', 600, 660), p('TUE', 'x', 480, 500)],
    });
    const out = modeSwitchPayload(s, 'uniform');
    expect(out.templateSlots.map((x) => x.id)).toEqual(ids);
    expect(out.periods).toEqual([]);
  });

  // Monday emptied with "Limpiar"; a "No lectivo" twin of Monday left by an
  // import sorts first; Tuesday teaches 1ª and a break; Wednesday only a break.
  const week = [day('D_m', 'MON', 0, false), day('MON', 'MON', 0), day('TUE', 'TUE', 1), day('WED', 'WED', 2)];
  const brk = (d: string, id: string) => ({ ...t(id, 600, 630, 'break', 'Recreo'), day_id: d });
  it.each([
    [
      'passes over an emptied day and a day that does not teach',
      [p('D_m', 'old', 480, 540), p('TUE', 'tu1', 540, 600), brk('TUE', 'tur')],
      ['tpl_tu1', 'tpl_tur'],
      'El día «MON» perderá su distribución propia: todos los días tomarán la de «TUE».',
    ],
    [
      'passes over a day with only a break',
      [brk('MON', 'mr'), p('WED', 'we1', 540, 600)],
      ['tpl_we1'],
      'El día «MON» perderá su distribución propia: todos los días tomarán la de «WED».',
    ],
    ['asks nothing when every day has the shared distribution', [p('TUE', 'tu1', 540, 600), p('WED', 'we1', 540, 600)], ['tpl_tu1'], null],
    [
      'with no teaching day that has a class, the template is empty and the question says the week goes',
      [p('D_m', 'old', 480, 540), brk('TUE', 'tur')],
      [],
      'Ningún día lectivo tiene clases: la plantilla quedará vacía y se borrarán los 2 hueco(s) de todos los días.',
    ],
  ])('to uniform, the template comes from the first teaching day with a class: %s', (_, periods, ids, note) => {
    const s = emptySnapshot({ project: project({ grid_mode: 'custom' }), days: week, periods });
    expect(modeSwitchPayload(s, 'uniform').templateSlots.map((x) => x.id)).toEqual(ids);
    expect(modeSwitchNote(s, 'uniform')).toBe(note);
    expect(modeSwitchNote(s, 'custom')).toBe(null);
  });
});

describe('back to one template, the days whose own distribution is replaced are named', () => {
  const week = [day('MON', 'MON', 0, true, 'Lunes'), day('TUE', 'TUE', 1, true, 'Martes'), day('WED', 'WED', 2, true, 'Miércoles'), day('THU', 'THU', 3, false, 'Jueves')];
  const classes = (d: string, n: number, from = 540) => Array.from({ length: n }, (_, i) => p(d, d + i, from + 60 * i, from + 60 * (i + 1)));
  const recreo = (d: string, start: number, label = 'Recreo') => ({ ...t(d + 'r', start, start + 30, 'break', label), day_id: d });
  it.each([
    ['one day differs', [...classes('MON', 3), ...classes('TUE', 3), ...classes('WED', 5)], [], 'El día «Miércoles» perderá su distribución propia: todos los días tomarán la de «Lunes».'],
    [
      'several days, a disabled one too, in position order',
      [...classes('THU', 2), ...classes('MON', 3), ...classes('TUE', 3, 480), ...classes('WED', 5)],
      [],
      'Los días «Martes», «Miércoles» y «Jueves» perderán su distribución propia: todos los días tomarán la de «Lunes».',
    ],
    ['a break of another name counts', [...classes('MON', 2), recreo('MON', 660), ...classes('TUE', 2), recreo('TUE', 660, 'Patio')], [], 'El día «Martes» perderá su distribución propia: todos los días tomarán la de «Lunes».'],
    ['a stored template is the shared one', [...classes('MON', 3)], [t('T0', 540, 600)], 'El día «Lunes» perderá su distribución propia: todos los días tomarán la de la plantilla.'],
    ['days alike and empty days ask nothing', [...classes('MON', 3), ...classes('WED', 3)], [], null],
  ])('%s', (_, periods, template, note) => {
    const s = emptySnapshot({ project: project({ grid_mode: 'custom' }), days: week, periods, template_slots: template });
    expect(modeSwitchNote(s, 'uniform')).toBe(note);
  });
});

describe('questions before marks and locks go', () => {
  const mark = (id: string, dayId: string, periodId: string) => ({ id, resource: 'teacher' as const, resource_id: 't', day_id: dayId, period_id: periodId, hard: true, weight: 0 });
  const lock = (id: string, dayId: string, periodId: string) => ({ id, activity_id: 'a', day_id: dayId, period_id: periodId, room_id: null });
  it('"Limpiar todo" states the marks and locks in the sentence of the other questions', () => {
    expect(clearAllMessage({ marks: 26, locks: 2 })).toBe(
      'Se borrarán todos los huecos de todos los días y la plantilla. Los días se conservan vacíos. ' +
        'Se borrarán 26 marca(s) de disponibilidad y 2 bloqueo(s). No se puede deshacer.',
    );
    expect(clearAllMessage({ marks: 0, locks: 0 })).toBe(
      'Se borrarán todos los huecos de todos los días y la plantilla. Los días se conservan vacíos. No se puede deshacer.',
    );
  });

  it('counts the marks and locks of some rows: a template slot by its id and each day\'s period of it', () => {
    const s = emptySnapshot({
      days: [day('MON', 'MON', 0), day('TUE', 'TUE', 1)],
      unavailabilities: [mark('u1', 'MON', 'T3'), mark('u2', 'TUE', 'T3'), mark('u3', 'MON', 'T1')],
      locks: [lock('l1', 'TUE', '3:TUET3'), lock('l2', 'MON', '3:MONT1')],
    });
    expect(scopeRowLosses(s, '__tpl__', ['T3'])).toEqual({ marks: 2, locks: 1 });
    expect(scopeRowLosses(s, 'MON', ['T3'])).toEqual({ marks: 2, locks: 0 });
  });

  it('"Limpiar" counts the marks and locks on the day\'s periods; deleting the day also those that name the day', () => {
    const s = emptySnapshot({
      project: project({ grid_mode: 'custom' }),
      days: [day('MON', 'MON', 0), day('TUE', 'TUE', 1)],
      periods: [p('MON', 'm1', 540, 600), p('MON', 'm2', 600, 660), p('TUE', 't1', 540, 600)],
      unavailabilities: [mark('u1', 'MON', 'm1'), mark('u2', 'MON', 'm2'), mark('u3', 'MON', 'gone'), mark('u4', 'TUE', 't1')],
      locks: [lock('l1', 'MON', 'm2'), lock('l2', 'TUE', 't1')],
    });
    expect(dayLosses(s, 'MON', false)).toEqual({ marks: 2, locks: 1 });
    expect(dayLosses(s, 'MON', true)).toEqual({ marks: 3, locks: 1 });
    expect(dayLosses(s, 'TUE', false)).toEqual({ marks: 1, locks: 1 });
    expect(clearDayMessage('Lunes', { marks: 3, locks: 0 })).toBe(
      'Se quitarán todos los huecos de «Lunes»; el día se conserva. Se borrarán 3 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
    );
    expect(deleteDayMessage({ marks: 2, locks: 1 })).toBe(
      'Se eliminará el día y todos sus huecos. Se borrarán 2 marca(s) de disponibilidad y 1 bloqueo(s). No se puede deshacer.',
    );
    expect(deleteDayMessage({ marks: 0, locks: 0 })).toBe('Se eliminará el día y todos sus huecos. Esta acción no se puede deshacer.');
  });

  it('a class turned into a break that goes is named with its losses', () => {
    expect(kindLossMessage(['3ª'], { marks: 4, locks: 1 })).toBe(
      'Al pasar «3ª» a descanso se quita su hueco del día. Se borrarán 4 marca(s) de disponibilidad y 1 bloqueo(s). No se puede deshacer.',
    );
  });
});

describe('typical week payloads', () => {
  const primaria = weekTemplates[0];
  const existing = [day('old-mon', 'MON', 0, true, 'Lunes raro'), day('sat', 'SAT', 5, false, 'Sábado')];
  let n = 0;
  const fresh = () => 'D_new' + n++;

  it('uniform: T<i> slots, Monday relabelled, Saturday left out', () => {
    n = 0;
    const out = typicalWeekPayload(emptySnapshot({ days: existing }), primaria, fresh);
    expect(out.days.map((d) => [d.id, d.code, d.label, d.position, d.enabled])).toEqual([
      ['old-mon', 'MON', 'Lunes', 0, true],
      ['D_new0', 'TUE', 'Martes', 1, true],
      ['D_new1', 'WED', 'Miércoles', 2, true],
      ['D_new2', 'THU', 'Jueves', 3, true],
      ['D_new3', 'FRI', 'Viernes', 4, true],
    ]);
    expect(out.templateSlots.map((x) => x.id)).toEqual(['T0', 'T1', 'T2', 'T3', 'T4', 'T5', 'T6']);
    expect(out.templateSlots[3]).toEqual({ id: 'T3', label: 'Descanso', position: 3, start_min: 675, end_min: 705, kind: 'break' });
  });

  it('custom: <day>_H<i> periods for the five days only', () => {
    const s = emptySnapshot({ days: existing, project: project({ grid_mode: 'custom' }) });
    const out = typicalWeekPayload(s, weekTemplates[3], fresh);
    expect(out.periods).toHaveLength(25);
    expect(out.periods[0]).toMatchObject({ id: 'old-mon_H0', day_id: 'old-mon', start_min: 540, end_min: 600, position: 0 });
    expect(out.periods.some((x) => x.day_id === 'sat')).toBe(false);
  });

  it('the last day of a code is the one reused', () => {
    const s = emptySnapshot({ days: [day('m1', 'MON', 0), day('m2', 'MON', 1)] });
    expect(typicalWeekPayload(s, primaria, fresh).days[0].id).toBe('m2');
  });

  it('of two Mondays the enabled one is reused, not the disabled leftover', () => {
    const s = emptySnapshot({ days: [day('m1', 'MON', 0), day('m2', 'LUN', 0, false)] });
    expect(typicalWeekPayload(s, primaria, fresh).days[0].id).toBe('m1');
  });

  it('an imported week of LUN to VIE is reused day by day, not doubled', () => {
    const labels = ['Lunes', 'Martes', 'Miércoles', 'Jueves', 'Viernes'];
    const s = emptySnapshot({ days: ['LUN', 'MAR', 'MIE', 'JUE', 'VIE'].map((c, i) => day(c, c, i, true, labels[i])) });
    expect(typicalWeekPayload(s, primaria, fresh).days.map((d) => [d.id, d.code])).toEqual([
      ['LUN', 'MON'],
      ['MAR', 'TUE'],
      ['MIE', 'WED'],
      ['JUE', 'THU'],
      ['VIE', 'FRI'],
    ]);
  });

  it.each([
    ['primaria', 45],
    ['eso', 55],
    ['uni-doble', 60],
  ])('%s classes share %i minutes', (id, length) => {
    expect(typicalWeekBlockLength(weekTemplates.find((w) => w.id === id)!)).toBe(length);
  });
});

describe('block length', () => {
  it.each([
    [45, 10, 'Debe ser ≥5 y múltiplo del ajuste (10 min).'],
    [0, 5, 'Debe ser ≥5 y múltiplo del ajuste (5 min).'],
    [4, 1, 'Debe ser ≥5 y múltiplo del ajuste (1 min).'],
    [Number.NaN, 5, 'Debe ser ≥5 y múltiplo del ajuste (5 min).'],
    [40, 10, null],
    [5, 1, null],
    [240, 30, null],
    [270, 30, 'Una clase dura como mucho 240 min.'],
    [1e20, 5, 'Una clase dura como mucho 240 min.'],
    [Number.POSITIVE_INFINITY, 5, 'Debe ser ≥5 y múltiplo del ajuste (5 min).'],
  ])('%s with snap %i', (value, snap, error) => {
    expect(blockLengthError(value, snap)).toBe(error);
  });

  it.each([
    ['eight classes of 240 from 08:00 run past the day', 8, 240, 'Con clases de 240 min el día acabaría después de las 23:59.'],
    ['three classes of 240 from 08:00 fit', 3, 240, null],
    ['an empty grid fits any length', 0, 240, null],
  ])('%s', (_, n, length, error) => {
    const s = emptySnapshot({ template_slots: Array.from({ length: n }, (_, i) => t('c' + i, hm(8) + 60 * i, hm(9) + 60 * i)) });
    expect(blockFitError(blockGridPayload(s, length), length)).toBe(error);
  });

  it.each([
    [1, 5],
    [5, 5],
    [10, 10],
    [30, 30],
  ])('with snap %i the smallest length offered is %i', (snap, min) => {
    expect(blockInputMin(snap)).toBe(min);
  });
});

describe('＋ Hora', () => {
  it.each([
    ['an empty scope outside block mode', {}, [], [480, 540]],
    ['an empty scope with a stored range start', { grid_range_start: 420 }, [], [420, 480]],
    ['after a last class ending 14:15 with blocks of 55', { block_minutes: 55 }, [t('a', hm(13, 20), hm(14, 15)), t('b', null, null)], [hm(14, 15), hm(15, 10)]],
  ])('%s', (_, change, scope, [start, end]) => {
    const slot = newClassSlot(emptySnapshot({ project: project(change) }), scope, 'sX');
    expect(slot).toEqual({ id: 'sX', label: '', position: scope.length, start_min: start, end_min: end, kind: 'slot' });
  });
});

describe('the weekday a day toggle stands for', () => {
  const toggles = (days: Day[]) => catalogueDays(days).map((d) => d?.id ?? null);
  it.each([
    ['catalogue codes', [day('d1', 'MON', 0), day('d2', 'SUN', 1)], ['d1', null, null, null, null, null, 'd2']],
    [
      'an imported week: code = id = LUN to VIE',
      ['LUN', 'MAR', 'MIE', 'JUE', 'VIE'].map((c, i) => day(c, c, i)),
      ['LUN', 'MAR', 'MIE', 'JUE', 'VIE', null, null],
    ],
    ['Spanish letters, any case', [day('a', 'l', 0), day('b', 'X', 1), day('c', 'd', 2)], ['a', null, 'b', null, null, null, 'c']],
    ['English names', [day('a', 'Friday', 0), day('b', 'sat', 1, true, 'Saturday')], [null, null, null, null, 'a', 'b', null]],
    ['the id when the code says nothing', [day('Miércoles', 'D0', 0)], [null, null, 'Miércoles', null, null, null, null]],
    ['the label, accents aside', [day('d9', 'D9', 0, true, 'sabado')], [null, null, null, null, null, 'd9', null]],
    ['the code before the label', [day('d1', 'TUE', 0, true, 'Lunes')], [null, 'd1', null, null, null, null, null]],
    ['a day of no weekday', [day('D0', 'D0', 0, true, 'Nuevo día')], [null, null, null, null, null, null, null]],
    ['two of one weekday: the first', [day('m1', 'LUN', 0), day('m2', 'MON', 1)], ['m1', null, null, null, null, null, null]],
    ['two of one weekday: the enabled one', [day('m1', 'LUN', 0, false), day('m2', 'MON', 1), day('m3', 'L', 2)], ['m2', null, null, null, null, null, null]],
  ])('%s', (_, days, expected) => {
    expect(toggles(days)).toEqual(expected);
  });
});

it('the replacement question counts marks and locks', () => {
  expect(replaceGridMessage({ marks: 3, locks: 1 })).toBe(
    'Se borrarán 3 marca(s) de disponibilidad y 1 bloqueo(s). No se puede deshacer.',
  );
});

describe('of several stored days of one weekday, the one a toggle acts on', () => {
  // A week made with the toggles (ids D_…), then an example imported over it:
  // the example's days (id = code) teach, the toggles' days are kept, off.
  const made = day('D_m', 'MON', 0, false, 'Lunes');
  const imported = day('MON', 'MON', 0, true, 'Lunes');
  const mondayOf = (days: Day[], choice = {}) => catalogueDays(days, choice)[0]?.id;
  const mark = { day_id: 'MON' };
  it.each([
    ['the one that teaches', [made, imported], {}, 'MON'],
    ['switched off: the one a document wrote (id = code)', [made, { ...imported, enabled: false }], {}, 'MON'],
    ['switched off: the one the school data names', [{ ...made, id: 'D_z' }, day('LUNES', 'L', 0, false)], { uses: new Map([['D_z', 2]]) }, 'D_z'],
    [
      'switched off: the one the toggle switched off, before data',
      [made, { ...imported, enabled: false }],
      { uses: new Map([['MON', 3]]), remembered: new Set(['D_m']) },
      'D_m',
    ],
    ['alike in everything: the first, or the last when asked', [made, { ...made, id: 'D_n' }], {}, 'D_m'],
    ['alike in everything, the last', [made, { ...made, id: 'D_n' }], { last: true }, 'D_n'],
  ])('%s', (_, days, choice, id) => {
    expect(mondayOf(days as Day[], choice)).toBe(id);
  });

  it('counts the marks, locks, periods and placed sessions that name each day', () => {
    const uses = dayUses(
      emptySnapshot({
        unavailabilities: [{ ...mark, id: 'u', resource: 'teacher', resource_id: 't', period_id: 'P1', hard: true, weight: 0 }],
        locks: [{ ...mark, id: 'l', activity_id: 'a', period_id: 'P1', room_id: null }],
        periods: [p('D_m', 'x', 540, 600)],
      }),
    );
    expect([...uses]).toEqual([
      ['MON', 2],
      ['D_m', 1],
    ]);
  });

  it('lists every day of each weekday', () => {
    expect(weekdayTwins([made, imported, day('T', 'TUE', 1)]).map((l) => l.map((d) => d.id))).toEqual([['D_m', 'MON'], ['T'], [], [], [], [], []]);
  });
});

describe('a block length keeps a pause between classes as a break', () => {
  // 1ª to 3ª of 55, a pause 10:45–11:15, 4ª and 5ª of 55.
  const gapped = [t('a', hm(8), hm(8, 55)), t('b', hm(8, 55), hm(9, 50)), t('c', hm(9, 50), hm(10, 45)), t('d', hm(11, 15), hm(12, 10)), t('e', hm(12, 10), hm(13, 5))];
  const rows = (list: readonly TemplateSlot[]) => list.map((x) => [x.id, x.kind, x.label, x.start_min, x.end_min]);
  let n = 0;
  const fresh = () => 'pause' + n++;

  it.each([
    [
      'a pause becomes a "Descanso" of its length',
      gapped,
      [
        ['a', 'slot', '1ª', hm(8), hm(8, 50)],
        ['b', 'slot', '2ª', hm(8, 50), hm(9, 40)],
        ['c', 'slot', '3ª', hm(9, 40), hm(10, 30)],
        ['pause0', 'break', 'Descanso', hm(10, 30), hm(11)],
        ['d', 'slot', '4ª', hm(11), hm(11, 50)],
        ['e', 'slot', '5ª', hm(11, 50), hm(12, 40)],
      ],
    ],
    [
      'a break at either end goes, two side by side become one',
      [t('r0', hm(7, 30), hm(8), 'break'), t('a', hm(8), hm(8, 55)), t('r1', hm(8, 55), hm(9, 5), 'break'), t('r2', hm(9, 5), hm(9, 25), 'break', 'Patio'), t('b', hm(9, 25), hm(10, 20)), t('r3', hm(10, 20), hm(10, 50), 'break')],
      [
        ['a', 'slot', '1ª', hm(8), hm(8, 50)],
        ['r2', 'break', 'Patio', hm(8, 50), hm(9, 20)],
        ['b', 'slot', '2ª', hm(9, 20), hm(10, 10)],
      ],
    ],
  ])('%s', (_, template, expected) => {
    n = 0;
    const s = emptySnapshot({ days: [day('MON', 'MON', 0)], template_slots: template });
    expect(rows(blockGridPayload(s, 50, fresh).templateSlots)).toEqual(expected);
  });

  it('in custom mode, day by day, with new ids unique across days', () => {
    n = 0;
    const s = emptySnapshot({
      project: project({ grid_mode: 'custom' }),
      days: [day('MON', 'MON', 0), day('TUE', 'TUE', 1)],
      periods: [p('MON', 'm1', hm(8), hm(9)), p('MON', 'm2', hm(9, 30), hm(10, 30)), p('TUE', 't1', hm(8), hm(9)), p('TUE', 't2', hm(9, 15), hm(10, 15))],
    });
    const out = blockGridPayload(s, 45, fresh).periods;
    expect(out.map((x) => [x.day_id, x.id, x.kind, x.start_min, x.end_min])).toEqual([
      ['MON', 'm1', 'slot', hm(8), hm(8, 45)],
      ['MON', 'pause0', 'break', hm(8, 45), hm(9, 15)],
      ['MON', 'm2', 'slot', hm(9, 15), hm(10)],
      ['TUE', 't1', 'slot', hm(8), hm(8, 45)],
      ['TUE', 'pause1', 'break', hm(8, 45), hm(9)],
      ['TUE', 't2', 'slot', hm(9), hm(9, 45)],
    ]);
  });

  it.each([
    [
      'a pause becomes a break, a break at the end goes',
      [...gapped, t('z', hm(13, 5), hm(13, 35), 'break')],
      'Cada clase pasará a durar 50 min. 1 pausa(s) de 30 min entre clases quedarán como descanso(s). ' +
        'Se quitarán 1 descanso(s) sobrante(s): al principio o al final del día, o pegados a otro.',
    ],
    ['no break at all', gapped.slice(0, 3), 'Cada clase pasará a durar 50 min.'],
    [
      'a hole of 20 beside "Recreo" of 30 is folded into it',
      [t('a', hm(8), hm(8, 55)), t('r', hm(8, 55), hm(9, 25), 'break', 'Recreo'), t('b', hm(9, 45), hm(10, 40)), t('p', hm(10, 40), hm(10, 50), 'break', 'Patio'), t('c', hm(10, 50), hm(11, 45))],
      'Cada clase pasará a durar 50 min. «Recreo» pasará de 30 a 50 min. Los demás descansos conservan su duración.',
    ],
    [
      'breaks that keep their length',
      [t('a', hm(8), hm(8, 55)), t('r', hm(8, 55), hm(9, 25), 'break', 'Recreo'), t('b', hm(9, 25), hm(10, 20))],
      'Cada clase pasará a durar 50 min. Los descansos conservan su duración.',
    ],
  ])('the question says what happens to each break that changes: %s', (_, template, note) => {
    n = 0;
    const s = emptySnapshot({ days: [day('MON', 'MON', 0)], template_slots: template });
    expect(blockChangeNote(s, blockGridPayload(s, 50, fresh), 50)).toBe(note);
  });

  it('alike changes on several days are said once, with the number of days', () => {
    n = 0;
    const dayOf = (d: string) => [
      p(d, d + 'a', hm(8), hm(9)),
      { ...t(d + 'r', hm(9), hm(9, 30), 'break', 'Recreo'), day_id: d },
      p(d, d + 'b', hm(9, 50), hm(10, 50)),
    ];
    const s = emptySnapshot({
      project: project({ grid_mode: 'custom' }),
      days: [day('MON', 'MON', 0), day('TUE', 'TUE', 1)],
      periods: [...dayOf('MON'), ...dayOf('TUE')],
    });
    expect(blockChangeNote(s, blockGridPayload(s, 50, fresh), 50)).toBe('Cada clase pasará a durar 50 min. «Recreo» pasará de 30 a 50 min (en 2 días).');
  });
});

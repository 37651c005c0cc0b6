import { describe, expect, it } from 'vitest';
import type { Activity } from '../client/records';
import { emptySnapshot } from '../testing/snapshots';
import { loadContext, teacherLimit } from './loadLimits';
import {
  cappedNumberRule,
  deleteQuestion,
  departmentOptions,
  entityPillText,
  numberRule,
  parseFeatures,
  teacherMaxCap,
  teacherPillTexts,
  weekSessionCap,
} from './resourceTables';
import type { LoadContext } from './loadLimits';

const act = (id: string, change: Partial<Activity>): Activity => ({
  id,
  group_id: null,
  subject_id: null,
  teacher_id: null,
  hours_per_week: 1,
  block_size: 1,
  room_required: [],
  room_fixed: null,
  position: 0,
  ...change,
});

describe('number rule', () => {
  it.each([
    ['2.7', 2],
    ['-3', 0],
    ['', null],
    ['   ', null],
    ['abc', null],
    ['12', 12],
    ['0', 0],
  ])('%j reads %j', (text, value) => {
    expect(numberRule(text)).toBe(value);
  });

  it.each([
    ['99999999999', 30],
    ['30', 30],
    ['29.9', 29],
    ['-3', 0],
    ['', null],
  ])('bounded by what the week holds (30): %j reads %j', (text, value) => {
    expect(cappedNumberRule(30)(text)).toBe(value);
  });
});

describe('what a week can hold', () => {
  const ctx = (change: Partial<LoadContext>): LoadContext => ({
    unitIsHours: true,
    meanMin: 55,
    available: 30,
    globalTeacherMax: null,
    blocked: new Map(),
    ...change,
  });
  it.each([
    ['30 cells of 55 min, limit in hours: 27.5 h rounds up', ctx({}), 28, 30],
    ['limit in sessions', ctx({ unitIsHours: false }), 30, 30],
    ['hours without slot times are read as sessions', ctx({ meanMin: null }), 30, 30],
    ['no teaching cell: the hours of a week', ctx({ available: 0, meanMin: null }), 168, 168],
  ])('%s', (_, c, teacherCap, sessionCap) => {
    expect([teacherMaxCap(c), weekSessionCap(c)]).toEqual([teacherCap, sessionCap]);
  });
});

it.each([
  [' lab ,  taller,,  ', ['lab', 'taller']],
  ['', []],
  ['a,b , c', ['a', 'b', 'c']],
])('features of %j', (text, list) => {
  expect(parseFeatures(text)).toEqual(list);
});

it('departments: each once, blanks left out, code-unit order', () => {
  const t = (department: string | null) => ({ id: 'x', name: 'x', color: null, max_hours: null, department });
  expect(departmentOptions([t('Matemáticas'), t('Lengua'), t('Matemáticas'), t(null), t('  '), t('Ética')])).toEqual([
    'Lengua',
    'Matemáticas',
    'Ética',
  ]);
});

describe('delete questions', () => {
  const s = emptySnapshot({
    activities: [
      act('a1', { teacher_id: 't', group_id: 'g', room_fixed: 'r', subject_id: 's', hours_per_week: 4 }),
      act('a2', { teacher_id: 't', group_id: 'g', subject_id: 's', hours_per_week: 3 }),
    ],
  });
  const e = (id: string) => ({ id, name: 'X' }) as never;
  it.each([
    ['teacher', 't', 'Borrar a «X»', 'Tiene 2 actividad(es) asignada(s). Al borrar al profesor, esas actividades quedarán sin profesor (se conservan sus sesiones colocadas). También se borrará su disponibilidad y sus reglas. No se puede deshacer.', 'Borrar profesor'],
    ['teacher', 'other', 'Borrar a «X»', 'Se borrará el profesor, su disponibilidad y sus reglas. No se puede deshacer.', 'Borrar profesor'],
    ['group', 'g', 'Borrar «X»', 'Tiene 2 actividad(es) con 7 sesiones. Al borrar el grupo se eliminarán esas actividades; los horarios ya guardados, también el activo, conservan sus sesiones colocadas y la próxima generación ya no las incluirá. No se puede deshacer.', 'Borrar grupo'],
    ['group', 'other', 'Borrar «X»', 'Se borrará el grupo. No se puede deshacer.', 'Borrar grupo'],
    ['room', 'r', 'Borrar «X»', 'Tiene 1 actividad(es) fijada(s) (4 sesiones). Al borrar el aula, esas sesiones quedarán sin aula fija. También se borrará su disponibilidad y sus reglas. No se puede deshacer.', 'Borrar aula'],
    ['room', 'other', 'Borrar «X»', 'Se borrará el aula, su disponibilidad y sus reglas. No se puede deshacer.', 'Borrar aula'],
    ['subject', 's', 'Borrar «X»', 'Se usa en 2 actividad(es) (7 sesiones). Al borrarla, esas actividades quedarán sin asignatura (se conservan sus sesiones colocadas). No se puede deshacer.', 'Borrar asignatura'],
    ['subject', 'other', 'Borrar «X»', 'Se borrará la asignatura. No se puede deshacer.', 'Borrar asignatura'],
  ] as const)('%s %s', (kind, id, title, message, confirmLabel) => {
    expect(deleteQuestion(kind, e(id), s)).toEqual({ title, message, confirmLabel });
  });
});

describe('teacher pill', () => {
  // Three activities of 4 sessions and a support of 2 hours: a load of 14.
  const days = [{ id: 'd', code: 'MON', label: 'Lunes', position: 0, enabled: true }];
  const slots = (lengths: (number | null)[]) =>
    lengths.map((l, i) => ({ id: 'p' + i, label: '', position: i, start_min: l === null ? null : 480 + i * 60, end_min: l === null ? null : 480 + i * 60 + l, kind: 'slot' as const }));
  const base = (lengths: (number | null)[], unit: 'hours' | 'sessions', globalMax: number | null) =>
    emptySnapshot({
      days,
      template_slots: slots(lengths),
      preferences: { ...emptySnapshot().preferences, teacher_load_unit: unit, teacher_max_hours: globalMax },
    });
  const teacher = (max: number | null) => ({ id: 't', name: 'Ana', color: null, department: null, max_hours: max });
  const many = (n: number) => Array.from({ length: n }, () => 55);
  it.each([
    ['hours, every period 55 min, no maximum', base(many(20), 'hours', null), null, '12 h 50 min', '14 ses.', false],
    ['hours, a maximum of 12', base(many(20), 'hours', null), 12, '12 h 50 min / 12 h', '14 ses.', true],
    ['sessions, a maximum of 20', base(many(20), 'sessions', null), 20, '14 ses. / 20 ses.', null, false],
    ['hours, a period without times', base([...many(19), null], 'hours', null), 12, '14 ses. / 12 ses.', null, true],
    ['hours, the global maximum inherited', base(many(20), 'hours', 13), null, '12 h 50 min / 13 h', '14 ses.', false],
  ])('%s', (_, snapshot, max, main, sub, over) => {
    const ctx = loadContext(snapshot);
    const check = teacherLimit(teacher(max), 14, ctx);
    expect(teacherPillTexts(14, check, ctx.unitIsHours)).toEqual({ main, sub });
    expect(check.over).toBe(over);
  });
});

it.each([
  [5, 30, '5/30'],
  [5, 0, '5'],
])('group pill %i of %i reads %s', (load, limit, text) => {
  expect(entityPillText(load, limit)).toBe(text);
});


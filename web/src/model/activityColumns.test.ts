import { describe, expect, it } from 'vitest';
import { activityColumns, minTableWidth, otherMinWidth, subjectWantWidth } from './activityColumns';

const views = [
  ['by group', 'group', false, ['grip', 'subject', 'teacher', 'hours', 'room', 'support', 'availability', 'maxPerDay', 'delete']],
  ['by teacher', 'teacher', false, ['grip', 'subject', 'group', 'hours', 'room', 'support', 'availability', 'maxPerDay', 'delete']],
  ['by room', 'room', false, ['grip', 'subject', 'group', 'teacher', 'hours', 'support', 'availability', 'maxPerDay', 'delete']],
  ['a pseudo-entry', 'group', true, ['grip', 'subject', 'group', 'teacher', 'hours', 'room', 'support', 'availability', 'maxPerDay', 'delete']],
] as const;

describe.each(views)('the "Sesiones" columns %s', (_, axis, pseudo, keys) => {
  it.each([
    ['the standard window', 1014, false],
    ['the standard window in block mode', 1014, true],
    ['a wide window', 1240, false],
    ['the smallest window', 654, false],
  ])('in %s: the subject has its room, the others theirs, nothing left over', (__, available, blocksOn) => {
    const { columns, tableWidth } = activityColumns({ axis, pseudo, blocksOn, available });
    const want = blocksOn ? [...keys.slice(0, keys.indexOf('hours') + 1), 'block', ...keys.slice(keys.indexOf('hours') + 1)] : keys;
    expect(columns.map((c) => c.key)).toEqual(want);
    expect(columns.reduce((a, c) => a + c.width, 0)).toBe(tableWidth);
    expect(tableWidth).toBeGreaterThanOrEqual(Math.max(available, minTableWidth));
    const width = (k: string) => columns.find((c) => c.key === k)!.width;
    expect(width('subject')).toBeGreaterThanOrEqual(subjectWantWidth);
    for (const k of ['group', 'teacher', 'room'].filter((x) => want.includes(x as never))) expect(width(k)).toBeGreaterThanOrEqual(otherMinWidth);
    expect(width('availability')).toBe(136);
  });
});

it('at the standard window size the three views fit without sideways scrolling', () => {
  for (const [, axis, pseudo] of views.filter((v) => !v[2])) {
    expect(activityColumns({ axis, pseudo, blocksOn: false, available: 1014 }).tableWidth).toBe(1014);
  }
});

it('a wide table gives the subject its share and the teacher more than the room', () => {
  const { columns } = activityColumns({ axis: 'group', pseudo: false, blocksOn: false, available: 2200 });
  const width = (k: string) => columns.find((c) => c.key === k)!.width;
  expect(width('subject')).toBeGreaterThan(subjectWantWidth);
  expect(width('teacher')).toBeGreaterThan(width('room'));
});

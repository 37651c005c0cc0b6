import { describe, expect, it } from 'vitest';
import { activityColumns, controlWidths, nameNeeds } from './activityColumns';

const views = [
  ['by group', 'group', false, ['grip', 'subject', 'teacher', 'hours', 'room', 'support', 'availability', 'maxPerDay', 'delete'], ['grip', 'subject', 'teacher']],
  ['by teacher', 'teacher', false, ['grip', 'subject', 'group', 'hours', 'room', 'support', 'availability', 'maxPerDay', 'delete'], ['grip', 'subject', 'group']],
  ['by room', 'room', false, ['grip', 'subject', 'group', 'teacher', 'hours', 'support', 'availability', 'maxPerDay', 'delete'], ['grip', 'subject', 'group', 'teacher']],
  [
    'a pseudo-entry',
    'group',
    true,
    ['grip', 'subject', 'group', 'teacher', 'hours', 'room', 'support', 'availability', 'maxPerDay', 'delete'],
    ['grip', 'subject', 'group', 'teacher'],
  ],
] as const;

// The inner widths of the table's box at the window sizes the page is held to.
const boxes = { '960 × 600': 654, '1024 × 700': 718, '1320 × 840': 1014, '1366 × 768': 1060 };

describe.each(views)('the "Sesiones" columns %s', (_, axis, pseudo, keys, stuck) => {
  it.each(Object.entries(boxes).flatMap(([size, available]) => [[size, available, false] as const, [size + ' in block mode', available, true] as const]))(
    'at %s: every column at least its least width, the leading ones kept in view',
    (__, available, blocksOn) => {
      const { columns, tableWidth } = activityColumns({ axis, pseudo, blocksOn, available });
      const want = blocksOn ? [...keys.slice(0, keys.indexOf('hours') + 1), 'block', ...keys.slice(keys.indexOf('hours') + 1)] : keys;
      expect(columns.map((c) => c.key)).toEqual(want);
      expect(columns.reduce((a, c) => a + c.width, 0)).toBe(tableWidth);
      expect(tableWidth).toBeGreaterThanOrEqual(available);
      for (const c of columns) expect(c.width).toBeGreaterThanOrEqual(nameNeeds[c.key]?.min ?? (controlWidths[c.key] as number));
      let left = 0;
      expect(columns.filter((c) => c.stickyLeft !== null).map((c) => c.key)).toEqual(stuck);
      for (const c of columns.filter((x) => x.stickyLeft !== null)) {
        expect(c.stickyLeft).toBe(left);
        left += c.width;
      }
    },
  );
});

it.each([
  ['1320 × 840', 1014],
  ['1366 × 768', 1060],
])('at %s the three views fit in block mode, every name column with the width it wants', (_, available) => {
  for (const [, axis, pseudo] of views.filter((v) => !v[2])) {
    const { columns, tableWidth } = activityColumns({ axis, pseudo, blocksOn: true, available });
    expect(tableWidth).toBe(available);
    for (const c of columns) if (nameNeeds[c.key]) expect(c.width).toBeGreaterThanOrEqual(nameNeeds[c.key]!.want);
  }
});

it('a wide table gives the subject and the teacher more than the room', () => {
  const { columns } = activityColumns({ axis: 'room', pseudo: false, blocksOn: false, available: 2200 });
  const width = (k: string) => columns.find((c) => c.key === k)!.width;
  expect(width('subject')).toBeGreaterThan(width('group'));
  expect(width('teacher')).toBeGreaterThan(width('group'));
});

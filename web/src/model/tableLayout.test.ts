import { describe, expect, it } from 'vitest';
import { fitColumns, type ColumnNeed } from './tableLayout';

// A name column that grows, then a department, a limit and a delete column.
const cols: ColumnNeed[] = [
  { want: 180, min: 180, grow: 1 },
  { want: 180, min: 140 },
  { want: 118, min: 110 },
  { want: 44, min: 44 },
];

describe('fitColumns', () => {
  it.each([
    ['room to spare: the name takes it', 1000, [658, 180, 118, 44], 1000, false],
    ['just what the columns want', 522, [180, 180, 118, 44], 522, false],
    ['short by 24: the other columns give way, the name keeps its width', 498, [180, 160, 114, 44], 498, false],
    ['at the least widths', 474, [180, 140, 110, 44], 474, false],
    ['short of the least widths: least widths, the table scrolls', 400, [180, 140, 110, 44], 474, true],
    ['not measured yet (0)', 0, [180, 140, 110, 44], 474, true],
  ])('%s', (_, available, widths, tableWidth, scrolls) => {
    const layout = fitColumns(cols, available);
    expect(layout).toEqual({ widths, tableWidth, scrolls });
    expect(layout.widths.reduce((a, b) => a + b, 0)).toBe(tableWidth);
  });

  it('two growing columns share by weight, and give way after the others, down to their least', () => {
    const two: ColumnNeed[] = [
      { want: 160, min: 120, grow: 2 },
      { want: 160, min: 120, grow: 1 },
      { want: 100, min: 80 },
    ];
    expect(fitColumns(two, 720).widths).toEqual([360, 260, 100]);
    expect(fitColumns(two, 400).widths).toEqual([160, 160, 80]);
    expect(fitColumns(two, 360).widths).toEqual([140, 140, 80]);
    expect(fitColumns(two, 320).widths).toEqual([120, 120, 80]);
  });
});

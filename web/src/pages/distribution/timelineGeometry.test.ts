import { describe, expect, it } from 'vitest';
import type { ScopeSlot } from '../../model/gridEditor';
import { editScope } from '../../model/gridEditor';
import { insertSlotAt, isBreak, resizeSlot, timedSlots } from '../../model/gridModel';
import {
  blockBox,
  deletionWrites,
  insertionTarget,
  listWrites,
  pointerMinute,
  positionWrites,
  settleEdit,
  snapMinute,
  withPositions,
} from './timelineGeometry';

const s = (id: string, start: number | null, end: number | null, kind: 'slot' | 'break' = 'slot', label = ''): ScopeSlot => ({
  id,
  label,
  position: 0,
  start_min: start,
  end_min: end,
  kind,
});
// 08:00–09:00, 09:00–10:00, break 10:00–10:30, 10:30–11:30, 11:30–12:30
const day = [s('a', 480, 540), s('b', 540, 600), s('x', 600, 630, 'break'), s('c', 630, 690), s('d', 690, 750)];

describe('insertion target', () => {
  it.each([
    ['inside the break merges into it', 615, { index: 2, mergeId: 'x' }],
    ['near 09:00 goes between the 1st and 2nd', 545, { index: 1, mergeId: null }],
    ['near the end takes the last point, never the end', 760, { index: 4, mergeId: null }],
    ['before the day takes the first point, never the start', 300, { index: 1, mergeId: null }],
  ])('%s', (_, minute, target) => {
    expect(insertionTarget(day, minute, 450)).toEqual(target);
  });

  it('halfway between two points takes the earlier one', () => {
    expect(insertionTarget([s('a', 600, 630), s('b', 630, 660), s('c', 660, 690)], 645, 450)).toEqual({ index: 1, mergeId: null });
  });

  it('no insertion point gives the end of the list', () => {
    expect(insertionTarget([s('a', 480, 540)], 500, 450)).toEqual({ index: 1, mergeId: null });
  });
});

describe('commit rules', () => {
  it('a list: removals first, then new or changed slots (position not compared)', () => {
    const next = [{ ...day[0], position: 9 }, { ...day[1], label: 'Otra' }, s('new', 600, 630, 'break'), day[3]];
    expect(listWrites(day, next, ['x'])).toEqual({ remove: ['x'], write: [next[1], next[2]] });
  });

  it('positions: only the slots that moved, with their displayed label', () => {
    const pos = new Map<string, [number, number]>([
      ['a', [480, 540]],
      ['b', [545, 605]],
      ['gone', [0, 10]],
    ]);
    expect(positionWrites(day, pos)).toEqual({ remove: [], write: [{ ...day[1], start_min: 545, end_min: 605 }] });
  });
});

describe('geometry', () => {
  const g = { left: 100, width: 600, span: 300, rangeMin: 450 };
  it.each([
    [100, 450],
    [400, 600],
    [50, 450],
    [900, 750],
  ])('x %i is minute %i', (x, m) => expect(pointerMinute(g, x)).toBe(m));

  it.each([
    [547, 15, 540],
    [547.5, 15, 555],
    [497, 5, 495],
    [497.5, 5, 500],
  ])('%f snapped to %i is %i', (m, snap, out) => expect(snapMinute(m, snap)).toBe(out));

  it('a block without times sits at the range start, an hour long; never narrower than 2 %', () => {
    expect(blockBox(null, null, 450, 750)).toEqual({ left: 0, width: 20 });
    expect(blockBox(500, 501, 450, 750).width).toBe(2);
  });
});

// The stored day after an edit: the rows before it, less the removals, with
// the writes laid over them.
function storedAfter(stored: readonly ScopeSlot[], w: { remove: string[]; write: ScopeSlot[] }): ScopeSlot[] {
  const rows = new Map(stored.filter((x) => !w.remove.includes(x.id)).map((x) => [x.id, x]));
  for (const x of w.write) rows.set(x.id, x);
  return timedSlots([...rows.values()]);
}
const shape = (rows: readonly ScopeSlot[]) => rows.map((x) => [isBreak(x) ? x.label || 'Descanso' : x.id, x.start_min, x.end_min]);
// What no stored day may hold: two rows that overlap, a break at either end,
// two breaks side by side.
function faults(rows: readonly ScopeSlot[]): string[] {
  const out: string[] = [];
  if (rows.length > 0 && isBreak(rows[0])) out.push('empieza con un descanso');
  if (rows.length > 0 && isBreak(rows[rows.length - 1])) out.push('acaba con un descanso');
  rows.forEach((x, i) => {
    const prev = rows[i - 1];
    if (!prev) return;
    if ((x.start_min as number) < (prev.end_min as number)) out.push(prev.id + ' y ' + x.id + ' se solapan');
    if (isBreak(prev) && isBreak(x) && x.start_min === prev.end_min) out.push(prev.id + ' y ' + x.id + ' pegados');
  });
  return out;
}

describe('an edit deletes, with its writes, every row its result no longer holds', () => {
  // 1ª 09:00–10:00, "Recreo", 2ª 10:30–11:30, "Patio", 3ª 12:00–13:00.
  const school = [
    s('c1', 540, 600),
    s('rec', 600, 630, 'break', 'Recreo'),
    s('c2', 630, 690),
    s('pat', 690, 720, 'break', 'Patio'),
    s('c3', 720, 780),
  ];
  // 1ª 09:00–10:00, a hole, 2ª 10:30–11:30, 3ª 11:30–12:30.
  const holed = [s('c1', 540, 600), s('c2', 630, 690), s('c3', 690, 750)];
  let n = 0;
  const fresh = () => 'hold' + n++;
  const editOf = (stored: ScopeSlot[]) => editScope(stored, fresh);

  it.each([
    [
      'the 2ª between two breaks: they merge into one, "Patio" goes',
      school,
      'c2',
      [['c1', 540, 600], ['Recreo', 600, 660], ['c3', 660, 720]],
      ['c2', 'pat'],
    ],
    ['the last class after a break: the break goes too', school, 'c3', [['c1', 540, 600], ['Recreo', 600, 630], ['c2', 630, 690]], ['c3', 'pat']],
    [
      'the first class before a break: the break goes, the rest starts where it started',
      school,
      'c1',
      [['c2', 600, 660], ['Patio', 660, 690], ['c3', 690, 750]],
      ['c1', 'rec'],
    ],
    ['the 1ª before a hole: the 2ª keeps 10:30', holed, 'c1', [['c2', 630, 690], ['c3', 690, 750]], ['c1']],
    ['the 3ª after a hole: the others stay', holed, 'c3', [['c1', 540, 600], ['c2', 630, 690]], ['c3']],
  ])('delete %s', (_, stored, id, expected, removed) => {
    n = 0;
    const w = deletionWrites(stored, editOf(stored), id);
    const rows = storedAfter(stored, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
    expect(w.remove.filter((x) => stored.some((y) => y.id === x)).sort()).toEqual([...removed].sort());
  });

  it.each([
    [
      'the 2ª turned into a break between "Recreo" and "Patio": one break of all three',
      (w: ScopeSlot[]) => w.map((x) => (x.id === 'c2' ? { ...x, kind: 'break' as const, label: '' } : x)),
      [['c1', 540, 600], ['Recreo', 600, 720], ['c3', 720, 780]],
    ],
    [
      'a break dropped next to another: they merge',
      (w: ScopeSlot[]) => insertSlotAt(w, s('new', 0, 30, 'break'), 2).slots,
      [['c1', 540, 600], ['Recreo', 600, 660], ['c2', 660, 720], ['Patio', 720, 750], ['c3', 750, 810]],
    ],
    [
      'the 1ª ten minutes longer from its right edge: everything after it moves on',
      (w: ScopeSlot[]) => withPositions(w, resizeSlot(w, 'c1', 70, 'r', { minDur: 5, dayMin: 0, dayMax: 1439 }).pos),
      [['c1', 540, 610], ['Recreo', 610, 640], ['c2', 640, 700], ['Patio', 700, 730], ['c3', 730, 790]],
    ],
  ])('%s', (_, edit, expected) => {
    const w = settleEdit(school, edit(school), []);
    const rows = storedAfter(school, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
  });

  it.each([
    ['a break at the start', [s('b0', 480, 510, 'break'), s('c1', 510, 570), s('c2', 570, 630)], [['c1', 510, 570], ['c2', 570, 630]]],
    ['a break at the end', [s('c1', 510, 570), s('c2', 570, 630), s('b9', 630, 660, 'break')], [['c1', 510, 570], ['c2', 570, 630]]],
    [
      'two breaks side by side',
      [s('c1', 510, 570), s('b1', 570, 590, 'break'), s('b2', 590, 600, 'break', 'Patio'), s('c2', 600, 660)],
      [['c1', 510, 570], ['Patio', 570, 600], ['c2', 600, 660]],
    ],
    ['two classes that overlap', [s('c1', 510, 570), s('c2', 550, 610), s('c3', 610, 670)], [['c1', 510, 570], ['c2', 570, 630], ['c3', 630, 690]]],
  ])('a stored day with %s is set right by the next edit of it, a shift of the day', (_, stored, expected) => {
    const moved = withPositions(stored, new Map(stored.map((x) => [x.id, [x.start_min as number, x.end_min as number] as const])));
    const rows = storedAfter(stored, settleEdit(stored, moved, []));
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
  });
});

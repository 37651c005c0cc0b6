import { describe, expect, it } from 'vitest';
import type { ScopeSlot } from './gridEditor';
import { applyEdit, editScope, type EditResult, type GridEdit } from './gridEdits';
import { isBreak, renumberSlots, timedSlots } from './gridModel';
import { hm, gridRow as s } from '../testing/snapshots';


// The stored day after an edit: the rows before it, less the removals, with
// the writes laid over them.
function storedAfter(stored: readonly ScopeSlot[], w: EditResult): ScopeSlot[] {
  const rows = new Map(stored.filter((x) => !w.remove.includes(x.id)).map((x) => [x.id, x]));
  for (const x of w.write) rows.set(x.id, x);
  return timedSlots([...rows.values()]);
}
// Classes by id; breaks by id and the name they show.
const shape = (rows: readonly ScopeSlot[]) =>
  rows.map((x) => [isBreak(x) ? x.id + ' ' + (x.label || 'Descanso') : x.id, x.start_min, x.end_min]);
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

let n = 0;
const fresh = () => 'new' + n++;
const edit = (stored: readonly ScopeSlot[], e: GridEdit) => {
  n = 0;
  return applyEdit(renumberSlots(stored as ScopeSlot[]), e, fresh);
};

// "Acogida" 08:00–08:15 (a first period that is a break, as some documents
// import), 1ª 08:15–09:15, 2ª 09:15–10:15, 3ª 10:15–11:15.
const welcomed = [s('acog', hm(8), hm(8, 15), 'break', 'Acogida'), s('c1', hm(8, 15), hm(9, 15)), s('c2', hm(9, 15), hm(10, 15)), s('c3', hm(10, 15), hm(11, 15))];
// 1ª 09:00–10:00, "Recreo", 2ª 10:30–11:30, 3ª 11:30–12:30.
const recess = [s('c1', hm(9), hm(10)), s('rec', hm(10), hm(10, 30), 'break', 'Recreo'), s('c2', hm(10, 30), hm(11, 30)), s('c3', hm(11, 30), hm(12, 30))];
// 1ª 09:00–10:00, "Recreo", 2ª 10:30–11:30, "Patio", 3ª 12:00–13:00.
const school = [
  s('c1', hm(9), hm(10)),
  s('rec', hm(10), hm(10, 30), 'break', 'Recreo'),
  s('c2', hm(10, 30), hm(11, 30)),
  s('pat', hm(11, 30), hm(12), 'break', 'Patio'),
  s('c3', hm(12), hm(13)),
];
// 1ª 09:00–10:00, a hole, 2ª 10:30–11:30, 3ª 11:30–12:30.
const holed = [s('c1', hm(9), hm(10)), s('c2', hm(10, 30), hm(11, 30)), s('c3', hm(11, 30), hm(12, 30))];
// 1ª 09:00–10:00, a hole, 2ª 10:30–11:30, "Recreo" 11:30–12:00, 3ª 12:00–13:00.
const holedRecess = [s('c1', hm(9), hm(10)), s('c2', hm(10, 30), hm(11, 30)), s('rec', hm(11, 30), hm(12), 'break', 'Recreo'), s('c3', hm(12), hm(13))];
// 1ª, "Recreo", 2ª, 3ª, then "Salida" (a break at the end, as imported).
const trailing = [...recess, s('out', hm(12, 30), hm(13), 'break', 'Salida')];
// 1ª, "Recreo", 2ª, 3ª, then a class without times.
const untimed = [...recess, s('u', null, null)];

describe('deleting a row closes up after it; the rows before it keep their times', () => {
  it.each([
    ['the 3ª after a leading break: the break goes, 1ª and 2ª stay', welcomed, 'c3', [['c1', hm(8, 15), hm(9, 15)], ['c2', hm(9, 15), hm(10, 15)]], ['acog', 'c3']],
    ['the 1ª after a leading break: the 2ª and 3ª move up into its place', welcomed, 'c1', [['c2', hm(8, 15), hm(9, 15)], ['c3', hm(9, 15), hm(10, 15)]], ['acog', 'c1']],
    ['the 1ª before "Recreo": the break goes, the 2ª keeps 10:30', recess, 'c1', [['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]], ['c1', 'rec']],
    ['the 1ª before "Recreo" and "Patio": the rest stays', school, 'c1', [['c2', hm(10, 30), hm(11, 30)], ['pat Patio', hm(11, 30), hm(12)], ['c3', hm(12), hm(13)]], ['c1', 'rec']],
    ['the 2ª between two breaks: they merge into the first, "Patio" goes', school, 'c2', [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(11)], ['c3', hm(11), hm(12)]], ['c2', 'pat']],
    ['the last class after a break: the break goes too', school, 'c3', [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)]], ['c3', 'pat']],
    ['the 1ª before a hole: the 2ª keeps 10:30', holed, 'c1', [['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]], ['c1']],
    ['the 3ª after a hole: the others stay', holed, 'c3', [['c1', hm(9), hm(10)], ['c2', hm(10, 30), hm(11, 30)]], ['c3']],
    [
      'the 2ª after a hole, before "Recreo": the hole joins "Recreo", which keeps its id and name',
      holedRecess,
      'c2',
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(11)], ['c3', hm(11), hm(12)]],
      ['c2'],
    ],
  ])('%s', (_, stored, id, expected, removed) => {
    const w = edit(stored, { kind: 'delete', id });
    const rows = storedAfter(stored, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
    expect([...w.remove].sort()).toEqual([...removed].sort());
    expect(w.lostClasses).toEqual([]);
  });
});

describe('every other edit: merges keep the stored break, a class turned into a break is reported when it goes', () => {
  it.each<[string, ScopeSlot[], GridEdit, (string | number)[][], string[], string[]]>([
    [
      'the 2ª turned into a break after a hole and before "Recreo": one "Recreo" 10:00–12:00',
      holedRecess,
      { kind: 'set-kind', id: 'c2', to: 'break', blockMinutes: null },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(12)], ['c3', hm(12), hm(13)]],
      ['c2'],
      ['c2'],
    ],
    [
      '"Recreo" dragged into the hole: it fills the hole and keeps its id and name',
      holedRecess,
      { kind: 'move-break', id: 'rec', index: 1 },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(11)], ['c2', hm(11), hm(12)], ['c3', hm(12), hm(13)]],
      [],
      [],
    ],
    [
      'a new break dropped into the hole: one break, 30 minutes longer than the hole',
      holedRecess,
      { kind: 'place-break', slot: s('put', 0, 30, 'break', 'Descanso'), index: 1 },
      [['c1', hm(9), hm(10)], ['put Descanso', hm(10), hm(11)], ['c2', hm(11), hm(12)], ['rec Recreo', hm(12), hm(12, 30)], ['c3', hm(12, 30), hm(13, 30)]],
      [],
      [],
    ],
    [
      'the 3ª turned into a break before a trailing break: both go, and the 3ª is reported',
      trailing,
      { kind: 'set-kind', id: 'c3', to: 'break', blockMinutes: null },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)]],
      ['c3', 'out'],
      ['c3'],
    ],
    [
      'the 3ª turned into a break before a class without times: it ends the day and goes, reported',
      untimed,
      { kind: 'set-kind', id: 'c3', to: 'break', blockMinutes: null },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)]],
      ['c3'],
      ['c3'],
    ],
    [
      'the 2ª turned into a break between "Recreo" and "Patio": one break of all three',
      school,
      { kind: 'set-kind', id: 'c2', to: 'break', blockMinutes: null },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(12)], ['c3', hm(12), hm(13)]],
      ['c2', 'pat'],
      ['c2'],
    ],
    [
      'a break dropped next to another: they merge into the stored one',
      school,
      { kind: 'place-break', slot: s('put', 0, 30, 'break'), index: 2 },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(11)], ['c2', hm(11), hm(12)], ['pat Patio', hm(12), hm(12, 30)], ['c3', hm(12, 30), hm(13, 30)]],
      [],
      [],
    ],
    [
      '"Recreo" dragged onto "Patio": "Patio" grows, the dragged break goes',
      school,
      { kind: 'move-break', id: 'rec', index: 2 },
      [['c1', hm(9), hm(10)], ['c2', hm(10), hm(11)], ['pat Patio', hm(11), hm(12)], ['c3', hm(12), hm(13)]],
      ['rec'],
      [],
    ],
    [
      'a break moved to either end of the day: nothing changes',
      school,
      { kind: 'move-break', id: 'rec', index: 0 },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['pat Patio', hm(11, 30), hm(12)], ['c3', hm(12), hm(13)]],
      [],
      [],
    ],
    [
      'the 1ª ten minutes longer from its right edge: everything after it moves on',
      school,
      { kind: 'resize', id: 'c1', edge: 'r', minutes: 70, minDur: 5 },
      [['c1', hm(9), hm(10, 10)], ['rec Recreo', hm(10, 10), hm(10, 40)], ['c2', hm(10, 40), hm(11, 40)], ['pat Patio', hm(11, 40), hm(12, 10)], ['c3', hm(12, 10), hm(13, 10)]],
      [],
      [],
    ],
    [
      'a break turned into a class in block mode takes the block length; the rest moves on',
      school,
      { kind: 'set-kind', id: 'rec', to: 'slot', blockMinutes: 55 },
      [['c1', hm(9), hm(10)], ['rec', hm(10), hm(10, 55)], ['c2', hm(10, 55), hm(11, 55)], ['pat Patio', hm(11, 55), hm(12, 25)], ['c3', hm(12, 25), hm(13, 25)]],
      [],
      [],
    ],
  ])('%s', (_, stored, e, expected, removed, lost) => {
    const w = edit(stored, e);
    const rows = storedAfter(stored, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
    expect([...w.remove].sort()).toEqual([...removed].sort());
    expect(w.lostClasses).toEqual(lost);
  });

  it('the first and the last row cannot become a break: nothing is written', () => {
    for (const id of ['c1', 'c3']) {
      const w = edit(school, { kind: 'set-kind', id, to: 'break', blockMinutes: null });
      expect([w.remove, w.write]).toEqual([[], []]);
    }
  });

  it('writes only the rows that are new or whose times, kind or label changed, removals apart', () => {
    const w = edit(school, { kind: 'resize', id: 'c3', edge: 'r', minutes: 45, minDur: 5 });
    expect(w.write.map((x) => [x.id, x.label, x.start_min, x.end_min])).toEqual([['c3', '3ª', hm(12), hm(12, 45)]]);
    expect(w.remove).toEqual([]);
  });
});

describe('the scope an edit works on', () => {
  // 1ª to 3ª, a hole of 30 minutes, 4ª and 5ª: a recess kept as a pause.
  const gapped = [s('a', hm(8), hm(8, 55)), s('b', hm(8, 55), hm(9, 50)), s('c', hm(9, 50), hm(10, 45)), s('d', hm(11, 15), hm(12, 10)), s('e', hm(12, 10), hm(13, 5))];
  const rows = (list: readonly ScopeSlot[]) => list.map((x) => [x.id, x.kind, x.label, x.position, x.start_min, x.end_min]);

  it.each([
    ['without a hole it is the list itself', [s('a', 540, 600), s('b', 600, 660)], null],
    [
      'a hole between two classes is held by a stand-in of its length, without a name',
      gapped,
      [
        ['a', 'slot', '1ª', 0, hm(8), hm(8, 55)],
        ['b', 'slot', '2ª', 1, hm(8, 55), hm(9, 50)],
        ['c', 'slot', '3ª', 2, hm(9, 50), hm(10, 45)],
        ['__hole__0', 'break', '', 3, hm(10, 45), hm(11, 15)],
        ['d', 'slot', '4ª', 4, hm(11, 15), hm(12, 10)],
        ['e', 'slot', '5ª', 5, hm(12, 10), hm(13, 5)],
      ],
    ],
    [
      'a break before the hole grows over it',
      [s('a', 540, 600), s('r', 600, 620, 'break', 'Patio'), s('b', 630, 690)],
      [['a', 'slot', '1ª', 0, 540, 600], ['r', 'break', 'Patio', 1, 600, 630], ['b', 'slot', '2ª', 2, 630, 690]],
    ],
    [
      'a break after the hole reaches back over it',
      [s('a', 540, 600), s('r', 610, 630, 'break', 'Patio'), s('b', 630, 690)],
      [['a', 'slot', '1ª', 0, 540, 600], ['r', 'break', 'Patio', 1, 600, 630], ['b', 'slot', '2ª', 2, 630, 690]],
    ],
    [
      'overlapping classes are left to the edit; only the hole after them is held',
      [s('a', 540, 600), s('b', 580, 640), s('c', 660, 720)],
      [['a', 'slot', '1ª', 0, 540, 600], ['b', 'slot', '2ª', 1, 580, 640], ['__hole__0', 'break', '', 2, 640, 660], ['c', 'slot', '3ª', 3, 660, 720]],
    ],
  ])('%s', (_, scope, expected) => {
    const out = editScope(scope);
    if (expected === null) expect(out).toBe(scope);
    else expect(rows(out)).toEqual(expected);
  });

  // What each edit leaves at the classes after the hole (4ª and 5ª).
  it.each<[string, GridEdit, (string | number)[][]]>([
    ['the 1ª made 10 minutes shorter from its right edge', { kind: 'resize', id: 'a', edge: 'r', minutes: 45, minDur: 5 }, [['d', hm(11, 5), hm(12)], ['e', hm(12), hm(12, 55)]]],
    ['the 4ª made longer from its right edge', { kind: 'resize', id: 'd', edge: 'r', minutes: 60, minDur: 5 }, [['d', hm(11, 15), hm(12, 15)], ['e', hm(12, 15), hm(13, 10)]]],
    ['a break placed between the 1ª and the 2ª', { kind: 'place-break', slot: s('x', 0, 30, 'break'), index: 1 }, [['d', hm(11, 45), hm(12, 40)], ['e', hm(12, 40), hm(13, 35)]]],
    ['the 5ª deleted', { kind: 'delete', id: 'e' }, [['d', hm(11, 15), hm(12, 10)]]],
  ])('%s: the hole travels as a break, the later classes keep their times or move by the edit alone', (_, e, expected) => {
    const w = edit(gapped, e);
    const rowsAfter = storedAfter(gapped, w);
    expect(rowsAfter.filter((x) => x.id === 'd' || x.id === 'e').map((x) => [x.id, x.start_min, x.end_min])).toEqual(expected);
    expect(faults(rowsAfter)).toEqual([]);
    // A stand-in the edit moves is written as a new "Descanso" under a new id.
    for (const x of w.write.filter((y) => !gapped.some((g) => g.id === y.id) && y.id !== 'x')) expect([x.id, x.label]).toEqual(['new0', 'Descanso']);
  });
});

describe('a stored day that is not tidy is set right by the next edit of it, a shift of the day by nothing', () => {
  it.each([
    ['a break at the start', [s('b0', 480, 510, 'break'), s('c1', 510, 570), s('c2', 570, 630)], [['c1', 510, 570], ['c2', 570, 630]]],
    ['a break at the end', [s('c1', 510, 570), s('c2', 570, 630), s('b9', 630, 660, 'break')], [['c1', 510, 570], ['c2', 570, 630]]],
    [
      'two breaks side by side',
      [s('c1', 510, 570), s('b1', 570, 590, 'break'), s('b2', 590, 600, 'break', 'Patio'), s('c2', 600, 660)],
      [['c1', 510, 570], ['b2 Patio', 570, 600], ['c2', 600, 660]],
    ],
    ['two classes that overlap', [s('c1', 510, 570), s('c2', 550, 610), s('c3', 610, 670)], [['c1', 510, 570], ['c2', 570, 630], ['c3', 630, 690]]],
  ])('%s', (_, stored, expected) => {
    const w = edit(stored, { kind: 'positions', pos: new Map() });
    const rows = storedAfter(stored, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
  });
});

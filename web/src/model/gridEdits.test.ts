import { describe, expect, it } from 'vitest';
import type { ScopeSlot } from './gridEditor';
import { applyEdit, type EditResult, type GridEdit } from './gridEdits';
import { isBreak, renumberSlots, slotLength, timedSlots } from './gridModel';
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

const edit = (stored: readonly ScopeSlot[], e: GridEdit) => applyEdit(renumberSlots(stored as ScopeSlot[]), e);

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
      'the 2ª after a hole, before "Recreo": "Recreo" and the 3ª close up, the hole stays a hole and "Recreo" 30 minutes',
      holedRecess,
      'c2',
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10, 30), hm(11)], ['c3', hm(11), hm(12)]],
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
      'the 2ª turned into a break after a hole and before "Recreo": one "Recreo" 10:30–12:00, the hole stays',
      holedRecess,
      { kind: 'set-kind', id: 'c2', to: 'break', blockMinutes: null },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10, 30), hm(12)], ['c3', hm(12), hm(13)]],
      ['c2'],
      ['c2'],
    ],
    [
      '"Recreo" dragged into the hole: it fills the hole at its 30 minutes, the 3ª closes up behind it',
      holedRecess,
      { kind: 'move-break', id: 'rec', index: 1 },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]],
      [],
      [],
    ],
    [
      'a new break of 30 minutes dropped into the hole of 30: it fills the hole, nothing moves',
      holedRecess,
      { kind: 'place-break', slot: s('put', 0, 30, 'break', 'Descanso'), index: 1 },
      [['c1', hm(9), hm(10)], ['put Descanso', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['rec Recreo', hm(11, 30), hm(12)], ['c3', hm(12), hm(13)]],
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

describe('a hole between two rows stays a hole', () => {
  // 1ª to 3ª, a hole of 30 minutes, 4ª and 5ª: a recess kept as a pause.
  const gapped = [s('a', hm(8), hm(8, 55)), s('b', hm(8, 55), hm(9, 50)), s('c', hm(9, 50), hm(10, 45)), s('d', hm(11, 15), hm(12, 10)), s('e', hm(12, 10), hm(13, 5))];

  it.each([
    ['between two classes', gapped],
    ['after a break', [s('a', 540, 600), s('r', 600, 620, 'break', 'Patio'), s('b', 630, 690)]],
    ['before a break', [s('a', 540, 600), s('r', 610, 630, 'break', 'Patio'), s('b', 630, 690)]],
  ])('%s: an edit that moves nothing writes nothing, and no break grows over the hole', (_, stored) => {
    const w = edit(stored, { kind: 'shift', delta: 0 });
    expect([w.remove, w.write]).toEqual([[], []]);
  });

  it('after two classes that overlap: the later one is pushed after the first, and the hole takes the push', () => {
    const stored = [s('a', 540, 600), s('b', 580, 640), s('c', 660, 720)];
    expect(shape(storedAfter(stored, edit(stored, { kind: 'shift', delta: 0 })))).toEqual([['a', 540, 600], ['b', 600, 660], ['c', 660, 720]]);
  });

  // What each edit leaves at the classes after the hole (4ª and 5ª): an edit
  // away from the hole moves them by the edit alone, the hole travelling.
  it.each<[string, GridEdit, (string | number)[][]]>([
    ['the 1ª made 10 minutes shorter from its right edge', { kind: 'resize', id: 'a', edge: 'r', minutes: 45, minDur: 5 }, [['d', hm(11, 5), hm(12)], ['e', hm(12), hm(12, 55)]]],
    ['the 4ª made longer from its right edge', { kind: 'resize', id: 'd', edge: 'r', minutes: 60, minDur: 5 }, [['d', hm(11, 15), hm(12, 15)], ['e', hm(12, 15), hm(13, 10)]]],
    ['a break placed between the 1ª and the 2ª', { kind: 'place-break', slot: s('x', 0, 30, 'break'), index: 1 }, [['d', hm(11, 45), hm(12, 40)], ['e', hm(12, 40), hm(13, 35)]]],
    ['the 5ª deleted', { kind: 'delete', id: 'e' }, [['d', hm(11, 15), hm(12, 10)]]],
  ])('%s: the hole travels, the later classes keep their times or move by the edit alone', (_, e, expected) => {
    const w = edit(gapped, e);
    const rowsAfter = storedAfter(gapped, w);
    expect(rowsAfter.filter((x) => x.id === 'd' || x.id === 'e').map((x) => [x.id, x.start_min, x.end_min])).toEqual(expected);
    expect(faults(rowsAfter)).toEqual([]);
    // Nothing but the edited rows is written: no break is made of the hole.
    expect(w.write.every((x) => gapped.some((g) => g.id === x.id) || x.id === 'x')).toBe(true);
  });
});

describe('an edit beside a hole: the hole takes the change first, no row is stored longer than the edit made it', () => {
  // 1ª 09:00–10:00, "Recreo" 10:00–10:30, a hole, 2ª 11:00–12:00, 3ª 12:00–13:00.
  const recessHole = [
    s('c1', hm(9), hm(10)),
    s('rec', hm(10), hm(10, 30), 'break', 'Recreo'),
    s('c2', hm(11), hm(12)),
    s('c3', hm(12), hm(13)),
  ];
  // 1ª 09:00–10:00, a hole, "Recreo" 10:10–10:30, 2ª 10:30–11:30, 3ª 11:30–12:30.
  const holeRecess = [
    s('c1', hm(9), hm(10)),
    s('rec', hm(10, 10), hm(10, 30), 'break', 'Recreo'),
    s('c2', hm(10, 30), hm(11, 30)),
    s('c3', hm(11, 30), hm(12, 30)),
  ];
  // 1ª 09:00–10:00, a hole, 2ª 10:30–11:30, a hole, 3ª 12:00–13:00.
  const holes = [s('c1', hm(9), hm(10)), s('c2', hm(10, 30), hm(11, 30)), s('c3', hm(12), hm(13))];

  // The editor's time fields and the handles both send a resize: a typed
  // start is the end minus it from the left edge, a typed end the end minus
  // the start from the right edge.
  const start = (id: string, stored: ScopeSlot[], at: number): GridEdit => {
    const row = stored.find((x) => x.id === id) as ScopeSlot;
    return { kind: 'resize', id, edge: 'l', minutes: (row.end_min as number) - at, minDur: 5 };
  };
  const end = (id: string, stored: ScopeSlot[], at: number): GridEdit => {
    const row = stored.find((x) => x.id === id) as ScopeSlot;
    return { kind: 'resize', id, edge: 'r', minutes: at - (row.start_min as number), minDur: 5 };
  };

  it.each<[string, ScopeSlot[], GridEdit, (string | number)[][]]>([
    // "Recreo" with a hole after it.
    ['"Recreo" ends 10:40: it eats 10 of the hole, the 2ª keeps 11:00', recessHole, end('rec', recessHole, hm(10, 40)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 40)], ['c2', hm(11), hm(12)], ['c3', hm(12), hm(13)]]],
    ['"Recreo" ends 11:15: the hole takes 30, the 2ª and 3ª move by the other 15', recessHole, end('rec', recessHole, hm(11, 15)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(11, 15)], ['c2', hm(11, 15), hm(12, 15)], ['c3', hm(12, 15), hm(13, 15)]]],
    ['"Recreo" ends 10:15: the hole widens, nothing else moves', recessHole, end('rec', recessHole, hm(10, 15)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 15)], ['c2', hm(11), hm(12)], ['c3', hm(12), hm(13)]]],
    ['the 2ª starts 10:45: it eats into the hole before it', recessHole, start('c2', recessHole, hm(10, 45)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(10, 45), hm(12)], ['c3', hm(12), hm(13)]]],
    ['the 2ª starts 10:20: the hole takes 30, "Recreo" and the 1ª move 10 earlier', recessHole, start('c2', recessHole, hm(10, 20)),
      [['c1', hm(8, 50), hm(9, 50)], ['rec Recreo', hm(9, 50), hm(10, 20)], ['c2', hm(10, 20), hm(12)], ['c3', hm(12), hm(13)]]],
    ['"Recreo" deleted: the hole takes its time, the 2ª and 3ª keep theirs', recessHole, { kind: 'delete', id: 'rec' },
      [['c1', hm(9), hm(10)], ['c2', hm(11), hm(12)], ['c3', hm(12), hm(13)]]],
    ['the day moved 5 minutes later: "Recreo" stays 30 minutes', recessHole, { kind: 'shift', delta: 5 },
      [['c1', hm(9, 5), hm(10, 5)], ['rec Recreo', hm(10, 5), hm(10, 35)], ['c2', hm(11, 5), hm(12, 5)], ['c3', hm(12, 5), hm(13, 5)]]],
    ['"Recreo" dragged between the 2ª and the 3ª: it stays 30 minutes, the hole takes its old place', recessHole, { kind: 'move-break', id: 'rec', index: 2 },
      [['c1', hm(9), hm(10)], ['c2', hm(11), hm(12)], ['rec Recreo', hm(12), hm(12, 30)], ['c3', hm(12, 30), hm(13, 30)]]],
    ['"Recreo" dropped where it was: nothing moves', recessHole, { kind: 'move-break', id: 'rec', index: 1 },
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10), hm(10, 30)], ['c2', hm(11), hm(12)], ['c3', hm(12), hm(13)]]],
    // "Recreo" with a hole before it.
    ['"Recreo" starts 10:05: it eats 5 of the hole, the 1ª keeps 09:00–10:00', holeRecess, start('rec', holeRecess, hm(10, 5)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10, 5), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]]],
    ['"Recreo" starts 10:15: the hole widens, nothing else moves', holeRecess, start('rec', holeRecess, hm(10, 15)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10, 15), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]]],
    ['"Recreo" starts 09:55: the hole takes 10, the 1ª moves 5 earlier', holeRecess, start('rec', holeRecess, hm(9, 55)),
      [['c1', hm(8, 55), hm(9, 55)], ['rec Recreo', hm(9, 55), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]]],
    ['"Recreo" ends 10:40: the 2ª and 3ª move on, the hole before it stays', holeRecess, end('rec', holeRecess, hm(10, 40)),
      [['c1', hm(9), hm(10)], ['rec Recreo', hm(10, 10), hm(10, 40)], ['c2', hm(10, 40), hm(11, 40)], ['c3', hm(11, 40), hm(12, 40)]]],
    ['the 1ª ends 10:05: it eats into the hole, nothing else moves', holeRecess, end('c1', holeRecess, hm(10, 5)),
      [['c1', hm(9), hm(10, 5)], ['rec Recreo', hm(10, 10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]]],
    ['"Recreo" deleted: the 2ª and 3ª close up by its 20 minutes, the hole stays', holeRecess, { kind: 'delete', id: 'rec' },
      [['c1', hm(9), hm(10)], ['c2', hm(10, 10), hm(11, 10)], ['c3', hm(11, 10), hm(12, 10)]]],
    ['the day moved 5 minutes earlier: the hole and "Recreo" keep their lengths', holeRecess, { kind: 'shift', delta: -5 },
      [['c1', hm(8, 55), hm(9, 55)], ['rec Recreo', hm(10, 5), hm(10, 25)], ['c2', hm(10, 25), hm(11, 25)], ['c3', hm(11, 25), hm(12, 25)]]],
    ['"Recreo" dragged between the 2ª and the 3ª: it stays 20 minutes', holeRecess, { kind: 'move-break', id: 'rec', index: 2 },
      [['c1', hm(9), hm(10)], ['c2', hm(10, 10), hm(11, 10)], ['rec Recreo', hm(11, 10), hm(11, 30)], ['c3', hm(11, 30), hm(12, 30)]]],
    // A class with a hole on either side.
    ['the 2ª ends 11:45: it eats into the hole after it', holes, end('c2', holes, hm(11, 45)),
      [['c1', hm(9), hm(10)], ['c2', hm(10, 30), hm(11, 45)], ['c3', hm(12), hm(13)]]],
    ['the 2ª starts 10:15: it eats into the hole before it', holes, start('c2', holes, hm(10, 15)),
      [['c1', hm(9), hm(10)], ['c2', hm(10, 15), hm(11, 30)], ['c3', hm(12), hm(13)]]],
    ['the 2ª ends 11:00: the hole after it widens', holes, end('c2', holes, hm(11)),
      [['c1', hm(9), hm(10)], ['c2', hm(10, 30), hm(11)], ['c3', hm(12), hm(13)]]],
    ['the 2ª deleted: the two holes and its time make one, the 3ª keeps 12:00', holes, { kind: 'delete', id: 'c2' },
      [['c1', hm(9), hm(10)], ['c3', hm(12), hm(13)]]],
    ['a break of 30 dropped between the 1ª and the 2ª: it fills the hole, nothing moves', holes, { kind: 'place-break', slot: s('put', 0, 30, 'break', 'Descanso'), index: 1 },
      [['c1', hm(9), hm(10)], ['put Descanso', hm(10), hm(10, 30)], ['c2', hm(10, 30), hm(11, 30)], ['c3', hm(12), hm(13)]]],
    ['a break of 45 dropped between the 2ª and the 3ª: the hole takes 30, the 3ª moves 15', holes, { kind: 'place-break', slot: s('put', 0, 45, 'break', 'Descanso'), index: 2 },
      [['c1', hm(9), hm(10)], ['c2', hm(10, 30), hm(11, 30)], ['put Descanso', hm(11, 30), hm(12, 15)], ['c3', hm(12, 15), hm(13, 15)]]],
  ])('%s', (_, stored, e, expected) => {
    const w = edit(stored, e);
    const rows = storedAfter(stored, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
    // Every row keeps its stored length but the one the edit resized, which
    // has the length asked.
    const asked = e.kind === 'resize' ? e : null;
    for (const x of rows) {
      const old = stored.find((y) => y.id === x.id);
      const length = (x.end_min as number) - (x.start_min as number);
      if (asked && x.id === asked.id) expect(length).toBe(asked.minutes);
      else if (old) expect(length).toBe((old.end_min as number) - (old.start_min as number));
    }
  });

  it('a resize that would push the day past 23:59 is cut where the hole and the room after the last row run out', () => {
    const late = [s('c1', hm(21), hm(22)), s('rec', hm(22), hm(22, 30), 'break'), s('c2', hm(23), hm(23, 30))];
    const w = edit(late, { kind: 'resize', id: 'rec', edge: 'r', minutes: 180, minDur: 5 });
    expect(shape(storedAfter(late, w))).toEqual([['c1', hm(21), hm(22)], ['rec Descanso', hm(22), hm(23, 29)], ['c2', hm(23, 29), hm(23, 59)]]);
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
    const w = edit(stored, { kind: 'shift', delta: 0 });
    const rows = storedAfter(stored, w);
    expect(shape(rows)).toEqual(expected);
    expect(faults(rows)).toEqual([]);
  });
});

describe('random days with holes, every kind of edit', () => {
  // A small seeded generator, so that a failure names a day that can be replayed.
  let seed = 7;
  const rand = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  // Classes of 30–60 minutes, breaks of 5–30 between two classes, holes of
  // 0–40 minutes anywhere between two rows.
  function randomDay(): ScopeSlot[] {
    const out: ScopeSlot[] = [];
    let t = hm(8) + rand(60);
    const count = 2 + rand(6);
    for (let i = 0; i < count; i++) {
      if (i > 0 && out[out.length - 1].kind !== 'break' && i < count - 1 && rand(3) === 0) {
        const len = 5 * (1 + rand(6));
        out.push(s('b' + i, t, t + len, 'break', rand(2) ? 'Recreo' : ''));
        t += len + (rand(2) ? 5 * rand(9) : 0);
      }
      const len = 5 * (6 + rand(7));
      out.push(s('c' + i, t, t + len));
      t += len + (rand(3) === 0 ? 5 * rand(9) : 0);
    }
    return renumberSlots(out);
  }
  const breakMinutes = (rows: readonly ScopeSlot[]) => rows.filter(isBreak).reduce((a, x) => a + (x.end_min as number) - (x.start_min as number), 0);
  const byId = (rows: readonly ScopeSlot[]) => new Map(rows.map((x) => [x.id, x]));
  // How far each row that both days hold moved, in the order of `before`.
  const shifts = (before: readonly ScopeSlot[], after: readonly ScopeSlot[]) => {
    const now = byId(after);
    return before.filter((x) => now.has(x.id)).map((x) => [x.id, (now.get(x.id)!.start_min as number) - (x.start_min as number)] as const);
  };

  it('no stored fault; no break grows by more than the edit gave it; rows on the far side of the edit stay; the near side moves as one', () => {
    const failures: string[] = [];
    for (let round = 0; round < 1000 && failures.length < 5; round++) {
      const day = randomDay();
      const timed = timedSlots(day);
      const stored = byId(day);
      const pick = timed[rand(timed.length)];
      const index = rand(timed.length + 1);
      const edits: GridEdit[] = [
        { kind: 'resize', id: pick.id, edge: 'r', minutes: 5 * (1 + rand(20)), minDur: 5 },
        { kind: 'resize', id: pick.id, edge: 'l', minutes: 5 * (1 + rand(20)), minDur: 5 },
        { kind: 'delete', id: pick.id },
        { kind: 'shift', delta: 5 * (rand(21) - 10) },
        { kind: 'place-break', slot: s('put', 0, 5 * (1 + rand(8)), 'break'), index },
      ];
      const brk = timed.find(isBreak);
      if (brk) edits.push({ kind: 'move-break', id: brk.id, index: rand(timed.length) });
      for (const e of edits) {
        const after = storedAfter(day, edit(day, e));
        const fail = (why: string) => failures.push(why + ': ' + JSON.stringify({ day: shape(day), e, after: shape(after) }));
        if (faults(after).length > 0) fail(faults(after).join(', '));
        // Break time grows only by what the edit itself adds: a placed
        // break, or the minutes a break was resized by. A hole never becomes break.
        const given = e.kind === 'place-break' ? slotLength(e.slot) : e.kind === 'resize' && isBreak(pick) ? Math.max(0, e.minutes - slotLength(pick)) : 0;
        if (breakMinutes(after) > breakMinutes(day) + given) fail('descanso más largo');
        // Classes keep their lengths but the one resized.
        for (const x of after) {
          const old = stored.get(x.id);
          if (old && !isBreak(x) && !(e.kind === 'resize' && x.id === e.id) && slotLength(x) !== slotLength(old)) fail(x.id + ' cambia de duración');
        }
        if (e.kind === 'resize' || e.kind === 'delete') {
          const at = timed.findIndex((x) => x.id === pick.id);
          const leftEdge = e.kind === 'resize' && e.edge === 'l';
          const moves = shifts(timed, after).filter(([id]) => id !== pick.id);
          const isFar = (id: string) => (leftEdge ? timed.findIndex((x) => x.id === id) > at : timed.findIndex((x) => x.id === id) < at);
          if (moves.some(([id, by]) => isFar(id) && by !== 0)) fail('se mueve el lado que la edición no toca');
          const near = new Set(moves.filter(([id]) => !isFar(id) && !isBreak(stored.get(id)!)).map(([, by]) => by));
          if (near.size > 1) fail('las clases del otro lado no se mueven juntas');
        }
      }
    }
    expect(failures).toEqual([]);
  });
});

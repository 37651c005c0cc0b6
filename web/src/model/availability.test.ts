import { describe, expect, it } from 'vitest';
import type { Unavailability } from '../client/records';
import { emptySnapshot } from '../testing/snapshots';
import { createSerialQueue } from '../pages/availability/availabilityEditor';
import {
  availabilityGrid,
  availabilityLists,
  cellStatesOf,
  groupStateOf,
  nextState,
  overviewEntries,
  rowPairs,
  type Pair,
} from './availability';

const mark = (day: string, period: string, hard: boolean, id = 't1', resource: Unavailability['resource'] = 'teacher'): Unavailability => ({
  id: day + period + hard,
  resource,
  resource_id: id,
  day_id: day,
  period_id: period,
  hard,
  weight: 1,
});

describe('cycle rule and group state', () => {
  it.each([
    ['free', 'no'],
    ['no', 'soft'],
    ['soft', 'free'],
    ['mixed', 'no'],
  ] as const)('%s goes to %s', (from, to) => expect(nextState(from)).toBe(to));

  const cells = new Map([
    ['MON\u0000a', 'no' as const],
    ['MON\u0000b', 'soft' as const],
  ]);
  it.each([
    [[], 'free'],
    [[['MON', 'a']], 'no'],
    [[['MON', 'a'], ['MON', 'b']], 'mixed'],
    [[['TUE', 'a'], ['TUE', 'b']], 'free'],
  ] as [Pair[], string][])('group %j is %s', (pairs, state) => expect(groupStateOf(cells, pairs)).toBe(state));
});

describe('lists sent after a change', () => {
  it('keeps hidden marks, replaces the changed cells, and the later of two records wins', () => {
    const s = emptySnapshot({
      unavailabilities: [mark('SAT', 'a', true), mark('MON', 'a', true), mark('MON', 'a', false), mark('MON', 'b', true, 'other')],
    });
    const cells = cellStatesOf(s, 'teacher', 't1');
    expect([...cells]).toEqual([
      ['SAT\u0000a', 'no'],
      ['MON\u0000a', 'soft'],
    ]);
    expect(availabilityLists(cells, [['MON', 'a']], 'free')).toEqual({ hard: [['SAT', 'a']], soft: [] });
    expect(availabilityLists(cells, [['TUE', 'a'], ['WED', 'a']], 'no')).toEqual({
      hard: [['SAT', 'a'], ['TUE', 'a'], ['WED', 'a']],
      soft: [['MON', 'a']],
    });
  });

  it('rows skip days that have no slot at that index', () => {
    const s = emptySnapshot({
      project: { ...emptySnapshot().project, grid_mode: 'custom' },
      days: [
        { id: 'D1', code: 'D1', label: 'Uno', position: 0, enabled: true },
        { id: 'D2', code: 'D2', label: 'Dos', position: 1, enabled: true },
        { id: 'D3', code: 'D3', label: 'Tres', position: 2, enabled: false },
      ],
      periods: [
        { id: 'p1', day_id: 'D1', label: '1ª', position: 0, start_min: 480, end_min: 540, kind: 'slot' },
        { id: 'q2', day_id: 'D2', label: '2ª', position: 1, start_min: 540, end_min: 600, kind: 'slot' },
        { id: 'q1', day_id: 'D2', label: '1ª', position: 0, start_min: 480, end_min: 540, kind: 'slot' },
        { id: 'qb', day_id: 'D2', label: 'Descanso', position: 2, start_min: 600, end_min: 630, kind: 'break' },
      ],
    });
    const g = availabilityGrid(s);
    expect(g.days.map((d) => d.id)).toEqual(['D1', 'D2']);
    expect(g.slotsByDay.get('D2')!.map((x) => x.id)).toEqual(['q1', 'q2']);
    expect(rowPairs(1, g.days, g.slotsByDay)).toEqual([['D2', 'q2']]);
  });
});

it('the queue runs steps in turn and a failure does not stop the next', async () => {
  const submit = createSerialQueue();
  const log: string[] = [];
  let release!: () => void;
  const first = submit(() => new Promise<void>((r) => (release = r)).then(() => void log.push('first')));
  const second = submit(async () => {
    log.push('second');
    throw new Error('refused');
  });
  const third = submit(async () => void log.push('third'));
  await Promise.resolve();
  expect(log).toEqual([]);
  release();
  await first;
  await expect(second).rejects.toThrow('refused');
  await third;
  expect(log).toEqual(['first', 'second', 'third']);
});

it('overview entries sort by Spanish collation and keep ids of gone entities', () => {
  const s = emptySnapshot({
    rooms: ['Biblioteca', 'ámbito', 'Aula 2', 'Aula 10'].map((name, i) => ({ id: 'r' + i, name, features: [], capacity: null, max_sessions: null })),
    unavailabilities: ['r0', 'r1', 'r2', 'r3', 'gone'].map((id) => mark('MON', 'a', true, id, 'room')),
  });
  expect(overviewEntries(s, 'room').map((e) => e.name)).toEqual(['ámbito', 'Aula 10', 'Aula 2', 'Biblioteca', 'gone']);
});

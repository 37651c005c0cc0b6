// The progress of a run counts the run's own timetables only: solver
// timetables that were not in the snapshot taken when it began, in a batch
// that was not there either; never a copy made by hand and never more than
// were asked for.
import { describe, expect, it } from 'vitest';
import type { ScheduleSummary } from '../client/records';
import { schedule } from '../testing/snapshots';
import { schedulesStoredSince } from './formatters';
import { progressView } from './generationTexts';

const tt = (id: string, batchId: string, source: 'solver' | 'fork' = 'solver', createdAt = '1700000010'): ScheduleSummary => ({
  ...schedule(id, createdAt),
  batch_id: batchId,
  source,
});

const start = 1_700_000_000_500;
const knownIds = ['old1', 'old2'];
const knownBatches = ['old'];
const old = [tt('old1', 'old', 'solver', '1600000000'), tt('old2', 'old', 'solver', '1600000000')];

describe('what a run has stored', () => {
  const rows: { what: string; schedules: ScheduleSummary[]; counted: string[]; phase: string; hint: string }[] = [
    {
      what: 'nothing yet',
      schedules: old,
      counted: [],
      phase: 'Generando primer horario de 5…',
      hint: '0/5 horarios · sigue pudiendo explorar los ya generados',
    },
    {
      what: 'one, and a copy of an older timetable made by a move',
      schedules: [tt('new1', 'run'), tt('copy', 'old', 'fork'), ...old],
      counted: ['new1'],
      phase: 'Generando horario 2 de 5…',
      hint: '1/5 horarios · sigue pudiendo explorar los ya generados',
    },
    {
      what: 'four, and a copy of one of them made with "Duplicar"',
      schedules: [tt('new4', 'run'), tt('new3', 'run'), tt('new2', 'run'), tt('dup', 'run', 'fork'), tt('new1', 'run'), ...old],
      counted: ['new4', 'new3', 'new2', 'new1'],
      phase: 'Generando horario 5 de 5…',
      hint: '4/5 horarios · sigue pudiendo explorar los ya generados',
    },
    {
      what: 'all five, and the copy',
      schedules: ['new5', 'new4', 'new3', 'new2', 'new1'].map((id) => tt(id, 'run')).concat([tt('copy', 'old', 'fork'), ...old]),
      counted: ['new5', 'new4', 'new3', 'new2', 'new1'],
      phase: 'Finalizando…',
      hint: '5/5 horarios · sigue pudiendo explorar los ya generados',
    },
  ];

  it.each(rows)('$what', ({ schedules, counted, phase, hint }) => {
    expect(schedulesStoredSince(schedules, knownIds, knownBatches).map((s) => s.id)).toEqual(counted);
    const p = progressView(5, start, knownIds, schedules, knownBatches);
    expect({ phase: p.phase, hint: p.hint, percent: p.percent }).toEqual({ phase, hint, percent: (counted.length / 5) * 100 });
  });

  it('a timetable of the run never counts beyond what was asked for', () => {
    const six = ['n1', 'n2', 'n3', 'n4', 'n5', 'n6'].map((id) => tt(id, 'run'));
    const p = progressView(5, start, knownIds, [...six, ...old], knownBatches);
    expect([p.k, p.percent, p.phase, p.hint]).toEqual([
      5,
      100,
      'Finalizando…',
      '5/5 horarios · sigue pudiendo explorar los ya generados',
    ]);
  });

  it('the clock of the timetable in progress starts at the last one the run stored, not at a copy', () => {
    const p = progressView(5, start, knownIds, [tt('copy', 'old', 'fork', '1700000090'), tt('new1', 'run', 'solver', '1700000030'), ...old], knownBatches);
    expect(p.last).toBe(1_700_000_030_000);
  });
});

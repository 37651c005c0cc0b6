// Where a dragged block ends up in a repair proposal, and the sentence the
// dialog shows for it.
import { describe, expect, it } from 'vitest';
import type { CascadeMove, StateSnapshot } from '../client/records';
import { blockLanding, blockLandingText } from './repairBlock';
import { slotLabelResolver } from './slotLabels';

const days = ['lun', 'vie'].map((id, i) => ({ id, code: id, label: id === 'lun' ? 'Lunes' : 'Viernes', position: i, enabled: true }));
const slots = [4, 5, 6, 7].map((n, i) => ({ id: 's' + n, label: n + 'ª', position: i, start_min: 480 + 60 * i, end_min: 535 + 60 * i, kind: 'slot' }));
const cell = (day: string, n: number) => `${day.length}:${day}s${n}`;
const session = (id: string, activity: string, day: string, n: number) => ({
  id, activity_id: activity, day_id: day, period_id: cell(day, n), room_id: null, locked: false, source: 'manual', supports: [],
});
const snapshot = (block: number) =>
  ({
    project: { grid_mode: 'uniform' },
    days,
    template_slots: slots,
    periods: [],
    activities: [{ id: 'mon', block_size: block }, { id: 'red', block_size: 1 }],
    sessions: [session('m1', 'mon', 'lun', 4), session('m2', 'mon', 'lun', 5), session('r1', 'red', 'vie', 7)],
  }) as unknown as StateSnapshot;
const move = (activity: string, from: [string, number], to: [string, number]): CascadeMove => ({
  activity_id: activity,
  activity_label: activity,
  from_day: from[0],
  from_period: cell(...from),
  to_day: to[0],
  to_period: cell(...to),
});
const proposal = (sessionId: string, to: [string, number], moves: CascadeMove[]) => ({
  sessionId,
  dayId: to[0],
  periodId: cell(...to),
  cascade: { moves },
});

describe('where a dragged block ends up', () => {
  const name = slotLabelResolver(snapshot(2));
  it.each([
    [
      'the first hour on Friday 6th, the block in order',
      proposal('m1', ['vie', 6], [move('mon', ['lun', 5], ['vie', 7]), move('mon', ['lun', 4], ['vie', 6]), move('red', ['vie', 7], ['vie', 4])]),
      'El bloque queda en Viernes · 6ª hora y Viernes · 7ª hora.',
    ],
    [
      'the first hour on Friday 7th, the block from the other side',
      proposal('m1', ['vie', 7], [move('mon', ['lun', 4], ['vie', 6]), move('mon', ['lun', 5], ['vie', 7])]),
      'Con tu sesión en Viernes · 7ª hora el bloque no cabe en su orden; queda en Viernes · 6ª hora y Viernes · 7ª hora.',
    ],
  ])('%s', (_what, p, text) => {
    const landing = blockLanding(snapshot(2), p);
    expect(landing).not.toBeNull();
    expect(blockLandingText(landing!, name)).toBe(text);
  });

  it.each([
    ['a single session', snapshot(1), proposal('m1', ['vie', 6], [move('mon', ['lun', 4], ['vie', 6]), move('mon', ['lun', 5], ['vie', 7])])],
    ['a block that does not reach the target day', snapshot(2), proposal('m1', ['vie', 6], [move('red', ['vie', 7], ['vie', 4])])],
    ['an unknown session', snapshot(2), proposal('zz', ['vie', 6], [move('mon', ['lun', 4], ['vie', 6]), move('mon', ['lun', 5], ['vie', 7])])],
  ])('no sentence for %s', (_what, snap, p) => {
    expect(blockLanding(snap, p)).toBeNull();
  });
});

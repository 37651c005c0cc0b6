import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setTransport } from '../../client/bridge';
import type { StateSnapshot } from '../../client/records';
import { StoreProvider, useActions } from '../../store';
import { FakeTransport } from '../../testing/fakeTransport';
import { emptySnapshot } from '../../testing/snapshots';
import type { DayTimelineProps } from './DayTimeline';

// Every drawing of a timeline is recorded with its props; the real one skips
// a drawing whose props are equal by its own rule.
const drawn: DayTimelineProps[] = [];
vi.mock('./DayTimeline', async (original) => {
  const real = await original<typeof import('./DayTimeline')>();
  return {
    ...real,
    DayTimeline: (p: DayTimelineProps) => {
      drawn.push(p);
      return null;
    },
  };
});
const { propsEqual } = await vi.importActual<typeof import('./DayTimeline')>('./DayTimeline');
const { GridEditor } = await import('./GridEditor');

let snapshot: StateSnapshot;
beforeEach(() => {
  drawn.length = 0;
  setTransport(
    new FakeTransport()
      .on('get_state', () => snapshot)
      .on('project_path', () => null)
      .on('upsert_period', () => null)
      .on('list_schedule_batches', () => []),
  );
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

function Loader() {
  const { refresh, upsertPeriod } = useActions();
  return (
    <>
      <button type="button" onClick={() => void refresh()}>
        cargar
      </button>
      <button
        type="button"
        onClick={() => void upsertPeriod({ id: 'q1', day_id: 'TUE', label: '', position: 0, start_min: 480, end_min: 530, kind: 'slot' })}
      >
        cambiar martes
      </button>
    </>
  );
}

it('a change of one day leaves the other day\'s timeline with equal props, so it is not redrawn', async () => {
  const base = emptySnapshot();
  snapshot = {
    ...base,
    project: { ...base.project, grid_mode: 'custom' },
    days: [
      { id: 'MON', code: 'MON', label: 'Lunes', position: 0, enabled: true },
      { id: 'TUE', code: 'TUE', label: 'Martes', position: 1, enabled: true },
    ],
    periods: [
      { id: 'p1', day_id: 'MON', label: '1ª', position: 0, start_min: 480, end_min: 540, kind: 'slot' },
      { id: 'q1', day_id: 'TUE', label: '1ª', position: 0, start_min: 480, end_min: 540, kind: 'slot' },
    ],
  };
  render(
    <StoreProvider>
      <Loader />
      <GridEditor />
    </StoreProvider>,
  );
  await act(async () => fireEvent.click(screen.getByText('cargar')));
  await act(async () => await Promise.resolve());
  const lastOf = (scope: string) => drawn.filter((p) => p.scopeId === scope).at(-1)!;
  const mondayBefore = lastOf('MON');
  const tuesdayBefore = lastOf('TUE');
  drawn.length = 0;
  await act(async () => fireEvent.click(screen.getByText('cambiar martes')));
  // The range stays (Monday still ends last), so Monday's props are equal.
  expect(propsEqual(mondayBefore, lastOf('MON'))).toBe(true);
  expect(propsEqual(tuesdayBefore, lastOf('TUE'))).toBe(false);
});

// The editing engine of every availability screen: the serial queue of one
// screen, the state of one entity and the operations that rewrite its whole
// mark lists; also the matrix and its legend.
import { useCallback, useMemo, useRef } from 'react';
import { api } from '../../client/api';
import type { StateSnapshot } from '../../client/records';
import {
  availabilityGrid,
  availabilityLists,
  cellKey,
  cellStatesOf,
  dayPairs,
  groupStateOf,
  maxRowsOf,
  nextState,
  rowPairs,
  stateText,
  type AxisDay,
  type AxisSlot,
  type CellState,
  type GroupState,
  type Pair,
} from '../../model/availability';
import { useActions, useAppState } from '../../store';

// Runs submitted steps one after another; a failed step never stops the next.
export function createSerialQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return function submit<T>(step: () => Promise<T>): Promise<T> {
    const result = tail.then(step, step);
    tail = result.catch(() => undefined);
    return result;
  };
}

export function useSerialQueue() {
  const queue = useRef<ReturnType<typeof createSerialQueue> | null>(null);
  if (queue.current === null) queue.current = createSerialQueue();
  return queue.current;
}

export function useAvailabilityEditor(kind: string, entityId: string | null) {
  const { snapshot } = useAppState();
  const { run, refresh } = useActions();
  const submit = useSerialQueue();
  const latest = useRef<StateSnapshot | null>(snapshot);
  const drawn = useRef<StateSnapshot | null>(null);
  // The store's snapshot whenever the screen is drawn with a new one.
  if (drawn.current !== snapshot) {
    drawn.current = snapshot;
    latest.current = snapshot;
  }

  const grid = useMemo(
    () => (snapshot ? availabilityGrid(snapshot) : { days: [] as AxisDay[], slotsByDay: new Map<string, AxisSlot[]>() }),
    [snapshot],
  );
  const cells = useMemo(
    () => (snapshot && entityId ? cellStatesOf(snapshot, kind, entityId) : new Map<string, 'no' | 'soft'>()),
    [snapshot, kind, entityId],
  );
  const maxRows = maxRowsOf(grid.days, grid.slotsByDay);
  const hasGrid = grid.days.some((d) => (grid.slotsByDay.get(d.id)?.length ?? 0) > 0);

  const write = useCallback(
    (hard: Pair[], soft: Pair[], id: string) =>
      run(api.setAvailability(kind, id, hard, soft), async () => {
        latest.current = await refresh();
      }),
    [kind, run, refresh],
  );

  const change = useCallback(
    (pairs: (s: StateSnapshot) => Pair[]) => {
      if (!entityId) return Promise.resolve();
      const id = entityId;
      return submit(async () => {
        const s = latest.current;
        if (!s) return;
        const list = pairs(s);
        const current = cellStatesOf(s, kind, id);
        const { hard, soft } = availabilityLists(current, list, nextState(groupStateOf(current, list)));
        await write(hard, soft, id);
      });
    },
    [entityId, kind, submit, write],
  );

  return {
    ...grid,
    cells,
    maxRows,
    hasGrid,
    groupState: (pairs: readonly Pair[]) => groupStateOf(cells, pairs),
    cycle: (dayId: string, slotId: string) => change(() => [[dayId, slotId]]),
    toggleDay: (dayId: string) => change((s) => dayPairs(dayId, availabilityGrid(s).slotsByDay)),
    toggleRow: (row: number) =>
      change((s) => {
        const g = availabilityGrid(s);
        return rowPairs(row, g.days, g.slotsByDay);
      }),
    clearAll: () => {
      if (!entityId) return Promise.resolve();
      const id = entityId;
      return submit(() => write([], [], id));
    },
  };
}

const dayTips: Record<GroupState, string> = {
  no: 'Cambiar día a preferentemente no',
  soft: 'Liberar todo el día',
  free: 'Bloquear todo el día (no disponible)',
  mixed: 'Bloquear todo el día (no disponible)',
};
const rowTips: Record<GroupState, string> = {
  no: 'Cambiar fila a preferentemente no',
  soft: 'Liberar toda la fila',
  free: 'Bloquear toda la fila (no disponible)',
  mixed: 'Bloquear toda la fila (no disponible)',
};
const toggleClass = (g: GroupState) => (g === 'no' ? ' on' : g === 'soft' ? ' soft' : '');

export interface AvailabilityMatrixProps {
  days: AxisDay[];
  slotsByDay: Map<string, AxisSlot[]>;
  cells: ReadonlyMap<string, 'no' | 'soft'>;
  groupState: (pairs: readonly Pair[]) => GroupState;
  maxRows: number;
  onCycle: (dayId: string, slotId: string) => void;
  onToggleDay: (dayId: string) => void;
  onToggleRow: (row: number) => void;
}

export function AvailabilityMatrix({ days, slotsByDay, cells, groupState, maxRows, onCycle, onToggleDay, onToggleRow }: AvailabilityMatrixProps) {
  const rows = Array.from({ length: maxRows }, (_, r) => r);
  return (
    <table className="avail-matrix">
      <thead>
        <tr>
          <th className="row-head" />
          {days.map((d) => {
            const g = groupState(dayPairs(d.id, slotsByDay));
            return (
              <th key={d.id}>
                <div className="avail-day-head">
                  <span>{d.label}</span>
                  <button type="button" className={'btn btn-ghost btn-sm day-toggle' + toggleClass(g)} title={dayTips[g]} onClick={() => onToggleDay(d.id)}>
                    ⊘
                  </button>
                </div>
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => {
          const pairs = rowPairs(r, days, slotsByDay);
          const g = groupState(pairs);
          return (
            <tr key={r}>
              <th className="row-head">
                <div className="avail-row-head">
                  <span className="row-label">{r + 1 + 'ª'}</span>
                  {pairs.length > 0 && (
                    <button type="button" className={'btn btn-ghost btn-sm row-toggle' + toggleClass(g)} title={rowTips[g]} onClick={() => onToggleRow(r)}>
                      ⊘
                    </button>
                  )}
                </div>
              </th>
              {days.map((d) => {
                const slot = slotsByDay.get(d.id)?.[r];
                if (!slot) return <td key={d.id} className="avail-empty" />;
                const state: CellState = cells.get(cellKey(d.id, slot.id)) ?? 'free';
                // A class stored without its ordinal reads as its place in the day.
                const label = slot.label || r + 1 + 'ª';
                return (
                  <td
                    key={d.id}
                    className={'avail-cell ' + state}
                    title={label + ' — ' + stateText[state]}
                    onClick={() => onCycle(d.id, slot.id)}
                  >
                    <span className="avail-label">{label}</span>
                  </td>
                );
              })}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

export function AvailabilityLegend() {
  return (
    <div className="avail-legend">
      <span>
        <span className="avail-chip free" /> Libre
      </span>
      <span>
        <span className="avail-chip soft" /> Preferentemente no
      </span>
      <span>
        <span className="avail-chip no" /> No disponible
      </span>
    </div>
  );
}

// The relocation part of the store: moving a placed session and the repair
// flow. The store wires it in and renders its dialog while a repair is under
// way; until the timetable pages build it, it offers a move that does nothing.
import type { ReactNode } from 'react';
import type { StateSnapshot } from '../client/records';

export interface RelocationDeps {
  refresh: (revision?: number) => Promise<StateSnapshot>;
  beginBusy: (text: string) => void;
  endBusy: () => void;
  lockGrid: () => void;
  unlockGrid: () => void;
  getActiveScheduleId: () => string | null;
  setError: (text: string) => void;
}

export interface RelocationPart {
  relocateSession: (...args: never[]) => Promise<unknown>;
  // Current repair state; null while no repair is under way.
  getRepair: () => unknown;
  subscribe: (listener: () => void) => () => void;
  renderRepairDialog: (repair: unknown, snapshot: StateSnapshot | null) => ReactNode;
}

export function createRelocation(deps: RelocationDeps): RelocationPart {
  void deps;
  return {
    relocateSession: async () => null,
    getRepair: () => null,
    subscribe: () => () => {},
    renderRepairDialog: () => null,
  };
}

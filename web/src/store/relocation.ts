// The relocation part of the store: moving a placed session (a check, then
// the apply, a question for broken preferences, a blocker toast offering a
// repair search) and the repair flow with its previewed proposal. One
// operation of this flow runs at a time; the repair search locks only the grid.
import type { Api } from '../client/api';
import { errorMessage } from '../client/errors';
import type { CascadeMove, RepairSessionPlacement, StateSnapshot } from '../client/records';

export const repairMaxChanges = 6;
export const notAppliedText = 'El cambio no se aplicó.';
export const anotherMoveText = 'Hay otro movimiento en curso; espera a que termine.';

export interface FlowToastOptions {
  sticky?: boolean;
  // A second line; on a pending move's toast it names the session and its
  // two cells, so two such toasts never read the same.
  description?: string;
  action?: { label: string; onClick: () => void };
}

export interface FlowToast {
  error: (text: string, opts?: FlowToastOptions) => void;
  warning: (text: string, opts?: FlowToastOptions) => void;
  message: (text: string, opts?: FlowToastOptions) => void;
  success: (text: string, opts?: FlowToastOptions) => void;
}

export interface RelocationDeps {
  refresh: (revision?: number) => Promise<StateSnapshot>;
  beginBusy: (text: string) => void;
  endBusy: () => void;
  lockGrid: () => void;
  unlockGrid: () => void;
  getActiveScheduleId: () => string | null;
  setError: (text: string) => void;
  api?: Pick<Api, 'relocateSession' | 'repairRelocate'>;
  toast?: FlowToast;
  // The pending move in words (taken before the move changes anything).
  describeMove?: (move: MoveTarget & { swapWith: string | null }) => string | null;
}

export interface MoveTarget {
  sessionId: string;
  dayId: string;
  periodId: string;
}

export interface RepairProposal extends MoveTarget {
  cascade: { changes: number; moves: CascadeMove[] } | null;
  soft: string[];
  placements: RepairSessionPlacement[];
  sourceScheduleId: string | null;
}

export type RepairState =
  | ({ phase: 'searching' } & MoveTarget)
  | ({ phase: 'preview' } & RepairProposal)
  | ({ phase: 'applying' } & RepairProposal)
  | { phase: 'error'; message: string };

export interface RelocationPart {
  relocateSession: (sessionId: string, dayId: string, periodId: string, swapWith: string | null) => Promise<boolean>;
  startRepairSearch: (sessionId: string, dayId: string, periodId: string) => Promise<void>;
  applyRepair: () => Promise<void>;
  dismissRepair: () => void;
  // Current repair state; null while no repair is under way.
  getRepair: () => RepairState | null;
  isMoveInFlight: () => boolean;
  subscribe: (listener: () => void) => () => void;
}

const silentToast: FlowToast = { error() {}, warning() {}, message() {}, success() {} };

export function createRelocation(deps: RelocationDeps): RelocationPart {
  const api = deps.api;
  const toast = deps.toast ?? silentToast;
  let moveInFlight = false;
  let repair: RepairState | null = null;
  const listeners = new Set<() => void>();
  const setRepair = (next: RepairState | null) => {
    repair = next;
    for (const l of [...listeners]) l();
  };
  const refuseBusy = () => toast.error(anotherMoveText, { sticky: true });

  const described = (move: MoveTarget & { swapWith: string | null }) => {
    const d = deps.describeMove?.(move) ?? null;
    return d ? { description: d } : {};
  };

  function blockerToast(move: MoveTarget & { swapWith: string | null }, blockers: string[], description = described(move)) {
    toast.error(blockers.length ? blockers.join(' ') : notAppliedText, {
      sticky: true,
      ...description,
      action: {
        label: 'Buscar reorganización',
        onClick: () => void startRepairSearch(move.sessionId, move.dayId, move.periodId),
      },
    });
  }

  async function apply(move: MoveTarget & { swapWith: string | null }, deferredFrom: string | null | undefined) {
    const deferred = deferredFrom !== undefined;
    if (deferred) {
      if (moveInFlight) return refuseBusy();
      if (deps.getActiveScheduleId() !== deferredFrom) {
        toast.message('El horario activo cambió; repite el movimiento.');
        return;
      }
      moveInFlight = true;
    }
    deps.beginBusy('Aplicando movimiento…');
    const description = described(move);
    try {
      const answer = await api!.relocateSession(move.sessionId, move.dayId, move.periodId, true, move.swapWith);
      await deps.refresh();
      // The data may have changed since the check: a refused commit is shown
      // with its reasons, like a refused check.
      if (answer && answer.applied === false) blockerToast(move, answer.report?.hard_blockers ?? [], description);
    } catch (e) {
      toast.error(errorMessage(e), { sticky: true });
    } finally {
      if (deferred) moveInFlight = false;
      deps.endBusy();
    }
  }

  async function relocateSession(sessionId: string, dayId: string, periodId: string, swapWith: string | null) {
    if (moveInFlight || !api) return false;
    moveInFlight = true;
    const activeAtCheck = deps.getActiveScheduleId();
    deps.beginBusy('Comprobando movimiento…');
    const move = { sessionId, dayId, periodId, swapWith };
    try {
      let report;
      try {
        report = (await api.relocateSession(sessionId, dayId, periodId, false, swapWith)).report;
      } catch (e) {
        toast.error(errorMessage(e), { sticky: true });
        return false;
      }
      const blockers = report?.hard_blockers ?? [];
      const soft = report?.soft_warnings ?? [];
      if (blockers.length > 0) {
        blockerToast(move, blockers);
        return false;
      }
      if (soft.length > 0) {
        toast.warning('Incumple: ' + soft.join(' · '), {
          sticky: true,
          ...described(move),
          action: { label: 'Aceptar cambio', onClick: () => void apply(move, activeAtCheck) },
        });
        return false;
      }
      await apply(move, undefined);
      return true;
    } finally {
      moveInFlight = false;
      deps.endBusy();
    }
  }

  async function startRepairSearch(sessionId: string, dayId: string, periodId: string) {
    if (moveInFlight || !api) return refuseBusy();
    moveInFlight = true;
    setRepair({ phase: 'searching', sessionId, dayId, periodId });
    deps.lockGrid();
    try {
      const answer = await api.repairRelocate(sessionId, dayId, periodId, false, repairMaxChanges, null);
      const blockers = answer.report?.hard_blockers ?? [];
      if (blockers.length > 0) {
        setRepair({ phase: 'error', message: 'No se encontró una reorganización sin conflictos: ' + blockers.join(' ') });
      } else if (!answer.repair_sessions || answer.repair_sessions.length === 0) {
        setRepair({ phase: 'error', message: 'El motor no devolvió un horario aplicable.' });
      } else {
        setRepair({
          phase: 'preview',
          sessionId,
          dayId,
          periodId,
          cascade: answer.report?.cascade ?? null,
          soft: answer.report?.soft_warnings ?? [],
          placements: answer.repair_sessions,
          sourceScheduleId: answer.source_schedule_id ?? null,
        });
      }
    } catch (e) {
      setRepair({ phase: 'error', message: errorMessage(e) });
    } finally {
      moveInFlight = false;
      deps.unlockGrid();
    }
  }

  async function applyRepair() {
    const current = repair;
    if (current === null || current.phase !== 'preview' || !api) return;
    if (moveInFlight) return refuseBusy();
    moveInFlight = true;
    setRepair({ ...current, phase: 'applying' });
    deps.beginBusy('Aplicando reorganización…');
    try {
      const answer = await api.repairRelocate(current.sessionId, current.dayId, current.periodId, true, repairMaxChanges, {
        sessions: current.placements,
        sourceScheduleId: current.sourceScheduleId,
        softWarnings: current.soft,
      });
      await deps.refresh();
      if (answer && answer.applied === false) {
        const blockers = answer.report?.hard_blockers ?? [];
        setRepair({ phase: 'error', message: blockers.length ? blockers.join(' ') : notAppliedText });
        return;
      }
      setRepair(null);
      toast.success('Reorganización aplicada');
    } catch (e) {
      setRepair({ phase: 'error', message: errorMessage(e) });
    } finally {
      moveInFlight = false;
      deps.endBusy();
    }
  }

  function dismissRepair() {
    if (repair && (repair.phase === 'preview' || repair.phase === 'error')) setRepair(null);
  }

  return {
    relocateSession,
    startRepairSearch,
    applyRepair,
    dismissRepair,
    getRepair: () => repair,
    isMoveInFlight: () => moveInFlight,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

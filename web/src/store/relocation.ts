// The relocation part of the store: moving a placed session (a check, then
// the apply, a question for broken preferences, a refusal offering a repair
// search) and the repair flow with its previewed proposal. One operation of
// this flow runs at a time; the repair search locks only the grid.
import type { Api } from '../client/api';
import { errorMessage } from '../client/errors';
import type { CascadeMove, RepairSessionPlacement, StateSnapshot } from '../client/records';

export const repairMaxChanges = 6;
export const notAppliedText = 'El cambio no se aplicó.';
export const anotherMoveText = 'Hay otro movimiento en curso; espera a que termine.';
export const activeChangedText = 'El horario activo cambió; repite el movimiento.';
export const readOnlyText = 'Los horarios comparados son de solo lectura: sal de la comparación para editar el horario activo.';

export interface FlowToastOptions {
  sticky?: boolean;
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
  // True while the page shows every timetable read-only (a comparison):
  // nothing of this flow edits then.
  isReadOnly?: () => boolean;
  // Reads the project again without clearing the last result, so the page
  // draws what the back end holds after a move it refused.
  reread?: () => Promise<unknown>;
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

// A drop's answer that waits for the user: refused (a hard rule, or an error
// of the move) or warned (broken preferences). The timetable page shows it
// beside the grid, never over it; there is one at a time, because a newer
// drop is checked on a week the older answer no longer describes, and it
// belongs to the timetable that was active when the drop was checked.
export interface DropVerdict {
  // Counts up with every verdict, so the page can tell a new one apart.
  seq: number;
  kind: 'refused' | 'warned';
  text: string;
  // Names the session and its two cells, so two verdicts never read the same.
  description: string | null;
  action: { label: string; run: () => void } | null;
  scheduleId: string | null;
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
  // The last drop's verdict still waiting for the user, or null.
  getVerdict: () => DropVerdict | null;
  dismissVerdict: () => void;
  // Drops the verdict unless it is about this timetable (the active one).
  keepVerdictOnlyFor: (scheduleId: string | null) => void;
  // The page began showing every timetable read-only: what waits for the
  // user's word (a verdict, a proposal, a search's error) goes.
  enterReadOnly: () => void;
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
  let verdict: DropVerdict | null = null;
  let verdictSeq = 0;
  const notify = () => {
    for (const l of [...listeners]) l();
  };
  const setRepair = (next: RepairState | null) => {
    repair = next;
    notify();
  };
  const setVerdict = (next: Omit<DropVerdict, 'seq'> | null) => {
    if (next === null && verdict === null) return;
    verdict = next && { ...next, seq: ++verdictSeq };
    notify();
  };
  // A verdict's button: it closes the verdict and then acts, unless another
  // operation of the flow runs, which is said and leaves the verdict in place.
  const verdictAction = (label: string, act: () => void) => ({
    label,
    run: () => {
      if (refuseReadOnly()) return;
      if (moveInFlight) return refuseBusy();
      setVerdict(null);
      act();
    },
  });
  const refuseBusy = () => toast.error(anotherMoveText, { sticky: true });
  const readOnly = () => deps.isReadOnly?.() ?? false;
  const refuseReadOnly = () => {
    if (!readOnly()) return false;
    setVerdict(null);
    toast.message(readOnlyText);
    return true;
  };

  const described = (move: MoveTarget & { swapWith: string | null }) => deps.describeMove?.(move) || null;

  function refusedVerdict(text: string, description: string | null, scheduleId: string | null) {
    setVerdict({ kind: 'refused', text, description, action: null, scheduleId });
  }

  function blockerVerdict(
    move: MoveTarget & { swapWith: string | null },
    blockers: string[],
    scheduleId: string | null,
    description = described(move),
  ) {
    setVerdict({
      kind: 'refused',
      text: blockers.length ? blockers.join(' ') : notAppliedText,
      description,
      scheduleId,
      // The search is for the timetable the drop was checked on; a verdict
      // outliving it (it should not) says so instead of searching another.
      action: verdictAction('Buscar reorganización', () => {
        if (deps.getActiveScheduleId() !== scheduleId) {
          toast.message(activeChangedText);
          return;
        }
        void startRepairSearch(move.sessionId, move.dayId, move.periodId);
      }),
    });
  }

  // `checkedOn`: the timetable the move was checked on; `deferred`: run from
  // the verdict's button, after the check ended.
  async function apply(move: MoveTarget & { swapWith: string | null }, checkedOn: string | null, deferred: boolean) {
    if (deferred) {
      if (refuseReadOnly()) return;
      if (moveInFlight) return refuseBusy();
      if (deps.getActiveScheduleId() !== checkedOn) {
        toast.message(activeChangedText);
        return;
      }
      moveInFlight = true;
    }
    deps.beginBusy('Aplicando movimiento…');
    const description = described(move);
    try {
      let answer;
      try {
        answer = await api!.relocateSession(move.sessionId, move.dayId, move.periodId, true, move.swapWith);
      } catch (e) {
        // The back end may hold another active timetable than the page drew
        // (one made active without a word to the page): the page reads it,
        // and a move refused for that reason is to be made again on what is
        // drawn now.
        if (deps.reread) await deps.reread().catch(() => {});
        if (deps.getActiveScheduleId() !== checkedOn) toast.message(activeChangedText);
        else refusedVerdict(errorMessage(e), description, checkedOn);
        return;
      }
      await deps.refresh();
      // The data may have changed since the check: a refused commit is shown
      // with its reasons, like a refused check.
      if (answer && answer.applied === false) {
        blockerVerdict(move, answer.report?.hard_blockers ?? [], deps.getActiveScheduleId(), description);
      }
    } catch (e) {
      refusedVerdict(errorMessage(e), description, deps.getActiveScheduleId());
    } finally {
      if (deferred) moveInFlight = false;
      deps.endBusy();
    }
  }

  async function relocateSession(sessionId: string, dayId: string, periodId: string, swapWith: string | null) {
    if (moveInFlight || !api || readOnly()) return false;
    moveInFlight = true;
    // This drop's answer replaces whatever an older drop left waiting.
    setVerdict(null);
    const activeAtCheck = deps.getActiveScheduleId();
    deps.beginBusy('Comprobando movimiento…');
    const move = { sessionId, dayId, periodId, swapWith };
    try {
      let report;
      try {
        report = (await api.relocateSession(sessionId, dayId, periodId, false, swapWith)).report;
      } catch (e) {
        refusedVerdict(errorMessage(e), described(move), activeAtCheck);
        return false;
      }
      const blockers = report?.hard_blockers ?? [];
      const soft = report?.soft_warnings ?? [];
      if (blockers.length > 0) {
        blockerVerdict(move, blockers, activeAtCheck);
        return false;
      }
      if (soft.length > 0) {
        setVerdict({
          kind: 'warned',
          text: 'Incumple: ' + soft.join(' · '),
          description: described(move),
          scheduleId: activeAtCheck,
          action: verdictAction('Aceptar cambio', () => void apply(move, activeAtCheck, true)),
        });
        return false;
      }
      await apply(move, activeAtCheck, false);
      return true;
    } finally {
      moveInFlight = false;
      deps.endBusy();
    }
  }

  async function startRepairSearch(sessionId: string, dayId: string, periodId: string) {
    if (refuseReadOnly()) return;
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
    if (readOnly()) {
      setRepair(null);
      toast.message(readOnlyText);
      return;
    }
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
    getVerdict: () => verdict,
    dismissVerdict: () => setVerdict(null),
    keepVerdictOnlyFor: (scheduleId) => {
      if (verdict && verdict.scheduleId !== scheduleId) setVerdict(null);
    },
    enterReadOnly: () => {
      setVerdict(null);
      dismissRepair();
    },
    isMoveInFlight: () => moveInFlight,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

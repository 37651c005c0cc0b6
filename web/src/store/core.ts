// The store's core, outside React: the state record, reading (full and
// light), the three ways of writing, generation (also one that was running
// when the page loaded), selections, and the action families plugged in.
// Every action is made once and keeps its identity.
import type { Api } from '../client/api';
import { errorMessage, isCancellation } from '../client/errors';
import type { ProjectDialogStart } from '../client/dialogs';
import type { StateSnapshot } from '../client/records';
import { cancelledRunText } from '../model/generationTexts';
import { infeasibilityHints } from '../model/hints';
import { moveDescription } from '../model/moveDescription';
import { validAvailEntityId, validViewResourceId } from '../model/listHelpers';
import { compareModeOn } from '../model/portfolio';
import { schedulesStoredSince } from '../model/formatters';
import { gridActions } from './gridActions';
import { projectFileActions, type ImportQuestion } from './projectFileActions';
import { createRecentProjects } from './recentProjects';
import { createRelocation, type FlowToast, type RelocationPart } from './relocation';
import { scheduleActions } from './scheduleActions';
import { initialState, type Actions, type AppStoreState } from './state';

export interface ToastApi {
  error: (text: string) => void;
  message: (text: string) => void;
  success: (text: string) => void;
  warning: (text: string) => void;
}

export interface Dialogs {
  pickProjectToOpen: (start?: ProjectDialogStart) => Promise<string | null>;
  pickProjectToSave: (start?: ProjectDialogStart) => Promise<string | null>;
  pickProblemFile: () => Promise<string | null>;
  listen: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
}

export interface StoreDeps {
  api: Api;
  dialogs: Dialogs;
  toast: ToastApi;
  storage: Storage | null;
  now?: () => number;
  // Toasts of the relocation flow: sticky ones and ones with an action.
  flowToast?: FlowToast;
}

export const portfolioChangedEvent = 'vestrano://portfolio-changed';
// How often a followed generation (one this page did not start) is asked
// whether it still runs.
export const followPollMs = 1000;

export interface Store {
  getState: () => AppStoreState;
  getImportQuestion: () => ImportQuestion | null;
  subscribe: (listener: () => void) => () => void;
  actions: Actions;
  relocation: RelocationPart;
  // Listens to the back end's event; returns the function that stops it.
  start: () => () => void;
  // Internal operations handed to the families (exposed for tests).
  internal: {
    refreshSoft: () => Promise<StateSnapshot>;
    mutate: (call: Promise<unknown>, patch?: (s: StateSnapshot) => StateSnapshot) => Promise<void>;
    runBusy: (call: Promise<unknown>, text: string, followUp?: () => Promise<unknown>) => Promise<boolean>;
    beginBusy: (text: string) => void;
    endBusy: () => void;
    lockGrid: () => void;
    unlockGrid: () => void;
    patchSnap: (patch: (s: StateSnapshot) => StateSnapshot) => void;
    getSnapshot: () => StateSnapshot | null;
  };
}

export function createStore(deps: StoreDeps): Store {
  const { api, dialogs, toast } = deps;
  const now = deps.now ?? (() => Date.now());
  const recent = createRecentProjects(deps.storage, now);

  let state: AppStoreState = initialState(recent.read());
  let importQuestion: ImportQuestion | null = null;
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const l of [...listeners]) l();
  };

  // Told when another timetable becomes active (or none is).
  let activeChanged: ((id: string | null) => void) | null = null;
  // Told when the page begins showing every timetable read-only.
  let comparisonStarted: (() => void) | null = null;
  const comparing = (s: AppStoreState) => compareModeOn(s.snapshot, s.compare, s.view, s.viewResourceId);

  // One state change: every key given is applied together, one notification.
  function setState(change: Partial<AppStoreState> | ((s: AppStoreState) => Partial<AppStoreState>)) {
    const patch = typeof change === 'function' ? change(state) : change;
    const activeBefore = state.snapshot?.project.active_schedule_id ?? null;
    const comparingBefore = comparing(state);
    state = { ...state, ...patch };
    const activeNow = state.snapshot?.project.active_schedule_id ?? null;
    if (activeNow !== activeBefore) activeChanged?.(activeNow);
    if (!comparingBefore && comparing(state)) comparisonStarted?.();
    notify();
  }

  // Revision of the latest full read, project operation, generation or patch.
  let operationRevision = 0;
  let generateInFlight = false;
  let sidecarGenerating = false;

  // Every read and patch takes a sequence number when it starts; a snapshot
  // older than the last one applied is never applied over it.
  let readSeq = 0;
  let appliedSeq = 0;
  const nextReadSeq = () => ++readSeq;

  function snapshotChange(seq: number, snapshot: StateSnapshot, projectPath: string | null, s: AppStoreState) {
    if (seq < appliedSeq) return {};
    appliedSeq = seq;
    return {
      snapshot,
      projectPath,
      viewResourceId: validViewResourceId(s.view, s.viewResourceId, snapshot),
      availEntityId: validAvailEntityId(s.availType, s.availEntityId, snapshot),
    };
  }

  async function readBoth(): Promise<{ seq: number; snapshot: StateSnapshot; path: string | null }> {
    const seq = nextReadSeq();
    const [snapshot, path] = await Promise.all([api.getState(), api.projectPath()]);
    return { seq, snapshot, path };
  }

  // `projectChanged`: the read follows the opening, making or replacing
  // import of a project, so what the pages remember of the last one goes.
  async function refresh(revision?: number, projectChanged = false): Promise<StateSnapshot> {
    const rev = revision ?? ++operationRevision;
    console.debug('[store] refresh (getState completo)');
    const { seq, snapshot, path } = await readBoth();
    if (operationRevision === rev) {
      setState((s) => ({
        ...snapshotChange(seq, snapshot, path, s),
        ...(projectChanged ? { projectEpoch: s.projectEpoch + 1 } : {}),
        result: null,
        validationIssues: null,
        loading: false,
      }));
    }
    return snapshot;
  }

  async function refreshSoft(): Promise<StateSnapshot> {
    const { seq, snapshot, path } = await readBoth();
    setState((s) => snapshotChange(seq, snapshot, path, s));
    return snapshot;
  }

  function patchSnap(patch: (s: StateSnapshot) => StateSnapshot) {
    ++operationRevision;
    console.debug('[store] patchSnap (optimista)');
    if (!state.snapshot) return;
    appliedSeq = nextReadSeq();
    setState((s) => ({
      snapshot: s.snapshot ? patch(s.snapshot) : s.snapshot,
      result: null,
      validationIssues: null,
      loading: false,
    }));
  }

  const setError = (e: unknown) => setState({ error: errorMessage(e) });

  async function mutate(call: Promise<unknown>, patch?: (s: StateSnapshot) => StateSnapshot): Promise<void> {
    if (!patch) {
      try {
        await call;
      } catch (e) {
        setError(e);
      }
      return;
    }
    patchSnap(patch);
    try {
      await call;
      const seq = nextReadSeq();
      const batches = await api.listScheduleBatches();
      if (state.snapshot && seq >= appliedSeq) {
        setState((s) => (s.snapshot ? { snapshot: { ...s.snapshot, batches } } : {}));
      }
    } catch (e) {
      setError(e);
      await refresh();
    }
  }

  async function run(call: Promise<unknown>, followUp?: () => Promise<unknown>): Promise<boolean> {
    try {
      await call;
      if (followUp) await followUp();
      return true;
    } catch (e) {
      setError(e);
      return false;
    }
  }

  function beginBusy(text: string) {
    setState((s) => ({ busyText: text, busyOps: s.busyOps + 1 }));
  }

  function endBusy() {
    setState((s) => {
      const busyOps = Math.max(0, s.busyOps - 1);
      return busyOps === 0 ? { busyOps, busyText: null } : { busyOps };
    });
  }

  async function runBusy(call: Promise<unknown>, text: string, followUp?: () => Promise<unknown>): Promise<boolean> {
    beginBusy(text);
    try {
      return await run(call, followUp);
    } finally {
      endBusy();
    }
  }

  async function generate(opts: Parameters<Actions['generate']>[0]) {
    if (generateInFlight) return null;
    generateInFlight = true;
    const rev = ++operationRevision;
    const current = () => operationRevision === rev;
    setState({ loading: true, generating: false, error: null, result: null, validationIssues: null, generationHints: null });
    // Once the command is sent no project operation can run until it ends
    // (they wait for the run), so what the run leaves is this project's.
    let sent = false;
    try {
      const issues = await api.validateData();
      if (!current()) return null;
      if (issues.length > 0) {
        toast.error(issues.map((i) => i.message).join(' · '));
        setState({ validationIssues: issues, loading: false, generating: false });
        return null;
      }
      sidecarGenerating = true;
      sent = true;
      setState({
        loading: false,
        generating: true,
        generationProgress: {
          requested: opts.portfolio,
          startedAt: now(),
          knownScheduleIds: (state.snapshot?.schedules ?? []).map((s) => s.id),
          knownBatchIds: (state.snapshot?.batches ?? []).map((b) => b.id),
        },
      });
      const result = await api.generate(opts);
      const { seq, snapshot, path } = await readBoth();
      // The run's end makes one of its timetables active, and no event says
      // so: the page takes this read even when a move or a deletion read the
      // project during the run (the read order still decides). Only the
      // run's result is dropped then, being older than what that read showed.
      const mine = current();
      setState((s) => ({
        ...snapshotChange(seq, snapshot, path, s),
        ...(mine ? { result, validationIssues: null, loading: false } : {}),
        generating: false,
      }));
      return mine ? result : null;
    } catch (e) {
      if (!sent && !current()) return null;
      const cancelled = isCancellation(e);
      const progress = state.generationProgress;
      // A failed or cancelled run keeps what it stored, and its empty batch
      // goes; the last streamed timetable may not have been read yet, so the
      // page and the count come from a fresh read.
      if (sent) {
        try {
          await refreshSoft();
        } catch {
          // the count then comes from the last read
        }
      }
      const snapshot = state.snapshot;
      let hints: string[] | null = null;
      let stored: number | null = null;
      if (snapshot) {
        const since = progress
          ? schedulesStoredSince(snapshot.schedules, progress.knownScheduleIds, progress.knownBatchIds)
          : snapshot.schedules;
        stored = since.length;
        if (since.length === 0) {
          const h = infeasibilityHints(snapshot);
          hints = h.length > 0 ? h : null;
        }
      }
      if (cancelled && stored !== null) toast.message(cancelledRunText(stored));
      setState({
        loading: false,
        generating: false,
        error: cancelled ? null : errorMessage(e),
        generationHints: hints,
      });
      return null;
    } finally {
      generateInFlight = false;
      sidecarGenerating = false;
      setState(current() ? { generating: false, generationProgress: null, loading: false } : { generating: false, generationProgress: null });
    }
  }

  // Stops following a generation this page did not start (when the store ends).
  let stopFollowing: (() => void) | null = null;

  // A page loaded while a generation runs (after a reload) follows that run:
  // the same progress as for a run started here, counted from the run's own
  // start and batch, until the back end reports it ended.
  function followRunningGeneration(): void {
    if (stopFollowing) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const finish = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      stopFollowing = null;
      if (!sidecarGenerating || stopped) return;
      generateInFlight = false;
      sidecarGenerating = false;
      setState({ generating: false, generationProgress: null, loading: false });
    };
    const watch = async (job: number) => {
      timer = null;
      if (stopped) return;
      try {
        const status = await api.generationStatus();
        if (stopped) return;
        if (status.running && status.job === job) {
          timer = setTimeout(() => void watch(job), followPollMs);
          return;
        }
        await refreshSoft().catch(() => {});
      } catch {
        // Nothing more to learn about the run: stop showing it.
      }
      finish();
    };
    const settleWithout = () => {
      if (!stopped) stopFollowing = null;
    };
    (async () => {
      const first = await api.generationStatus();
      if (!first.running || stopped || generateInFlight) return settleWithout();
      // The snapshot first, then the run again: whatever the snapshot holds of
      // the run's batch was stored by the run.
      const snapshot = await refreshSoft();
      const status = await api.generationStatus();
      if (!status.running || status.job !== first.job || stopped || generateInFlight) return settleWithout();
      generateInFlight = true;
      sidecarGenerating = true;
      setState({
        loading: false,
        generating: true,
        generationProgress: {
          requested: status.requested,
          startedAt: status.started_at_ms,
          knownScheduleIds: snapshot.schedules.filter((s) => s.batch_id !== status.batch_id).map((s) => s.id),
          knownBatchIds: snapshot.batches.filter((b) => b.id !== status.batch_id).map((b) => b.id),
        },
      });
      timer = setTimeout(() => void watch(status.job), followPollMs);
    })().catch(settleWithout);
    stopFollowing = () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
  }

  async function cancelGeneration() {
    if (!sidecarGenerating) return;
    setState({ loading: true });
    try {
      await api.cancelGeneration();
    } catch (e) {
      setError(e);
    } finally {
      setState({ loading: false });
    }
  }

  function toggleCompare(id: string) {
    const s = state;
    if (s.compare.includes(id)) {
      setState({ compare: s.compare.filter((x) => x !== id) });
      return;
    }
    const distinct = new Set<string>(s.compare);
    const active = s.snapshot?.project.active_schedule_id;
    if (active) distinct.add(active);
    distinct.add(id);
    if (distinct.size > 4) {
      toast.message('Máximo 4 horarios en comparación.');
      return;
    }
    setState({ compare: [...s.compare, id] });
  }

  const getSnapshot = () => state.snapshot;
  const recentActions = recent.actions((list) => setState({ recentProjects: list }));

  const grid = gridActions(api, mutate);
  const schedules = scheduleActions(api, { run, runBusy, refresh, refreshSoft });
  const files = projectFileActions({
    api,
    dialogs,
    toast,
    setState,
    refresh: (rev) => refresh(rev, true),
    readState: async () => {
      const seq = nextReadSeq();
      const snapshot = await api.getState();
      return { seq, snapshot };
    },
    applyReadState: (seq, snapshot, path) =>
      setState(() => (seq < appliedSeq ? {} : ((appliedSeq = seq), { snapshot, projectPath: path }))),
    nextRevision: () => ++operationRevision,
    currentRevision: () => operationRevision,
    sidecarGenerating: () => sidecarGenerating,
    recordRecent: recentActions.recordRecent,
    removeRecent: recentActions.removeRecent,
    getSnapshot,
    getProjectPath: () => state.projectPath,
    navigateTo: (target) => setState({ navTarget: target }),
    setQuestion: (q) => {
      importQuestion = q;
      notify();
    },
  });

  const relocation = createRelocation({
    refresh,
    beginBusy,
    endBusy,
    lockGrid: () => setState({ gridLocked: true }),
    unlockGrid: () => setState({ gridLocked: false }),
    getActiveScheduleId: () => state.snapshot?.project.active_schedule_id ?? null,
    setError: (text) => setState({ error: text }),
    api,
    describeMove: (move) => moveDescription(state.snapshot, move),
    isReadOnly: () => comparing(state),
    reread: () => refreshSoft(),
    toast: deps.flowToast ?? {
      error: (t) => toast.error(t),
      warning: (t) => toast.warning(t),
      message: (t) => toast.message(t),
      success: (t) => toast.success(t),
    },
  });

  // A drop's verdict is about the timetable it was checked on.
  activeChanged = (id) => relocation.keepVerdictOnlyFor(id);
  comparisonStarted = () => relocation.enterReadOnly();

  const actions: Actions = {
    refresh,
    ...grid.gridActions,
    ...files,
    removeRecent: recentActions.removeRecent,
    generate,
    followRunningGeneration,
    cancelGeneration,
    setView: (view, viewResourceId) => setState({ view, viewResourceId }),
    setAvail: (sel) =>
      setState({
        ...('type' in sel ? { availType: sel.type } : {}),
        ...('entityId' in sel ? { availEntityId: sel.entityId ?? null } : {}),
        ...('view' in sel ? { availView: sel.view } : {}),
      }),
    toggleCompare,
    clearCompare: () => setState({ compare: [] }),
    navigateTo: (target) => setState({ navTarget: target }),
    clearNav: () => setState({ navTarget: null }),
    clearError: () => setState({ error: null, errorDetail: null }),
    clearGenerationHints: () => setState({ generationHints: null }),
    run,
    reorderActivities: grid.reorderActivities,
    ...schedules,
    relocateSession: relocation.relocateSession,
  };

  return {
    getState: () => state,
    getImportQuestion: () => importQuestion,
    subscribe: (listener) => {
      listeners.add(listener);
      const off = relocation.subscribe(listener);
      return () => {
        listeners.delete(listener);
        off();
      };
    },
    actions,
    relocation,
    start: () => {
      let ended = false;
      let unlisten: (() => void) | null = null;
      dialogs
        .listen(portfolioChangedEvent, () => {
          refreshSoft().catch(() => {});
        })
        .then((off) => {
          // A subscription confirmed after the store ended goes at once.
          if (ended) off();
          else unlisten = off;
        })
        .catch(() => {});
      return () => {
        ended = true;
        stopFollowing?.();
        stopFollowing = null;
        unlisten?.();
        unlisten = null;
      };
    },
    internal: {
      refreshSoft,
      mutate,
      runBusy,
      beginBusy,
      endBusy,
      lockGrid: () => setState({ gridLocked: true }),
      unlockGrid: () => setState({ gridLocked: false }),
      patchSnap,
      getSnapshot,
    },
  };
}

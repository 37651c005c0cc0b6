// The page follows the back end's active timetable: a run's end makes one of
// its timetables active without an event, so the store takes the run's last
// read even when the user edited (and the project was read) during the run;
// the run's progress and its cancelled note count only the run's own
// timetables; nothing of the move flow edits while a comparison shows every
// timetable read-only.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../client/api';
import { setTransport } from '../client/bridge';
import { listenEvent, pickProblemFile, pickProjectToOpen, pickProjectToSave } from '../client/dialogs';
import type { BatchSummary, ScheduleSummary, StateSnapshot } from '../client/records';
import { FakeTransport, flush } from '../testing/fakeTransport';
import { emptySnapshot, schedule } from '../testing/snapshots';
import { createStore, type Store } from './core';
import { activeChangedText, readOnlyText, type FlowToastOptions } from './relocation';

let fake: FakeTransport;
let toasts: { kind: string; text: string }[];

function makeStore(): Store {
  const toast = (kind: string) => (text: string, _o?: FlowToastOptions) => void toasts.push({ kind, text });
  const kinds = { error: toast('error'), message: toast('message'), success: toast('success'), warning: toast('warning') };
  return createStore({
    api,
    dialogs: { pickProjectToOpen, pickProjectToSave, pickProblemFile, listen: listenEvent },
    toast: kinds,
    flowToast: kinds,
    storage: localStorage,
    now: () => 1_700_000_000_500,
  });
}

const batch = (id: string): BatchSummary =>
  ({ id, created_at: '1700000000', context_is_current: true, content_hash: null }) as BatchSummary;
const tt = (id: string, batchId: string, source: 'solver' | 'fork' = 'solver'): ScheduleSummary => ({
  ...schedule(id),
  batch_id: batchId,
  source,
});
const sess = (id: string) => ({
  id,
  activity_id: 'a1',
  day_id: 'LUN',
  period_id: 'P1',
  room_id: null,
  locked: false,
  source: 'solver' as const,
  supports: [],
});
const groups = [{ id: 'g1', name: '1º A' }] as StateSnapshot['groups'];

// The project with an old batch (its "Horario 1" and, once the user accepted
// a warned move, its copy) and the run's batch.
function project(active: string, schedules: ScheduleSummary[], batches: string[]): StateSnapshot {
  return emptySnapshot({
    project: { ...emptySnapshot().project, active_schedule_id: active },
    schedules,
    batches: batches.map(batch),
    sessions: [sess(active + '-s1')],
    groups,
  });
}
const before = project('old1', [tt('old1', 'old')], ['old']);
const withCopy = project('copy', [tt('copy', 'old', 'fork'), tt('old1', 'old')], ['old']);
const runEnded = project(
  'new1',
  [tt('new2', 'run'), tt('new1', 'run'), tt('copy', 'old', 'fork'), tt('old1', 'old')],
  ['run', 'old'],
);

const opts = { time_limit_seconds: 10, seed: 0, workers: 0, portfolio: 2, relative_gap_limit: 0 };

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  toasts = [];
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

describe('the end of a run the user edited during', () => {
  // What the user did while the run went on, each one a read or a patch the
  // run's own end used to yield to.
  const during: { what: string; act: (store: Store) => Promise<unknown> }[] = [
    { what: 'a move applied (a full read)', act: (store) => store.actions.refresh() },
    { what: 'an optimistic edit', act: async (store) => store.internal.patchSnap((s) => s) },
  ];

  it.each(during)('after $what, the page draws the timetable the run made active', async ({ act }) => {
    const store = makeStore();
    fake.on('project_path', () => '/p').on('get_state', () => before);
    await store.actions.refresh();
    fake.on('validate_data', () => []).hold('generate');
    const run = store.actions.generate(opts);
    await flush();
    fake.on('get_state', () => withCopy);
    await act(store);
    fake.on('get_state', () => runEnded);
    fake.settle('generate', { status: 'FEASIBLE' });
    await run;
    const s = store.getState();
    expect(s.snapshot?.project.active_schedule_id).toBe('new1');
    expect(s.snapshot?.sessions.map((x) => x.id)).toEqual(['new1-s1']);
    expect(s).toMatchObject({ generating: false, generationProgress: null });
  });

  it.each(during)('a cancel after $what reads the project and notes only the run\'s timetables', async ({ act }) => {
    const store = makeStore();
    fake.on('project_path', () => '/p').on('get_state', () => before);
    await store.actions.refresh();
    fake.on('validate_data', () => []).hold('generate');
    const run = store.actions.generate(opts);
    await flush();
    fake.on('get_state', () => withCopy);
    await act(store);
    const cancelled = project('copy', [tt('new1', 'run'), tt('copy', 'old', 'fork'), tt('old1', 'old')], ['run', 'old']);
    fake.on('get_state', () => cancelled);
    fake.settle('generate', { code: 'engine_cancelled', message: 'generación cancelada por el usuario' }, true);
    await run;
    expect(store.getState().snapshot).toBe(cancelled);
    expect(toasts).toEqual([{ kind: 'message', text: 'Generación cancelada: se conserva el horario ya generado.' }]);
  });

  it('a run that stored nothing but a hand-made copy gives the hints, and the note says none was kept', async () => {
    const store = makeStore();
    const unavailabilities = [
      { id: 'u', resource: 'teacher' as const, resource_id: 't', day_id: 'D', period_id: 'P', hard: true, weight: 0 },
    ];
    fake.on('project_path', () => '/p').on('get_state', () => ({ ...before, unavailabilities }));
    await store.actions.refresh();
    fake.on('validate_data', () => []).hold('generate');
    const run = store.actions.generate(opts);
    await flush();
    fake.on('get_state', () => ({ ...withCopy, unavailabilities }));
    fake.settle('generate', { code: 'engine_cancelled', message: 'generación cancelada por el usuario' }, true);
    await run;
    expect(store.getState().generationHints).toEqual(['1 veto(s) de disponibilidad']);
    expect(toasts).toEqual([{ kind: 'message', text: 'Generación cancelada: no llegó a guardarse ningún horario.' }]);
  });
});

describe('a move refused because another timetable became active meanwhile', () => {
  it('reads the project, says the active timetable changed, and leaves no verdict', async () => {
    const store = makeStore();
    fake.on('project_path', () => '/p').on('get_state', () => withCopy);
    await store.actions.refresh();
    let commits = 0;
    fake.on('relocate_session', (args) => {
      if (!args.commit) return { applied: false, schedule_id: '', report: { hard_blockers: [], soft_warnings: [] } };
      commits++;
      // The back end's run ended and made its own timetable active.
      fake.on('get_state', () => runEnded);
      throw { code: 'invalid_input', message: 'entrada inválida: la sesión no pertenece al horario activo (sesión en copy, activo new1)' };
    });
    await store.actions.relocateSession('copy-s1', 'MAR', 'P2', null);
    expect(commits).toBe(1);
    expect(store.getState().snapshot?.project.active_schedule_id).toBe('new1');
    expect(store.relocation.getVerdict()).toBeNull();
    expect(toasts).toEqual([{ kind: 'message', text: activeChangedText }]);
  });
});

describe('comparing shows every timetable read-only', () => {
  const compared = project('copy', [tt('copy', 'old', 'fork'), tt('old1', 'old')], ['old']);
  const refused = { applied: false, schedule_id: '', report: { hard_blockers: ['Choca con Inglés.'], soft_warnings: [] } };
  const warned = { applied: false, schedule_id: '', report: { hard_blockers: [], soft_warnings: ['Hueco en 1º A'] } };

  async function verdictThenCompare(answer: unknown) {
    const store = makeStore();
    fake.on('project_path', () => '/p').on('get_state', () => compared);
    await store.actions.refresh();
    fake.on('relocate_session', () => answer).on('repair_relocate', () => ({}));
    await store.actions.relocateSession('copy-s1', 'MAR', 'P2', null);
    const verdict = store.relocation.getVerdict();
    expect(verdict).not.toBeNull();
    store.actions.toggleCompare('old1');
    return { store, verdict: verdict! };
  }

  it.each([
    ['a refused drop', refused],
    ['a warned drop', warned],
  ])('%s: entering comparison takes its verdict away, and its button edits nothing', async (_, answer) => {
    const { store, verdict } = await verdictThenCompare(answer);
    expect(store.relocation.getVerdict()).toBeNull();
    const sent = fake.calls.length;
    verdict.action!.run();
    await flush();
    expect(fake.calls.length).toBe(sent);
    expect(toasts).toEqual([{ kind: 'message', text: readOnlyText }]);
  });

  it('a drop, a repair search or a proposal\'s apply sends nothing while comparing', async () => {
    const { store } = await verdictThenCompare(refused);
    const sent = fake.calls.length;
    expect(await store.actions.relocateSession('copy-s1', 'MAR', 'P2', null)).toBe(false);
    await store.relocation.startRepairSearch('copy-s1', 'MAR', 'P2');
    expect(fake.calls.length).toBe(sent);
    expect(store.relocation.getRepair()).toBeNull();
    // A proposal found before the comparison began goes when it begins.
    store.actions.clearCompare();
    fake.on('repair_relocate', () => ({
      applied: false,
      schedule_id: '',
      report: { hard_blockers: [], soft_warnings: [] },
      repair_sessions: [{ activity: 'a1', day: 'MAR', period: 'P2', room: null, supports: [] }],
    }));
    await store.relocation.startRepairSearch('copy-s1', 'MAR', 'P2');
    expect(store.relocation.getRepair()?.phase).toBe('preview');
    store.actions.toggleCompare('old1');
    expect(store.relocation.getRepair()).toBeNull();
    const searched = fake.calls.length;
    await store.relocation.applyRepair();
    expect(fake.calls.length).toBe(searched);
  });

  it('leaving the comparison lets the page edit again', async () => {
    const { store } = await verdictThenCompare(refused);
    store.actions.clearCompare();
    const sent = fake.calls.filter((c) => c.name === 'relocate_session').length;
    await store.actions.relocateSession('copy-s1', 'MAR', 'P2', null);
    expect(fake.calls.filter((c) => c.name === 'relocate_session').length).toBe(sent + 1);
  });
});

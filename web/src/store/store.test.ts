import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../client/api';
import { setTransport } from '../client/bridge';
import { listenEvent, pickProblemFile, pickProjectToOpen, pickProjectToSave } from '../client/dialogs';
import type { StateSnapshot } from '../client/records';
import { FakeTransport, flush } from '../testing/fakeTransport';
import { emptySnapshot, schedule } from '../testing/snapshots';
import { createStore, portfolioChangedEvent, type Store } from './core';
import { recentProjectsKey } from './recentProjects';

let fake: FakeTransport;
let toasts: { kind: string; text: string }[];
let clock: number;

function makeStore(): Store {
  const toast = (kind: string) => (text: string) => toasts.push({ kind, text });
  return createStore({
    api,
    dialogs: { pickProjectToOpen, pickProjectToSave, pickProblemFile, listen: listenEvent },
    toast: { error: toast('error'), message: toast('message'), success: toast('success'), warning: toast('warning') },
    storage: localStorage,
    now: () => clock,
  });
}

const snap = (name: string, change: Partial<StateSnapshot> = {}) =>
  emptySnapshot({ ...change, project: { ...emptySnapshot().project, name, ...(change.project ?? {}) } });

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  toasts = [];
  clock = 1_700_000_000_500;
  localStorage.clear();
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

describe('reading', () => {
  it('a full read overtaken by an optimistic patch resolves but applies nothing', async () => {
    const store = makeStore();
    fake.on('get_state', () => snap('A')).on('project_path', () => '/a.vestrano');
    await store.actions.refresh();
    fake.hold('get_state');
    const late = store.actions.refresh();
    fake.on('set_grid_snap', () => null).on('list_schedule_batches', () => []);
    await store.actions.setGridSnap(10);
    fake.settle('get_state', snap('viejo'));
    await expect(late).resolves.toMatchObject({ project: { name: 'viejo' } });
    expect(store.getState().snapshot?.project.name).toBe('A');
    expect(store.getState().snapshot?.project.grid_snap_min).toBe(10);
  });

  it('a light read older than the last applied snapshot is dropped', async () => {
    const store = makeStore();
    fake.on('project_path', () => '/a.vestrano');
    fake.hold('get_state');
    const older = store.internal.refreshSoft();
    const newer = store.internal.refreshSoft();
    // The newer answer arrives first; the older one then must not win.
    fake.pending.reverse();
    fake.settle('get_state', snap('nuevo'));
    await newer;
    fake.settle('get_state', snap('viejo'));
    await older;
    expect(store.getState().snapshot?.project.name).toBe('nuevo');
  });

  it('re-validates the selected ids against each snapshot read', async () => {
    const store = makeStore();
    const groups = [
      { id: 'g1', name: 'G1', size: null, max_sessions: null },
      { id: 'g2', name: 'G2', size: null, max_sessions: null },
    ];
    fake.on('get_state', () => snap('A', { groups })).on('project_path', () => null);
    store.actions.setView('group', 'borrado');
    store.actions.setAvail({ type: 'group', entityId: 'borrado' });
    await store.actions.refresh();
    expect(store.getState().viewResourceId).toBe('g1');
    expect(store.getState().availEntityId).toBeNull();
    store.actions.setView('room', '__no_room');
    await store.actions.refresh();
    expect(store.getState().viewResourceId).toBe('__no_room');
  });

  it('the back-end event starts a light read; a subscription confirmed after the end is removed at once', async () => {
    const store = makeStore();
    fake.on('get_state', () => snap('tras evento')).on('project_path', () => null);
    const stop = store.start();
    await flush();
    fake.emit(portfolioChangedEvent, true);
    await flush();
    expect(store.getState().snapshot?.project.name).toBe('tras evento');
    stop();
    expect(fake.listeners.get(portfolioChangedEvent)?.size).toBe(0);

    let confirm!: () => void;
    fake.listenDelay = new Promise<void>((r) => (confirm = r));
    const stopEarly = makeStore().start();
    stopEarly();
    confirm();
    await flush();
    expect(fake.listeners.get(portfolioChangedEvent)?.size).toBe(0);
  });
});

describe('writing', () => {
  it('a refused optimistic edit shows the patch, then the error, then the back end state', async () => {
    const store = makeStore();
    const slot = { id: 'T0', label: '', position: 0, start_min: 480, end_min: 535, kind: 'slot' as const };
    fake.on('get_state', () => snap('A')).on('project_path', () => null);
    await store.actions.refresh();
    fake.hold('upsert_template_slot');
    const edit = store.actions.upsertTemplateSlot(slot);
    expect(store.getState().snapshot?.template_slots).toEqual([{ ...slot, label: '1ª' }]);
    fake.settle('upsert_template_slot', { code: 'generation_active', message: 'no se puede modificar el proyecto durante la generación' }, true);
    await edit;
    expect(store.getState().error).toBe('no se puede modificar el proyecto durante la generación');
    expect(store.getState().snapshot?.template_slots).toEqual([]);
  });

  it('after an accepted optimistic edit only the batches are read again', async () => {
    const store = makeStore();
    fake.on('get_state', () => snap('A')).on('project_path', () => null);
    await store.actions.refresh();
    const batches = [{ id: 'b1' }];
    fake.on('reorder_activities', () => null).on('list_schedule_batches', () => batches);
    fake.calls = [];
    await store.actions.reorderActivities(['x']);
    expect(fake.names()).toEqual(['reorder_activities', 'list_schedule_batches']);
    expect(store.getState().snapshot?.batches).toBe(batches);
  });

  it('run reports whether the command and its follow-up succeeded', async () => {
    const store = makeStore();
    expect(await store.actions.run(Promise.resolve(null))).toBe(true);
    expect(await store.actions.run(Promise.reject({ code: 'x', message: 'mal' }))).toBe(false);
    expect(store.getState().error).toBe('mal');
    expect(await store.actions.run(Promise.resolve(null), () => Promise.reject(new Error('seguimiento')))).toBe(false);
    expect(store.getState().error).toBe('seguimiento');
  });

  it('two blocking operations keep the overlay with the later text until both end', () => {
    const store = makeStore();
    store.internal.beginBusy('Uno');
    store.internal.beginBusy('Dos');
    expect(store.getState()).toMatchObject({ busyOps: 2, busyText: 'Dos' });
    store.internal.endBusy();
    expect(store.getState()).toMatchObject({ busyOps: 1, busyText: 'Dos' });
    store.internal.endBusy();
    store.internal.endBusy();
    expect(store.getState()).toMatchObject({ busyOps: 0, busyText: null });
  });

  it('a failing blocking action ends its overlay and reports', async () => {
    const store = makeStore();
    fake.on('delete_schedule', () => {
      throw { code: 'internal', message: 'error de base de datos: x' };
    });
    await store.actions.deleteSchedule('s1');
    expect(store.getState()).toMatchObject({ busyOps: 0, error: 'error de base de datos: x' });
  });
});

describe('generation', () => {
  const opts = { time_limit_seconds: 10, seed: 0, workers: 0, portfolio: 3, relative_gap_limit: 0 };

  it('a second call while one is in flight resolves with null and changes nothing', async () => {
    const store = makeStore();
    fake.hold('validate_data');
    const first = store.actions.generate(opts);
    const before = store.getState();
    await expect(store.actions.generate(opts)).resolves.toBeNull();
    expect(store.getState()).toBe(before);
    fake.settle('validate_data', [{ message: 'x' }]);
    await first;
  });

  it('validation issues stop the run with one toast and never send generate', async () => {
    const store = makeStore();
    const issues = [{ message: 'Falta A' }, { message: 'Falta B' }];
    fake.on('validate_data', () => issues);
    await expect(store.actions.generate(opts)).resolves.toBeNull();
    expect(toasts).toEqual([{ kind: 'error', text: 'Falta A · Falta B' }]);
    expect(fake.names()).not.toContain('generate');
    expect(store.getState()).toMatchObject({ validationIssues: issues, generating: false, loading: false });
  });

  it('a success applies the snapshot and keeps the result', async () => {
    const store = makeStore();
    const result = { status: 'OPTIMAL' };
    fake.on('validate_data', () => []).on('generate', () => result);
    fake.on('get_state', () => snap('tras generar')).on('project_path', () => '/p');
    await expect(store.actions.generate(opts)).resolves.toBe(result);
    expect(store.getState()).toMatchObject({ result, generating: false, loading: false, generationProgress: null });
    expect(store.getState().snapshot?.project.name).toBe('tras generar');
  });

  it.each([
    // Timetables stored in the same second as the start are this run's, even
    // though their whole-second time is before the millisecond start.
    [
      'one stored this run, same second',
      [schedule('viejo', '1600000000'), schedule('nuevo', '1700000000')],
      true,
      null,
      'Generación cancelada: se conserva el horario ya generado.',
    ],
    ['none stored this run', [schedule('viejo', '1600000000')], true, ['1 veto(s) de disponibilidad'], 'Generación cancelada: no llegó a guardarse ningún horario.'],
    // The event of the last stored timetable had not been read when the
    // cancellation came back: the count still includes it.
    [
      'two stored this run, the last one not yet read',
      [schedule('viejo', '1600000000'), schedule('n1', '1700000001'), schedule('n2', '1700000002')],
      false,
      null,
      'Generación cancelada: se conservan los 2 horarios ya generados.',
    ],
  ])('cancelled with %s: no error toast, a note of what was kept, hints only when nothing new', async (_, finalSchedules, readDuringRun, hints, note) => {
    const store = makeStore();
    const unavailabilities = [
      { id: 'u', resource: 'teacher' as const, resource_id: 't', day_id: 'D', period_id: 'P', hard: true, weight: 0 },
    ];
    fake.on('get_state', () => snap('A', { schedules: [schedule('viejo', '1600000000')], unavailabilities }));
    fake.on('project_path', () => null);
    await store.actions.refresh();
    fake.on('validate_data', () => []).hold('generate');
    const run = store.actions.generate(opts);
    await flush();
    expect(store.getState().generating).toBe(true);
    // The run's timetables arrive through the event's light read.
    fake.on('get_state', () => snap('A', { schedules: finalSchedules, unavailabilities }));
    if (readDuringRun) await store.internal.refreshSoft();
    fake.settle('generate', { code: 'engine_cancelled', message: 'generación cancelada por el usuario' }, true);
    await expect(run).resolves.toBeNull();
    expect(store.getState()).toMatchObject({ error: null, generationHints: hints, generating: false, loading: false });
    expect(store.getState().snapshot?.schedules).toHaveLength(finalSchedules.length);
    expect(toasts).toEqual([{ kind: 'message', text: note }]);
  });
});

describe('cancelling and overtaking a generation', () => {
  const opts = { time_limit_seconds: 10, seed: 0, workers: 0, portfolio: 1, relative_gap_limit: 0 };

  it('cancel does nothing unless the generate command runs, and shows the working chip while asked', async () => {
    const store = makeStore();
    fake.on('cancel_generation', () => null);
    await store.actions.cancelGeneration();
    expect(fake.names()).toEqual([]);
    fake.on('validate_data', () => []).hold('generate');
    const run = store.actions.generate(opts);
    await flush();
    fake.hold('cancel_generation');
    const cancel = store.actions.cancelGeneration();
    expect(store.getState().loading).toBe(true);
    fake.settle('cancel_generation', null);
    await cancel;
    expect(store.getState().loading).toBe(false);
    fake.settle('generate', { code: 'engine_cancelled', message: 'generación cancelada por el usuario' }, true);
    await run;
    expect(store.getState().error).toBeNull();
  });

  it('a full read during the run drops the run\'s result; the timetables still come by the event', async () => {
    const store = makeStore();
    fake.on('validate_data', () => []).hold('generate');
    fake.on('get_state', () => snap('A')).on('project_path', () => null);
    const run = store.actions.generate(opts);
    await flush();
    await store.actions.refresh();
    fake.settle('generate', { status: 'OPTIMAL' });
    await expect(run).resolves.toBeNull();
    expect(store.getState()).toMatchObject({ result: null, generating: false, generationProgress: null });
  });
});

describe('comparison and selections', () => {
  it('counts the active timetable once and refuses a fifth', async () => {
    const store = makeStore();
    fake.on('get_state', () => snap('A', { project: { ...emptySnapshot().project, active_schedule_id: 'act' } }));
    fake.on('project_path', () => null);
    await store.actions.refresh();
    for (const id of ['act', 'a', 'b', 'c']) store.actions.toggleCompare(id);
    expect(store.getState().compare).toEqual(['act', 'a', 'b', 'c']);
    store.actions.toggleCompare('d');
    expect(store.getState().compare).toEqual(['act', 'a', 'b', 'c']);
    expect(toasts).toEqual([{ kind: 'message', text: 'Máximo 4 horarios en comparación.' }]);
    store.actions.toggleCompare('a');
    expect(store.getState().compare).toEqual(['act', 'b', 'c']);
  });

  it('setAvail replaces only the keys it is given', () => {
    const store = makeStore();
    store.actions.setAvail({ type: 'room', entityId: 'r1', view: 'overview' });
    store.actions.setAvail({ entityId: null });
    expect(store.getState()).toMatchObject({ availType: 'room', availEntityId: null, availView: 'overview' });
  });

  it('actions keep their identity across state changes', async () => {
    const store = makeStore();
    const before = store.actions;
    const refresh = store.actions.refresh;
    store.actions.setView('teacher', null);
    expect(store.actions).toBe(before);
    expect(store.actions.refresh).toBe(refresh);
  });
});

describe('project files and recent list', () => {
  beforeEach(() => {
    fake.on('create_project', () => null).on('open_project', () => null).on('save_project_as', () => null);
    fake.on('get_state', () => snap('Nuevo')).on('project_path', () => '/p/nuevo.vestrano');
  });

  it('a new project records one recent entry per path, newest first, at most 12', async () => {
    const store = makeStore();
    for (let i = 0; i < 13; i++) {
      fake.saveAnswers.push('/p/' + i + '.vestrano');
      await store.actions.newProject();
    }
    fake.openAnswers.push('/p/5.vestrano');
    await store.actions.openProject();
    const paths = store.getState().recentProjects.map((e) => e.path);
    expect(paths).toHaveLength(12);
    expect(paths[0]).toBe('/p/5.vestrano');
    expect(new Set(paths).size).toBe(12);
    expect(JSON.parse(localStorage.getItem(recentProjectsKey)!)[0].path).toBe('/p/5.vestrano');
  });

  it('opening, making or importing over a project counts a new project; saving it elsewhere and reading it again do not', async () => {
    const store = makeStore();
    const epoch = () => store.getState().projectEpoch;
    fake.on('import_builtin_example', () => ({ platform: 'json', center: null, counts: {}, warnings: [] }));
    fake.openAnswers.push('/p/a.vestrano');
    await store.actions.openProject();
    expect(epoch()).toBe(1);
    fake.saveAnswers.push('/p/b.vestrano');
    await store.actions.saveProjectAs();
    await store.actions.refresh();
    expect(epoch()).toBe(1);
    fake.saveAnswers.push('/p/c.vestrano');
    await store.actions.newProject();
    expect(epoch()).toBe(2);
    await store.actions.importBuiltinExample('ex');
    expect(epoch()).toBe(3);
  });

  it('a dialog closed without a choice does nothing, not even loading', async () => {
    const store = makeStore();
    await store.actions.newProject();
    expect(fake.calls).toEqual([]);
    expect(store.getState().loading).toBe(false);
  });

  it.each([
    ['an object', '{"path":"/x"}'],
    ['bad JSON', '[{'],
  ])('a stored recent list that is %s reads as empty', (_, text) => {
    localStorage.setItem(recentProjectsKey, text);
    expect(makeStore().getState().recentProjects).toEqual([]);
  });

  it('a failed open of a recent project drops its entry and reports', async () => {
    localStorage.setItem(recentProjectsKey, JSON.stringify([{ path: '/gone.vestrano', name: 'G', savedAt: 1 }, { path: '/b', name: 'B', savedAt: 0 }]));
    const store = makeStore();
    fake.on('open_project', () => {
      throw { code: 'internal', message: 'error de E/S: no existe' };
    });
    await store.actions.openRecent('/gone.vestrano');
    expect(store.getState().recentProjects.map((e) => e.path)).toEqual(['/b']);
    expect(store.getState()).toMatchObject({ error: 'error de E/S: no existe', errorDetail: 'Se ha quitado de «Recientes».', loading: false });
  });

  it('a failed open through the dialog reports without a second line and keeps the list', async () => {
    localStorage.setItem(recentProjectsKey, JSON.stringify([{ path: '/p/malo.vestrano', name: 'M', savedAt: 1 }]));
    const store = makeStore();
    fake.on('open_project', () => {
      throw { code: 'internal', message: '«malo.vestrano» no es un proyecto de Vestrano o está dañado.' };
    });
    fake.openAnswers.push('/p/malo.vestrano');
    await store.actions.openProject();
    expect(store.getState().recentProjects.map((e) => e.path)).toEqual(['/p/malo.vestrano']);
    expect(store.getState()).toMatchObject({ error: '«malo.vestrano» no es un proyecto de Vestrano o está dañado.', errorDetail: null });
    store.actions.clearError();
    expect(store.getState()).toMatchObject({ error: null, errorDetail: null });
  });

  // The choosers start where the open project lies; with none open they are
  // given no place, and the shell starts in the last folder used.
  it.each([
    ['without a project', null, [
      { kind: 'save', options: { filters: [{ name: 'Vestrano', extensions: ['vestrano'] }], mustBeNew: true } },
      { kind: 'open', options: { filters: [{ name: 'Vestrano', extensions: ['vestrano'] }] } },
      { kind: 'save', options: { filters: [{ name: 'Vestrano', extensions: ['vestrano'] }] } },
    ]],
    ['with a project open', '/home/ana/Horarios/instituto.vestrano', [
      { kind: 'save', options: { filters: [{ name: 'Vestrano', extensions: ['vestrano'] }], defaultPath: '/home/ana/Horarios', mustBeNew: true } },
      { kind: 'open', options: { filters: [{ name: 'Vestrano', extensions: ['vestrano'] }], defaultPath: '/home/ana/Horarios' } },
      { kind: 'save', options: { filters: [{ name: 'Vestrano', extensions: ['vestrano'] }], defaultPath: '/home/ana/Horarios/instituto.vestrano' } },
    ]],
  ])('new, open and save as %s start their dialogs there', async (_, path, expected) => {
    const store = makeStore();
    if (path) {
      fake.on('project_path', () => path);
      await store.actions.refresh();
    }
    await store.actions.newProject();
    await store.actions.openProject();
    await store.actions.saveProjectAs();
    expect(fake.dialogRequests).toEqual(expected);
  });

  it('nothing runs while the generation command runs', async () => {
    const store = makeStore();
    fake.on('validate_data', () => []).hold('generate');
    const run = store.actions.generate({ time_limit_seconds: 1, seed: 0, workers: 0, portfolio: 1, relative_gap_limit: 0 });
    await flush();
    fake.saveAnswers.push('/p/x.vestrano');
    await store.actions.newProject();
    expect(fake.names()).not.toContain('create_project');
    fake.settle('generate', { code: 'engine_failed', message: 'x' }, true);
    await run;
  });
});

describe('import question', () => {
  const summary = { platform: 'json', center: null, counts: { days: 5, template_slots: 6, teachers: 2, groups: 3, rooms: 1, subjects: 4, activities: 9 }, warnings: [] as string[] };
  const subject = { id: 's', name: 'Mates', features: [], color: null };

  async function storeWith(snapshot: StateSnapshot) {
    const store = makeStore();
    fake.on('get_state', () => snapshot).on('project_path', () => '/p');
    await store.actions.refresh();
    fake.on('import_builtin_example', () => summary).on('import_problem_file', () => summary);
    return store;
  }

  it.each([
    ['only a grid', snap('A', { days: [{ id: 'D', code: 'D0', label: 'L', position: 0, enabled: true }] }), null],
    ['one subject', snap('A', { subjects: [subject] }), 'Se perderán las sesiones, profesores, grupos, aulas y asignaturas actuales y se sustituirán por los del JSON.'],
    [
      'stored timetables',
      snap('A', { schedules: [schedule('s1'), schedule('s2')] }),
      'Se perderán las sesiones, profesores, grupos, aulas y asignaturas actuales y se sustituirán por los del JSON. También se borrarán los 2 horario(s) guardado(s).',
    ],
  ])('a project with %s asks %o', async (_, snapshot, question) => {
    const store = await storeWith(snapshot);
    const done = store.actions.importBuiltinExample('ex');
    await flush();
    expect(store.getImportQuestion()?.message ?? null).toBe(question);
    store.getImportQuestion()?.onConfirm();
    await done;
    expect(fake.names()).toContain('import_builtin_example');
  });

  it('the question comes before the file dialog; cancelling forgets the import', async () => {
    const store = await storeWith(snap('A', { subjects: [subject] }));
    fake.openAnswers.push('/p.json');
    const asked = store.actions.importProblem();
    await flush();
    expect(store.getImportQuestion()).not.toBeNull();
    expect(fake.openAnswers).toEqual(['/p.json']);
    store.getImportQuestion()!.onCancel();
    await asked;
    expect(store.getImportQuestion()).toBeNull();
    expect(fake.names()).not.toContain('import_problem_file');
  });

  it('with no project open nothing happens', async () => {
    const store = makeStore();
    await store.actions.importBuiltinExample('ex');
    expect(fake.calls).toEqual([]);
  });

  it('a success raises the counts toast, the warnings toast, and shows the activities', async () => {
    const store = await storeWith(snap('A'));
    fake.on('import_builtin_example', () => ({ ...summary, warnings: ['w1', 'w2'] }));
    await store.actions.importBuiltinExample('ex');
    expect(toasts).toEqual([
      { kind: 'success', text: 'Importado: 9 sesiones · 2 prof · 3 grupos · 1 aulas · 4 asignaturas · 5 días' },
      { kind: 'warning', text: 'w1 · w2' },
    ]);
    expect(store.getState().navTarget).toEqual({ tab: 'activities' });
  });
});

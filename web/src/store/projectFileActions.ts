// Project files: new, open, open recent, save as, and the two imports with
// the question asked before an import replaces content. The latest project
// operation wins; nothing runs while the generation command runs.
import type { Api } from '../client/api';
import { errorMessage } from '../client/errors';
import type { ImportSummary, StateSnapshot } from '../client/records';
import type { Dialogs, ToastApi } from './core';
import type { AppStoreState, NavTarget } from './state';

export interface ImportQuestion {
  title: string;
  message: string;
  confirmLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
}

interface Deps {
  api: Api;
  dialogs: Dialogs;
  toast: ToastApi;
  setState: (change: Partial<AppStoreState>) => void;
  refresh: (revision?: number) => Promise<StateSnapshot>;
  readState: () => Promise<{ seq: number; snapshot: StateSnapshot }>;
  applyReadState: (seq: number, snapshot: StateSnapshot, path: string) => void;
  nextRevision: () => number;
  currentRevision: () => number;
  sidecarGenerating: () => boolean;
  recordRecent: (path: string, name: string) => void;
  removeRecent: (path: string) => void;
  getSnapshot: () => StateSnapshot | null;
  getProjectPath: () => string | null;
  navigateTo: (target: NavTarget) => void;
  setQuestion: (q: ImportQuestion | null) => void;
}

// Content an import would replace: the setup's entities, and also the
// stored timetables, which a replacing import clears with it.
export function hasSetupContent(s: StateSnapshot): boolean {
  return (
    s.activities.length > 0 || s.teachers.length > 0 || s.groups.length > 0 || s.rooms.length > 0 || s.subjects.length > 0
  );
}

export function importQuestionMessage(s: StateSnapshot): string {
  const base = 'Se perderán las sesiones, profesores, grupos, aulas y asignaturas actuales y se sustituirán por los del JSON.';
  const n = s.schedules.length;
  return n > 0 ? base + ' También se borrarán los ' + n + ' horario(s) guardado(s).' : base;
}

// What the message of a failed recent says besides the back end's words.
export const recentRemovedText = 'Se ha quitado de «Recientes».';

// The folder a project path lies in ("/" for a file at the root).
export function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

export function projectFileActions(d: Deps) {
  let importInFlight = false;

  // The file dialogs start where the open project lies; without one the
  // shell starts in the last folder used.
  const openFolder = () => {
    const path = d.getProjectPath();
    return path ? folderOf(path) : null;
  };

  async function projectOperation(pick: (() => Promise<string | null>) | null, path: string | null, recentOnFail: boolean, steps: (path: string, rev: number) => Promise<void>) {
    if (d.sidecarGenerating()) return;
    let chosen = path;
    if (pick) {
      chosen = await pick();
      if (chosen === null) return;
    }
    if (chosen === null) return;
    const rev = d.nextRevision();
    const current = () => d.currentRevision() === rev;
    d.setState({ loading: true, error: null });
    try {
      await steps(chosen, rev);
    } catch (e) {
      if (current()) {
        if (recentOnFail) d.removeRecent(chosen);
        d.setState({ error: errorMessage(e), errorDetail: recentOnFail ? recentRemovedText : null });
      }
    } finally {
      if (current()) d.setState({ loading: false });
    }
  }

  const openSteps = async (path: string, rev: number) => {
    await d.api.openProject(path);
    const snapshot = await d.refresh(rev);
    if (d.currentRevision() === rev) d.recordRecent(path, snapshot.project.name);
  };

  async function runImport(start: () => Promise<ImportSummary> | null) {
    if (importInFlight) return;
    importInFlight = true;
    const rev = d.nextRevision();
    const current = () => d.currentRevision() === rev;
    try {
      const call = start();
      if (call === null) return;
      d.setState({ loading: true, error: null });
      const summary = await call;
      await d.refresh(rev);
      if (current()) {
        const c = summary.counts;
        d.toast.success(
          'Importado: ' + c.activities + ' sesiones · ' + c.teachers + ' prof · ' + c.groups + ' grupos · ' + c.rooms +
            ' aulas · ' + c.subjects + ' asignaturas · ' + c.days + ' días',
        );
        if (summary.warnings.length > 0) d.toast.warning(summary.warnings.join(' · '));
        d.navigateTo({ tab: 'activities' });
      }
    } catch (e) {
      if (current()) d.setState({ error: errorMessage(e) });
    } finally {
      if (current()) d.setState({ loading: false });
      importInFlight = false;
    }
  }

  // Asks first when there is content to lose, so the question comes before
  // the file dialog.
  function askThenImport(run: () => Promise<void>) {
    if (importInFlight || d.sidecarGenerating()) return Promise.resolve();
    const snapshot = d.getSnapshot();
    if (!snapshot) return Promise.resolve();
    if (!hasSetupContent(snapshot) && snapshot.schedules.length === 0) return run();
    return new Promise<void>((resolve) => {
      d.setQuestion({
        title: 'Reemplazar contenido',
        message: importQuestionMessage(snapshot),
        confirmLabel: 'Reemplazar',
        onConfirm: () => {
          d.setQuestion(null);
          run().then(resolve);
        },
        onCancel: () => {
          d.setQuestion(null);
          resolve();
        },
      });
    });
  }

  return {
    newProject: () =>
      projectOperation(() => d.dialogs.pickProjectToSave({ defaultPath: openFolder(), mustBeNew: true }), null, false, async (path, rev) => {
        await d.api.createProject(path);
        const snapshot = await d.refresh(rev);
        if (d.currentRevision() === rev) d.recordRecent(path, snapshot.project.name);
      }),
    openProject: () => projectOperation(() => d.dialogs.pickProjectToOpen({ defaultPath: openFolder() }), null, false, openSteps),
    openRecent: (path: string) => projectOperation(null, path, true, openSteps),
    saveProjectAs: () =>
      projectOperation(() => d.dialogs.pickProjectToSave({ defaultPath: d.getProjectPath() }), null, false, async (path, rev) => {
        await d.api.saveProjectAs(path);
        const { seq, snapshot } = await d.readState();
        if (d.currentRevision() !== rev) return;
        d.applyReadState(seq, snapshot, path);
        d.recordRecent(path, snapshot.project.name);
      }),
    importProblem: () =>
      askThenImport(async () => {
        if (importInFlight) return;
        const path = await d.dialogs.pickProblemFile();
        if (path === null) return;
        await runImport(() => d.api.importProblemFile(path, true));
      }),
    importBuiltinExample: (id: string) =>
      askThenImport(() => runImport(() => d.api.importBuiltinExample(id, true))),
  };
}

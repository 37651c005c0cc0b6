// The native file dialogs the store opens: project open and save, and the
// problem file. A cancelled dialog (or any answer that is not one path)
// yields null; a failure of the dialog service reaches the caller.
import { transport } from './bridge';

// Where a project dialog starts: a folder, or (for a save) the file whose
// name it offers. Without one the shell starts in the last folder used.
export interface ProjectDialogStart {
  defaultPath?: string | null;
  // A save that makes a new file: a taken name is refused, not replaced.
  mustBeNew?: boolean;
}

const startAt = (start: ProjectDialogStart) => (start.defaultPath ? { defaultPath: start.defaultPath } : {});

const projectFilter = { name: 'Vestrano', extensions: ['vestrano'] };
const problemFilter = { name: 'Problema Vestrano', extensions: ['json'] };

export async function pickProjectToOpen(start: ProjectDialogStart = {}): Promise<string | null> {
  const chosen = await transport().openDialog({ filters: [projectFilter], ...startAt(start) });
  return typeof chosen === 'string' ? chosen : null;
}

export async function pickProjectToSave(start: ProjectDialogStart = {}): Promise<string | null> {
  const chosen = await transport().saveDialog({
    filters: [projectFilter],
    ...startAt(start),
    ...(start.mustBeNew ? { mustBeNew: true } : {}),
  });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export async function pickProblemFile(): Promise<string | null> {
  const chosen = await transport().openDialog({ filters: [problemFilter], multiple: false });
  return typeof chosen === 'string' ? chosen : null;
}

export async function listenEvent(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return transport().listen(event, handler);
}

// The application's version as the shell reports it, or null.
export function appVersion(): Promise<string | null> {
  return transport().appVersion();
}

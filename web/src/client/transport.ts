// What the page needs of its host, whichever it is: commands, the back end's
// events, the native file dialogs, and the shell's own queries. Only the
// files of this folder know which host the page runs in.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters: DialogFilter[];
  multiple?: boolean;
  // A folder to start in, or a file to start beside (selected).
  defaultPath?: string;
}

export interface SaveDialogOptions {
  filters: DialogFilter[];
  // A folder to start in, or a file whose folder and name are offered.
  defaultPath?: string;
  // The name must be a new one: the dialog says a taken name is taken and
  // stays open, rather than offering to replace that file.
  mustBeNew?: boolean;
}

export interface MonitorInfo {
  scaleFactor: number;
  width: number;
  height: number;
}

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  // True inside the desktop window: the shell's zoom and monitor exist.
  readonly inShell: boolean;
  // Resolves with the command's value; rejects with the command's rejection
  // value as it came (an error object or a text), or with a TransportError
  // when the host could not be reached at all.
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // Resolves, once the subscription holds, with the function that ends it.
  listen(event: string, handler: EventHandler): Promise<() => void>;
  // A path, a list of paths, or null when the user chose nothing.
  openDialog(options: OpenDialogOptions): Promise<unknown>;
  saveDialog(options: SaveDialogOptions): Promise<unknown>;
  appVersion(): Promise<string | null>;
  currentMonitor(): Promise<MonitorInfo | null>;
  setZoom(factor: number): Promise<void>;
}

// The host could not be reached, or answered outside the envelope: neither
// an error of the command nor a refusal of its arguments.
export class TransportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'TransportError';
  }
}

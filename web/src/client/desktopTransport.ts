// The desktop window's transport: the shell's script message handler
// "vestrano". A message {name, args} goes in and its promise settles with
// {ok: true, value} or {ok: false, error}; the shell's own services travel
// under their reserved names; back-end events are pushed in through
// window.__vestranoEvent(name, payload).
import { TransportError, type EventHandler, type MonitorInfo, type Transport } from './transport';

interface Envelope {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __vestranoEvent?: (name: string, payload: unknown) => void;
  }
}

export function desktopHandler(): MessageHandler | null {
  return window.webkit?.messageHandlers?.vestrano ?? null;
}

// Names of the shell's own services; they never reach the back end's
// dispatcher, so they cannot clash with a command name.
const shell = {
  open: 'shell:dialog_open',
  save: 'shell:dialog_save',
  version: 'shell:app_version',
  monitor: 'shell:current_monitor',
  zoom: 'shell:set_zoom',
  listen: 'shell:listen',
} as const;

export class DesktopTransport implements Transport {
  readonly inShell = true;
  private readonly listeners = new Map<string, Set<EventHandler>>();

  constructor(private readonly handler: MessageHandler) {
    window.__vestranoEvent = (name, payload) => {
      for (const h of [...(this.listeners.get(name) ?? [])]) {
        try {
          h(payload);
        } catch (err) {
          console.error('[client] listener de evento falló:', err);
        }
      }
    };
  }

  private async send(name: string, args: unknown): Promise<unknown> {
    let reply: unknown;
    try {
      reply = await this.handler.postMessage({ name, args });
    } catch (e) {
      throw new TransportError('la ventana no respondió: ' + String(e));
    }
    if (typeof reply === 'string') {
      try {
        reply = JSON.parse(reply);
      } catch {
        throw new TransportError('respuesta ilegible de la ventana');
      }
    }
    const envelope = reply as Envelope | null;
    if (!envelope || typeof envelope !== 'object' || typeof envelope.ok !== 'boolean') {
      throw new TransportError('respuesta ilegible de la ventana');
    }
    if (envelope.ok) return envelope.value ?? null;
    throw envelope.error;
  }

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    return this.send(name, args);
  }

  async listen(event: string, handler: EventHandler): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      this.listeners.get(event)?.delete(entry);
    };
  }

  openDialog(options: unknown): Promise<unknown> {
    return this.send(shell.open, options);
  }

  saveDialog(options: unknown): Promise<unknown> {
    return this.send(shell.save, options);
  }

  async appVersion(): Promise<string | null> {
    const v = await this.send(shell.version, {});
    return typeof v === 'string' ? v : null;
  }

  async currentMonitor(): Promise<MonitorInfo | null> {
    const m = (await this.send(shell.monitor, {})) as MonitorInfo | null;
    return m && typeof m === 'object' ? m : null;
  }

  async setZoom(factor: number): Promise<void> {
    await this.send(shell.zoom, { factor });
  }
}

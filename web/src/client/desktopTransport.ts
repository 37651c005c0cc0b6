// The desktop window's transport (docs/bridge.md): the shell's script message
// handler "vestrano". An envelope {name, args} (plus {group} for the shell's
// own operations) goes in; its promise resolves with {ok: true, value} or
// {ok: false, error}. Events come back through window.__vestranoBridge.event,
// addressed to the listener id the shell gave.
import { TransportError, type EventHandler, type MonitorInfo, type Transport } from './transport';

interface Reply {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface EventMessage {
  event: string;
  id: number;
  payload?: unknown;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __vestranoBridge?: { event?: (message: EventMessage) => void };
  }
}

export function desktopHandler(): MessageHandler | null {
  return window.webkit?.messageHandlers?.vestrano ?? null;
}

export class DesktopTransport implements Transport {
  readonly inShell = true;
  private readonly listeners = new Map<number, EventHandler>();

  constructor(private readonly handler: MessageHandler) {
    window.__vestranoBridge = {
      event: (message) => {
        const listener = this.listeners.get(message?.id);
        if (!listener) return;
        try {
          listener(message.payload ?? null);
        } catch (err) {
          console.error('[client] listener de evento falló:', err);
        }
      },
    };
  }

  private async send(envelope: { name: string; args: unknown; group?: string }): Promise<unknown> {
    let reply: unknown;
    try {
      reply = await this.handler.postMessage(envelope);
    } catch (e) {
      throw new TransportError('la ventana no respondió: ' + String(e));
    }
    // The window answers with the reply's JSON text (docs/bridge.md).
    if (typeof reply === 'string') {
      try {
        reply = JSON.parse(reply);
      } catch {
        throw new TransportError('respuesta ilegible de la ventana');
      }
    }
    const r = reply as Reply | null;
    if (!r || typeof r !== 'object' || typeof r.ok !== 'boolean') {
      throw new TransportError('respuesta ilegible de la ventana');
    }
    if (r.ok) return r.value ?? null;
    throw r.error;
  }

  private shell(group: string, name: string, args: unknown = {}): Promise<unknown> {
    return this.send({ group, name, args });
  }

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    return this.send({ name, args });
  }

  async listen(event: string, handler: EventHandler): Promise<() => void> {
    const id = (await this.shell('event', 'listen', { event })) as number;
    this.listeners.set(id, handler);
    return () => {
      if (!this.listeners.delete(id)) return;
      this.shell('event', 'unlisten', { event, id }).catch((e) => console.warn('[client] unlisten falló:', e));
    };
  }

  openDialog(options: unknown): Promise<unknown> {
    return this.shell('dialog', 'open', options);
  }

  saveDialog(options: unknown): Promise<unknown> {
    return this.shell('dialog', 'save', options);
  }

  async appVersion(): Promise<string | null> {
    const v = await this.shell('app', 'version');
    return typeof v === 'string' ? v : null;
  }

  async currentMonitor(): Promise<MonitorInfo | null> {
    const m = (await this.shell('window', 'current_monitor')) as {
      scaleFactor?: number;
      size?: { width?: number; height?: number };
    } | null;
    if (!m || typeof m !== 'object') return null;
    return { scaleFactor: Number(m.scaleFactor), width: Number(m.size?.width), height: Number(m.size?.height) };
  }

  async setZoom(factor: number): Promise<void> {
    await this.shell('webview', 'set_webview_zoom', { value: factor });
  }
}

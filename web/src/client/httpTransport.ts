// The test host's transport: commands over loopback HTTP with the per-run
// token (taken from "#token=…" at start and kept for the tab's session),
// events by long-polling, dialogs answered by the test's script. There is no
// monitor, and zoom changes only the page's own number.
import { TransportError, type EventHandler, type Transport } from './transport';

const tokenKey = 'vestrano.testhostToken';
const tokenHeader = 'X-Vestrano-Token';
// Commands travel on several connections that may overtake one another; the
// host hands them on in the order numbered here, as the window would.
const callHeader = 'X-Vestrano-Call';
const pollWaitMs = 25000;
const retryDelayMs = 1000;

export function readToken(hash: string, storage: Storage | null): string | null {
  const match = /(?:^#|&)token=([^&]*)/.exec(hash);
  if (match && match[1]) {
    const token = decodeURIComponent(match[1]);
    try {
      storage?.setItem(tokenKey, token);
    } catch {
      // Without session storage a reload needs the fragment again.
    }
    return token;
  }
  try {
    return storage?.getItem(tokenKey) ?? null;
  } catch {
    return null;
  }
}

function randomPageId(): string {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export class HttpTransport implements Transport {
  readonly inShell = false;
  private readonly token: string;
  private readonly listeners = new Map<string, Set<EventHandler>>();
  private polling = false;
  private after = 0;
  private readonly pageId = randomPageId();
  private calls = 0;

  constructor(token?: string) {
    this.token = token ?? readToken(window.location.hash, sessionStore()) ?? '';
  }

  private async post(path: string, body: unknown, numbered = false): Promise<unknown> {
    let response: Response;
    const headers: Record<string, string> = { 'Content-Type': 'application/json', [tokenHeader]: this.token };
    if (numbered) headers[callHeader] = this.pageId + ':' + ++this.calls;
    try {
      response = await fetch(path, {
        method: 'POST',
        headers,
        body: JSON.stringify(body ?? {}),
      });
    } catch (e) {
      throw new TransportError('no se pudo contactar con el servidor de pruebas: ' + String(e));
    }
    let value: unknown;
    try {
      value = await response.json();
    } catch {
      throw new TransportError('respuesta ilegible del servidor de pruebas (HTTP ' + response.status + ')');
    }
    if (response.status === 200) return value;
    if (response.status === 400) throw value;
    throw new TransportError(
      'el servidor de pruebas rechazó la llamada (HTTP ' + response.status + '): ' +
        (typeof value === 'string' ? value : JSON.stringify(value)),
    );
  }

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    return this.post('/invoke/' + encodeURIComponent(name), args, true);
  }

  async listen(event: string, handler: EventHandler): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    // Each subscription is its own entry, so one handler given twice is
    // removed once per unlisten.
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    this.startPolling();
    return () => {
      this.listeners.get(event)?.delete(entry);
    };
  }

  private hasListeners(): boolean {
    for (const set of this.listeners.values()) if (set.size > 0) return true;
    return false;
  }

  private startPolling(): void {
    if (this.polling) return;
    this.polling = true;
    void this.pollLoop();
  }

  private async pollLoop(): Promise<void> {
    while (this.hasListeners()) {
      try {
        const response = await fetch('/events?after=' + this.after + '&wait_ms=' + pollWaitMs, {
          headers: { [tokenHeader]: this.token },
        });
        if (!response.ok) throw new Error('HTTP ' + response.status);
        const body = (await response.json()) as {
          next: number;
          events: { seq: number; event: string; payload: unknown }[];
        };
        this.after = body.next;
        for (const e of body.events) {
          for (const handler of [...(this.listeners.get(e.event) ?? [])]) {
            try {
              handler(e.payload);
            } catch (err) {
              console.error('[client] listener de evento falló:', err);
            }
          }
        }
      } catch (err) {
        console.warn('[client] /events falló:', err);
        await new Promise((resolve) => setTimeout(resolve, retryDelayMs));
      }
    }
    this.polling = false;
  }

  openDialog(options: unknown): Promise<unknown> {
    return this.post('/dialog/open', options);
  }

  saveDialog(options: unknown): Promise<unknown> {
    return this.post('/dialog/save', options);
  }

  async appVersion(): Promise<string | null> {
    return null;
  }

  async currentMonitor() {
    return null;
  }

  async setZoom(): Promise<void> {}
}

// A transport for unit tests: commands answered by handlers the test gives
// (or held open until the test settles them), every call recorded, events
// emitted by hand.
import type { EventHandler, MonitorInfo, Transport } from '../client/transport';

export interface Call {
  name: string;
  args: Record<string, unknown>;
}

interface Pending {
  call: Call;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeTransport implements Transport {
  inShell = false;
  calls: Call[] = [];
  handlers = new Map<string, Handler>();
  held = new Set<string>();
  pending: Pending[] = [];
  listeners = new Map<string, Set<EventHandler>>();
  openAnswers: unknown[] = [];
  saveAnswers: unknown[] = [];
  // The options each dialog was opened with, in order.
  dialogRequests: { kind: 'open' | 'save'; options: unknown }[] = [];
  zoomCalls: number[] = [];
  monitor: MonitorInfo | null = null;
  listenDelay: Promise<void> | null = null;

  on(name: string, handler: Handler): this {
    this.handlers.set(name, handler);
    return this;
  }

  // Calls of this command wait until the test settles them.
  hold(name: string): this {
    this.held.add(name);
    return this;
  }

  settle(name: string, value: unknown, fail = false): void {
    const i = this.pending.findIndex((p) => p.call.name === name);
    if (i < 0) throw new Error('no pending call of ' + name);
    const [p] = this.pending.splice(i, 1);
    if (fail) p.reject(value);
    else p.resolve(value);
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    const call = { name, args };
    this.calls.push(call);
    if (this.held.has(name)) {
      return new Promise((resolve, reject) => this.pending.push({ call, resolve, reject }));
    }
    const handler = this.handlers.get(name);
    if (!handler) return Promise.reject({ code: 'internal', message: 'sin respuesta de prueba para ' + name });
    try {
      return Promise.resolve(handler(args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  async listen(event: string, handler: EventHandler): Promise<() => void> {
    if (this.listenDelay) await this.listenDelay;
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set!.delete(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const h of this.listeners.get(event) ?? []) h(payload);
  }

  async openDialog(options?: unknown): Promise<unknown> {
    this.dialogRequests.push({ kind: 'open', options });
    return this.openAnswers.shift() ?? null;
  }

  async saveDialog(options?: unknown): Promise<unknown> {
    this.dialogRequests.push({ kind: 'save', options });
    return this.saveAnswers.shift() ?? null;
  }

  async appVersion(): Promise<string | null> {
    return '0.0.0-test';
  }

  async currentMonitor(): Promise<MonitorInfo | null> {
    return this.monitor;
  }

  async setZoom(factor: number): Promise<void> {
    this.zoomCalls.push(factor);
  }
}

// Lets every settled promise run its continuations.
export async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
}

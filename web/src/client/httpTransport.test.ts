import { afterEach, describe, expect, it, vi } from 'vitest';
import { flush } from '../testing/fakeTransport';
import { HttpTransport } from './httpTransport';
import { TransportError } from './transport';

afterEach(() => vi.unstubAllGlobals());

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('test host transport', () => {
  it('sends the token and the argument object; keeps the three kinds of rejection apart', async () => {
    const seen: { url: string; init: RequestInit }[] = [];
    const replies = [
      answer(200, { ok: 1 }),
      answer(400, { code: 'no_project', message: 'no hay proyecto abierto' }),
      answer(400, 'Command x not found'),
      answer(401, 'token ausente o incorrecto'),
    ];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      seen.push({ url, init });
      return replies.shift()!;
    });
    const t = new HttpTransport('tok');
    await expect(t.invoke('get_state', { a: 1 })).resolves.toEqual({ ok: 1 });
    await expect(t.invoke('get_state', {})).rejects.toEqual({ code: 'no_project', message: 'no hay proyecto abierto' });
    await expect(t.invoke('x', {})).rejects.toBe('Command x not found');
    await expect(t.invoke('y', {})).rejects.toBeInstanceOf(TransportError);
    expect(seen[0].url).toBe('/invoke/get_state');
    expect(seen[0].init.body).toBe('{"a":1}');
    expect((seen[0].init.headers as Record<string, string>)['X-Vestrano-Token']).toBe('tok');
    // Numbered in the order made, under one id for the page.
    const numbers = seen.map((s) => (s.init.headers as Record<string, string>)['X-Vestrano-Call']);
    expect(numbers.map((n) => n.split(':')[1])).toEqual(['1', '2', '3', '4']);
    expect(new Set(numbers.map((n) => n.split(':')[0])).size).toBe(1);
  });

  it('a host that cannot be reached is a transport failure, not a command error', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    const e = await new HttpTransport('tok').invoke('get_state', {}).catch((x: unknown) => x);
    expect(e).toBeInstanceOf(TransportError);
  });

  it('long-polls events after the last number seen and hands each to the listeners of its name', async () => {
    const urls: string[] = [];
    let release!: () => void;
    const parked = new Promise<Response>((r) => (release = () => r(answer(200, { next: 3, events: [] }))));
    const replies: (Response | Promise<Response>)[] = [
      answer(200, {
        next: 2,
        events: [
          { seq: 1, event: 'vestrano://portfolio-changed', payload: true },
          { seq: 2, event: 'otro', payload: 5 },
        ],
      }),
      parked,
    ];
    vi.stubGlobal('fetch', async (url: string) => {
      urls.push(url);
      return replies.shift() ?? new Promise(() => {});
    });
    const t = new HttpTransport('tok');
    const seen: unknown[] = [];
    const off = await t.listen('vestrano://portfolio-changed', (p) => seen.push(p));
    await flush();
    expect(seen).toEqual([true]);
    expect(urls).toEqual(['/events?after=0&wait_ms=25000', '/events?after=2&wait_ms=25000']);
    off();
    release();
    await flush();
    // No listener left: the loop stops instead of asking again.
    expect(urls).toHaveLength(2);
  });
});

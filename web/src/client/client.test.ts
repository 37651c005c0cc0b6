import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeTransport } from '../testing/fakeTransport';
import { api } from './api';
import { setTransport } from './bridge';
import { pickProblemFile, pickProjectToOpen, pickProjectToSave } from './dialogs';
import { errorMessage, isApiError, isCancellation } from './errors';
import { readToken } from './httpTransport';

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  for (const name of ['relocate_session', 'repair_relocate', 'import_problem_file', 'import_builtin_example', 'get_state'])
    fake.on(name, () => null);
  setTransport(fake);
});
afterEach(() => setTransport(null));

describe('error helpers', () => {
  it.each([
    [{ code: 'x', message: 'm' }, true],
    [{ code: 'internal', message: '' }, true],
    [new Error('solo mensaje'), false],
    [null, false],
    ['texto', false],
  ])('isApiError(%o) is %s', (value, expected) => {
    expect(isApiError(value)).toBe(expected);
  });

  it.each([
    [{ code: 'engine_cancelled', message: 'cualquier cosa' }, true],
    ['Generación cancelada por el usuario', true],
    [{ code: 'engine_failed', message: 'generación cancelada por el usuario' }, false],
    [new Error('GENERACIÓN CANCELADA POR EL USUARIO'), true],
    ['otra cosa', false],
  ])('isCancellation(%o) is %s', (value, expected) => {
    expect(isCancellation(value)).toBe(expected);
  });

  it.each([
    [null, 'null'],
    ['texto plano', 'texto plano'],
    [{ code: 'no_project', message: 'no hay proyecto abierto' }, 'no hay proyecto abierto'],
    [new Error('fallo'), 'fallo'],
    // The command layer's refusal of an argument it cannot read, in any wrapping.
    [
      'invalid args `r` for command `upsert_room`: invalid type: floating point `100000000000000000000.0`, expected i64',
      'Un dato no tiene un valor válido y no se ha guardado nada.',
    ],
    [new Error('invalid args `g` for command `upsert_group`: x'), 'Un dato no tiene un valor válido y no se ha guardado nada.'],
    [{ code: 'invalid_input', message: 'invalid args `t` for command `upsert_teacher`: y' }, 'Un dato no tiene un valor válido y no se ha guardado nada.'],
    // A Spanish text that only mentions the words stays as it is.
    ['el aula «invalid args `r`» no existe', 'el aula «invalid args `r`» no existe'],
  ])('errorMessage(%o) is %s', (value, expected) => {
    expect(errorMessage(value)).toBe(expected);
  });
});

describe('command client', () => {
  it('has one method per command the interface uses', () => {
    // generation_status among them: a page loaded during a generation follows it.
    expect(Object.keys(api)).toHaveLength(57);
    expect(Object.keys(api)).toContain('generationStatus');
  });

  it('sends optional arguments as explicit nulls and applies the defaults', async () => {
    await api.relocateSession('s', 'D', 'P');
    await api.repairRelocate('s', 'D', 'P');
    await api.importProblemFile('/x.json');
    await api.importBuiltinExample('e1');
    await api.getState();
    expect(fake.calls).toEqual([
      { name: 'relocate_session', args: { sessionId: 's', dayId: 'D', periodId: 'P', commit: true, swapWith: null } },
      {
        name: 'repair_relocate',
        args: {
          sessionId: 's',
          dayId: 'D',
          periodId: 'P',
          commit: false,
          maxChanges: 6,
          sessions: null,
          sourceScheduleId: null,
          softWarnings: null,
        },
      },
      { name: 'import_problem_file', args: { path: '/x.json', replace: true } },
      { name: 'import_builtin_example', args: { id: 'e1', replace: true } },
      { name: 'get_state', args: {} },
    ]);
  });

  it('rejects with the value the command was rejected with, untouched', async () => {
    const appError = { code: 'no_project', message: 'no hay proyecto abierto' };
    fake.on('get_state', () => {
      throw appError;
    });
    await expect(api.getState()).rejects.toBe(appError);
  });
});

describe('file dialogs', () => {
  it.each([
    ['open', pickProjectToOpen, '/a.vestrano', '/a.vestrano'],
    ['open', pickProjectToOpen, ['/a', '/b'], null],
    ['open', pickProjectToOpen, null, null],
    ['save', pickProjectToSave, '', null],
    ['save', pickProjectToSave, '/n.vestrano', '/n.vestrano'],
    ['open', pickProblemFile, '/p.json', '/p.json'],
  ] as const)('%s dialog answering %o yields %o', async (kind, pick, answer, expected) => {
    (kind === 'open' ? fake.openAnswers : fake.saveAnswers).push(answer);
    expect(await pick()).toBe(expected);
  });
});

describe('test host token', () => {
  it('takes the token from the fragment and keeps it for the session', () => {
    sessionStorage.clear();
    expect(readToken('#token=abc123', sessionStorage)).toBe('abc123');
    expect(readToken('', sessionStorage)).toBe('abc123');
  });

  it('has no token without fragment or stored one', () => {
    sessionStorage.clear();
    expect(readToken('#other=1', sessionStorage)).toBeNull();
  });
});

describe('desktop transport', () => {
  async function withWindow(answer: (msg: Record<string, unknown>) => unknown) {
    const { DesktopTransport } = await import('./desktopTransport');
    const sent: Record<string, unknown>[] = [];
    const t = new DesktopTransport({
      postMessage: async (msg: unknown) => {
        sent.push(msg as Record<string, unknown>);
        return answer(msg as Record<string, unknown>);
      },
    });
    return { t, sent };
  }

  it('keeps a command error, a plain-text refusal and a transport failure apart', async () => {
    const appError = { code: 'no_project', message: 'no hay proyecto abierto' };
    const { t } = await withWindow((m) =>
      m.name === 'a' ? { ok: false, error: appError } : m.name === 'b' ? { ok: false, error: 'Command b not found' } : { ok: true, value: 7 },
    );
    await expect(t.invoke('a', {})).rejects.toEqual(appError);
    await expect(t.invoke('b', {})).rejects.toBe('Command b not found');
    await expect(t.invoke('c', {})).resolves.toBe(7);
    const { t: broken } = await withWindow(() => {
      throw new Error('gone');
    });
    const failure = await broken.invoke('x', {}).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect(isApiError(failure)).toBe(false);
  });

  it('routes pushed events by listener id and stops after unlisten', async () => {
    const { t, sent } = await withWindow((m) => ({ ok: true, value: m.name === 'listen' ? 41 : null }));
    const seen: unknown[] = [];
    const off = await t.listen('vestrano://portfolio-changed', (p) => seen.push(p));
    window.__vestranoBridge?.event?.({ event: 'vestrano://portfolio-changed', id: 41, payload: true });
    window.__vestranoBridge?.event?.({ event: 'vestrano://portfolio-changed', id: 40, payload: 'otro' });
    off();
    window.__vestranoBridge?.event?.({ event: 'vestrano://portfolio-changed', id: 41, payload: true });
    expect(seen).toEqual([true]);
    expect(sent).toEqual([
      { group: 'event', name: 'listen', args: { event: 'vestrano://portfolio-changed' } },
      { group: 'event', name: 'unlisten', args: { event: 'vestrano://portfolio-changed', id: 41 } },
    ]);
  });

  it('reads the monitor in physical pixels and sets the zoom', async () => {
    const { t, sent } = await withWindow((m) =>
      m.name === 'current_monitor' ? { ok: true, value: { name: 'M', scaleFactor: 1, size: { width: 2560, height: 1440 } } } : { ok: true, value: null },
    );
    expect(await t.currentMonitor()).toEqual({ scaleFactor: 1, width: 2560, height: 1440 });
    await t.setZoom(1.25);
    expect(sent[1]).toEqual({ group: 'webview', name: 'set_webview_zoom', args: { value: 1.25 } });
  });
});

// The relocation flow on a fake back end: the move (check, apply, question,
// blockers), the deferred apply, the repair search and apply, and every row
// of its failure table.
import { describe, expect, it, vi } from 'vitest';
import type { RelocateResult } from '../client/records';
import { flush } from '../testing/fakeTransport';
import { createRelocation, type FlowToastOptions } from './relocation';

type Answer = RelocateResult | Error | Promise<RelocateResult>;

function rig(
  opts: {
    relocate?: Answer[];
    repair?: Answer[];
    active?: string | null;
    refreshFails?: boolean;
    describeMove?: (m: { sessionId: string; dayId: string; periodId: string; swapWith: string | null }) => string | null;
  } = {},
) {
  const log: string[] = [];
  const toasts: { kind: string; text: string; opts?: FlowToastOptions }[] = [];
  const calls: { name: string; args: unknown[] }[] = [];
  let active = opts.active ?? 'sch1';
  const relocate = [...(opts.relocate ?? [])];
  const repair = [...(opts.repair ?? [])];
  const answer = (list: Answer[]) => {
    const a = list.shift() ?? ok();
    return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
  };
  const toast = (kind: string) => (text: string, o?: FlowToastOptions) => void toasts.push({ kind, text, opts: o });
  const part = createRelocation({
    refresh: async () => {
      log.push('refresh');
      if (opts.refreshFails) throw { code: 'db', message: 'lectura fallida' };
      return {} as never;
    },
    beginBusy: (t) => log.push('busy+ ' + t),
    endBusy: () => log.push('busy-'),
    lockGrid: () => log.push('lock'),
    unlockGrid: () => log.push('unlock'),
    getActiveScheduleId: () => active,
    setError: () => {},
    api: {
      relocateSession: (...args: unknown[]) => {
        calls.push({ name: 'relocate_session', args });
        return answer(relocate);
      },
      repairRelocate: (...args: unknown[]) => {
        calls.push({ name: 'repair_relocate', args });
        return answer(repair);
      },
    } as never,
    toast: { error: toast('error'), warning: toast('warning'), message: toast('message'), success: toast('success') },
    describeMove: opts.describeMove,
  });
  return { part, log, toasts, calls, setActive: (id: string) => (active = id) };
}

function ok(change: Partial<RelocateResult['report']> = {}, rest: Partial<RelocateResult> = {}): RelocateResult {
  return { applied: true, schedule_id: 'sch1', report: { hard_blockers: [], soft_warnings: [], ...change }, ...rest };
}

const placements = [{ activity: 'a1', day: 'LUN', period: 'P2', room: null, supports: [] }];
const cascadeOf = (n: number) => ({
  changes: n,
  moves: Array.from({ length: n }, (_, i) => ({ activity_id: 'a' + i, activity_label: null, from_day: 'LUN', from_period: 'P1', to_day: 'MAR', to_period: 'P2' })),
});

describe('moving a session', () => {
  it('a free move: check then apply, overlay texts in order, a full refresh, no toast, true', async () => {
    const r = rig();
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(true);
    expect(r.calls.map((c) => [c.name, c.args[3]])).toEqual([
      ['relocate_session', false],
      ['relocate_session', true],
    ]);
    expect(r.log).toEqual(['busy+ Comprobando movimiento…', 'busy+ Aplicando movimiento…', 'refresh', 'busy-', 'busy-']);
    expect(r.toasts).toEqual([]);
  });

  it('two pending moves with the same warnings tell themselves apart by their description; so do blocker toasts', async () => {
    const soft = ok({ soft_warnings: ['Hueco de Ana'] });
    const r = rig({
      relocate: [soft, soft, ok({ hard_blockers: ['Ana ya da clase'] })],
      describeMove: (m) => m.sessionId + ': LUN · 1ª hora → ' + m.dayId + ' · ' + m.periodId + (m.swapWith ? '; intercambio con ' + m.swapWith : ''),
    });
    await r.part.relocateSession('s1', 'MAR', 'P2', null);
    await r.part.relocateSession('s1', 'MIE', 'P3', 's7');
    await r.part.relocateSession('s2', 'JUE', 'P4', null);
    expect(r.toasts.map((t) => [t.kind, t.text, t.opts?.description])).toEqual([
      ['warning', 'Incumple: Hueco de Ana', 's1: LUN · 1ª hora → MAR · P2'],
      ['warning', 'Incumple: Hueco de Ana', 's1: LUN · 1ª hora → MIE · P3; intercambio con s7'],
      ['error', 'Ana ya da clase', 's2: LUN · 1ª hora → JUE · P4'],
    ]);
    // Without a description (nothing known of the session) the toast has none.
    const bare = rig({ relocate: [soft], describeMove: () => null });
    await bare.part.relocateSession('s1', 'MAR', 'P2', null);
    expect(bare.toasts[0].opts).not.toHaveProperty('description');
  });

  it('a drop on another session sends it as the swap partner in both calls', async () => {
    const r = rig();
    await r.part.relocateSession('s1', 'LUN', 'P2', 's9');
    expect(r.calls.map((c) => c.args)).toEqual([
      ['s1', 'LUN', 'P2', false, 's9'],
      ['s1', 'LUN', 'P2', true, 's9'],
    ]);
  });

  it('broken preferences: a sticky question; "Aceptar cambio" applies later with one call and a refresh', async () => {
    const r = rig({ relocate: [ok({ soft_warnings: ['Hueco de Ana', 'Tres seguidas'] })] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(false);
    expect(r.toasts).toMatchObject([{ kind: 'warning', text: 'Incumple: Hueco de Ana · Tres seguidas', opts: { sticky: true } }]);
    expect(r.calls).toHaveLength(1);
    r.toasts[0].opts!.action!.onClick();
    await flush();
    expect(r.calls.map((c) => c.args[3])).toEqual([false, true]);
    expect(r.log.slice(-3)).toEqual(['busy+ Aplicando movimiento…', 'refresh', 'busy-']);
  });

  it('"Aceptar cambio" after another timetable became active sends nothing', async () => {
    const r = rig({ relocate: [ok({ soft_warnings: ['x'] })] });
    await r.part.relocateSession('s1', 'LUN', 'P2', null);
    r.setActive('sch2');
    r.toasts[0].opts!.action!.onClick();
    await flush();
    expect(r.calls).toHaveLength(1);
    expect(r.toasts[1]).toMatchObject({ kind: 'message', text: 'El horario activo cambió; repite el movimiento.' });
  });

  it('a hard rule: sticky blocker toast; its search goes to the same cell without the swap partner', async () => {
    const r = rig({ relocate: [ok({ hard_blockers: ['Ana ya da clase.', 'Aula ocupada.'] })], repair: [ok({ cascade: cascadeOf(1) }, { repair_sessions: placements, source_schedule_id: 'sch1' })] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', 's9')).toBe(false);
    expect(r.toasts[0]).toMatchObject({ kind: 'error', text: 'Ana ya da clase. Aula ocupada.', opts: { sticky: true, action: { label: 'Buscar reorganización' } } });
    r.toasts[0].opts!.action!.onClick();
    expect(r.part.getRepair()).toEqual({ phase: 'searching', sessionId: 's1', dayId: 'LUN', periodId: 'P2' });
    expect(r.log.at(-1)).toBe('lock');
    await flush();
    expect(r.calls[1]).toEqual({ name: 'repair_relocate', args: ['s1', 'LUN', 'P2', false, 6, null] });
    expect(r.part.getRepair()).toMatchObject({ phase: 'preview', placements, sourceScheduleId: 'sch1', soft: [] });
    expect(r.log.at(-1)).toBe('unlock');
  });

  it('a failed check: sticky error toast with its text', async () => {
    const r = rig({ relocate: [Object.assign(new Error('sesión no encontrada'))] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(false);
    expect(r.toasts).toMatchObject([{ kind: 'error', text: 'sesión no encontrada', opts: { sticky: true } }]);
    expect(r.part.isMoveInFlight()).toBe(false);
    expect(r.log.at(-1)).toBe('busy-');
  });

  it('a failed apply or refresh: sticky error toast, still true', async () => {
    const r = rig({ refreshFails: true });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(true);
    expect(r.toasts).toMatchObject([{ kind: 'error', text: 'lectura fallida', opts: { sticky: true } }]);
  });

  it('a commit refused after a clean check shows its reasons as the blocker toast', async () => {
    const r = rig({ relocate: [ok(), ok({ hard_blockers: ['Ya ocupado.'] }, { applied: false })] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(true);
    expect(r.log).toContain('refresh');
    expect(r.toasts).toMatchObject([{ kind: 'error', text: 'Ya ocupado.', opts: { sticky: true, action: { label: 'Buscar reorganización' } } }]);
  });

  it('one operation at a time: a second drop resolves false silently; toast actions are refused with a message', async () => {
    let release!: (v: RelocateResult) => void;
    const held = new Promise<RelocateResult>((res) => (release = res));
    const r = rig({ relocate: [ok({ soft_warnings: ['x'] }), held] });
    await r.part.relocateSession('s1', 'LUN', 'P2', null);
    const first = r.part.relocateSession('s2', 'MAR', 'P1', null);
    expect(await r.part.relocateSession('s3', 'MAR', 'P1', null)).toBe(false);
    r.toasts[0].opts!.action!.onClick();
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    expect(r.toasts.slice(1).map((t) => [t.kind, t.text, t.opts?.sticky])).toEqual([
      ['error', 'Hay otro movimiento en curso; espera a que termine.', true],
      ['error', 'Hay otro movimiento en curso; espera a que termine.', true],
    ]);
    release(ok());
    await first;
    expect(r.calls.filter((c) => c.name === 'relocate_session')).toHaveLength(3);
  });
});

describe('repair search and apply', () => {
  it.each([
    [ok({ hard_blockers: ['Sin hueco para Ana.'] }), 'No se encontró una reorganización sin conflictos: Sin hueco para Ana.'],
    [ok({}, { repair_sessions: [] }), 'El motor no devolvió un horario aplicable.'],
    [ok(), 'El motor no devolvió un horario aplicable.'],
    [new Error('ya hay una generación en curso'), 'ya hay una generación en curso'],
  ])('search answer %# becomes the error card', async (answer, message) => {
    const r = rig({ repair: [answer] });
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    expect(r.part.getRepair()).toEqual({ phase: 'error', message });
    expect(r.part.isMoveInFlight()).toBe(false);
    expect(r.log).toEqual(['lock', 'unlock']);
    r.part.dismissRepair();
    expect(r.part.getRepair()).toBe(null);
  });

  it('apply: the preview goes back with its placements; success closes it with a toast', async () => {
    const r = rig({ repair: [ok({ soft_warnings: ['Hueco'], cascade: cascadeOf(2) }, { repair_sessions: placements, source_schedule_id: 'src' }), ok()] });
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    const applying = r.part.applyRepair();
    expect(r.part.getRepair()).toMatchObject({ phase: 'applying' });
    r.part.dismissRepair();
    expect(r.part.getRepair()).toMatchObject({ phase: 'applying' });
    await applying;
    expect(r.calls[1].args).toEqual(['s1', 'LUN', 'P2', true, 6, { sessions: placements, sourceScheduleId: 'src', softWarnings: ['Hueco'] }]);
    expect(r.part.getRepair()).toBe(null);
    expect(r.toasts).toEqual([{ kind: 'success', text: 'Reorganización aplicada', opts: undefined }]);
    expect(r.log).toContain('busy+ Aplicando reorganización…');
  });

  it.each([
    ['a refused apply', [ok({}, { repair_sessions: placements }), new Error('el horario activo cambió')], false, 'el horario activo cambió'],
    ['a failed refresh', [ok({}, { repair_sessions: placements }), ok()], true, 'lectura fallida'],
    ['an answer not applied', [ok({}, { repair_sessions: placements }), ok({ hard_blockers: ['Choque.'] }, { applied: false })], false, 'Choque.'],
  ])('%s becomes the error card', async (_, answers, refreshFails, message) => {
    const r = rig({ repair: answers as Answer[], refreshFails: refreshFails as boolean });
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    await r.part.applyRepair();
    expect(r.part.getRepair()).toEqual({ phase: 'error', message });
  });

  it('apply does nothing outside the preview; a drop during a repair apply resolves false', async () => {
    const r = rig({ repair: [ok({}, { repair_sessions: placements }), new Promise<RelocateResult>(() => {})] });
    await r.part.applyRepair();
    expect(r.calls).toHaveLength(0);
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    void r.part.applyRepair();
    expect(await r.part.relocateSession('s2', 'LUN', 'P3', null)).toBe(false);
    expect(r.toasts).toEqual([]);
  });

  it('listeners hear every phase change', async () => {
    const r = rig({ repair: [ok({}, { repair_sessions: placements })] });
    const heard = vi.fn();
    r.part.subscribe(heard);
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    expect(heard).toHaveBeenCalledTimes(2);
  });
});

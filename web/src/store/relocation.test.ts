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

  it('one verdict at a time: each drop replaces the last one, which names its session and cells', async () => {
    const soft = ok({ soft_warnings: ['Hueco de Ana'] });
    const r = rig({
      relocate: [soft, soft, ok({ hard_blockers: ['Ana ya da clase'] })],
      describeMove: (m) => m.sessionId + ': LUN · 1ª hora → ' + m.dayId + ' · ' + m.periodId + (m.swapWith ? '; intercambio con ' + m.swapWith : ''),
    });
    const seen: unknown[] = [];
    for (const [s, d, p, w] of [
      ['s1', 'MAR', 'P2', null],
      ['s1', 'MIE', 'P3', 's7'],
      ['s2', 'JUE', 'P4', null],
    ] as const) {
      await r.part.relocateSession(s, d, p, w);
      const v = r.part.getVerdict()!;
      seen.push([v.seq, v.kind, v.text, v.description, v.action?.label, v.scheduleId]);
    }
    expect(seen).toEqual([
      [1, 'warned', 'Incumple: Hueco de Ana', 's1: LUN · 1ª hora → MAR · P2', 'Aceptar cambio', 'sch1'],
      [2, 'warned', 'Incumple: Hueco de Ana', 's1: LUN · 1ª hora → MIE · P3; intercambio con s7', 'Aceptar cambio', 'sch1'],
      [3, 'refused', 'Ana ya da clase', 's2: LUN · 1ª hora → JUE · P4', 'Buscar reorganización', 'sch1'],
    ]);
    // Verdicts are not toasts.
    expect(r.toasts).toEqual([]);
    // Without a description (nothing known of the session) the verdict has none.
    const bare = rig({ relocate: [soft], describeMove: () => null });
    await bare.part.relocateSession('s1', 'MAR', 'P2', null);
    expect(bare.part.getVerdict()!.description).toBe(null);
  });

  it('a drop that applies at once also clears the last verdict; a drop refused as busy keeps it', async () => {
    let release!: (v: RelocateResult) => void;
    const held = new Promise<RelocateResult>((res) => (release = res));
    const r = rig({ relocate: [ok({ soft_warnings: ['x'] }), held] });
    await r.part.relocateSession('s1', 'LUN', 'P2', null);
    expect(r.part.getVerdict()).not.toBe(null);
    const second = r.part.relocateSession('s2', 'MAR', 'P1', null);
    expect(r.part.getVerdict()).toBe(null);
    release(ok());
    expect(await second).toBe(true);
    expect(r.part.getVerdict()).toBe(null);

    const busy = rig({ relocate: [ok({ soft_warnings: ['x'] })], repair: [new Promise<RelocateResult>(() => {})] });
    await busy.part.relocateSession('s1', 'LUN', 'P2', null);
    const kept = busy.part.getVerdict();
    void busy.part.startRepairSearch('s9', 'LUN', 'P1');
    expect(await busy.part.relocateSession('s2', 'MAR', 'P1', null)).toBe(false);
    expect(busy.part.getVerdict()).toBe(kept);
  });

  it('a verdict goes when another timetable becomes active, or when dismissed', async () => {
    const r = rig({ relocate: [ok({ soft_warnings: ['x'] }), ok({ hard_blockers: ['y'] }), ok({ hard_blockers: ['z'] })] });
    const heard = vi.fn();
    r.part.subscribe(heard);
    await r.part.relocateSession('s1', 'LUN', 'P2', null);
    r.part.keepVerdictOnlyFor('sch1');
    expect(r.part.getVerdict()).toMatchObject({ kind: 'warned' });
    r.part.keepVerdictOnlyFor('sch2');
    expect(r.part.getVerdict()).toBe(null);
    await r.part.relocateSession('s1', 'LUN', 'P3', null);
    r.part.keepVerdictOnlyFor(null);
    expect(r.part.getVerdict()).toBe(null);
    await r.part.relocateSession('s1', 'LUN', 'P3', null);
    expect(r.part.getVerdict()).toMatchObject({ text: 'z' });
    heard.mockClear();
    r.part.dismissVerdict();
    expect(r.part.getVerdict()).toBe(null);
    expect(heard).toHaveBeenCalledTimes(1);
    r.part.dismissVerdict();
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('a drop on another session sends it as the swap partner in both calls', async () => {
    const r = rig();
    await r.part.relocateSession('s1', 'LUN', 'P2', 's9');
    expect(r.calls.map((c) => c.args)).toEqual([
      ['s1', 'LUN', 'P2', false, 's9'],
      ['s1', 'LUN', 'P2', true, 's9'],
    ]);
  });

  it('broken preferences: a warned verdict; "Aceptar cambio" closes it and applies later with one call and a refresh', async () => {
    const r = rig({ relocate: [ok({ soft_warnings: ['Hueco de Ana', 'Tres seguidas'] })] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(false);
    expect(r.part.getVerdict()).toMatchObject({ kind: 'warned', text: 'Incumple: Hueco de Ana · Tres seguidas', action: { label: 'Aceptar cambio' } });
    expect(r.calls).toHaveLength(1);
    r.part.getVerdict()!.action!.run();
    expect(r.part.getVerdict()).toBe(null);
    await flush();
    expect(r.calls.map((c) => c.args[3])).toEqual([false, true]);
    expect(r.log.slice(-3)).toEqual(['busy+ Aplicando movimiento…', 'refresh', 'busy-']);
  });

  it.each([
    ['Aceptar cambio', ok({ soft_warnings: ['x'] })],
    ['Buscar reorganización', ok({ hard_blockers: ['y'] })],
  ])('"%s" after another timetable became active sends nothing', async (label, answer) => {
    const r = rig({ relocate: [answer] });
    await r.part.relocateSession('s1', 'LUN', 'P2', null);
    const action = r.part.getVerdict()!.action!;
    expect(action.label).toBe(label);
    r.setActive('sch2');
    action.run();
    await flush();
    expect(r.calls).toHaveLength(1);
    expect(r.part.getRepair()).toBe(null);
    expect(r.toasts).toMatchObject([{ kind: 'message', text: 'El horario activo cambió; repite el movimiento.' }]);
  });

  it('a hard rule: a refused verdict; its search goes to the same cell without the swap partner', async () => {
    const r = rig({ relocate: [ok({ hard_blockers: ['Ana ya da clase.', 'Aula ocupada.'] })], repair: [ok({ cascade: cascadeOf(1) }, { repair_sessions: placements, source_schedule_id: 'sch1' })] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', 's9')).toBe(false);
    expect(r.part.getVerdict()).toMatchObject({ kind: 'refused', text: 'Ana ya da clase. Aula ocupada.', action: { label: 'Buscar reorganización' } });
    r.part.getVerdict()!.action!.run();
    expect(r.part.getVerdict()).toBe(null);
    expect(r.part.getRepair()).toEqual({ phase: 'searching', sessionId: 's1', dayId: 'LUN', periodId: 'P2' });
    expect(r.log.at(-1)).toBe('lock');
    await flush();
    expect(r.calls[1]).toEqual({ name: 'repair_relocate', args: ['s1', 'LUN', 'P2', false, 6, null] });
    expect(r.part.getRepair()).toMatchObject({ phase: 'preview', placements, sourceScheduleId: 'sch1', soft: [] });
    expect(r.log.at(-1)).toBe('unlock');
  });

  it('a failed check: a refused verdict with its text and no button', async () => {
    const r = rig({ relocate: [Object.assign(new Error('sesión no encontrada'))] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(false);
    expect(r.part.getVerdict()).toMatchObject({ kind: 'refused', text: 'sesión no encontrada', action: null });
    expect(r.toasts).toEqual([]);
    expect(r.part.isMoveInFlight()).toBe(false);
    expect(r.log.at(-1)).toBe('busy-');
  });

  it('a failed apply or refresh: a refused verdict, still true', async () => {
    const r = rig({ refreshFails: true });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(true);
    expect(r.part.getVerdict()).toMatchObject({ kind: 'refused', text: 'lectura fallida', action: null });
  });

  it('a commit refused after a clean check shows its reasons as the refused verdict', async () => {
    const r = rig({ relocate: [ok(), ok({ hard_blockers: ['Ya ocupado.'] }, { applied: false })] });
    expect(await r.part.relocateSession('s1', 'LUN', 'P2', null)).toBe(true);
    expect(r.log).toContain('refresh');
    expect(r.part.getVerdict()).toMatchObject({ kind: 'refused', text: 'Ya ocupado.', action: { label: 'Buscar reorganización' } });
  });

  it('one operation at a time: a second drop resolves false silently; a verdict button is refused with a message and stays', async () => {
    let release!: (v: RelocateResult) => void;
    const held = new Promise<RelocateResult>((res) => (release = res));
    const r = rig({ relocate: [ok({ soft_warnings: ['x'] }), held], repair: [new Promise<RelocateResult>(() => {})] });
    await r.part.relocateSession('s1', 'LUN', 'P2', null);
    const pending = r.part.getVerdict()!;
    // A repair search runs (it leaves the verdict alone) ...
    void r.part.startRepairSearch('s5', 'LUN', 'P1');
    expect(await r.part.relocateSession('s3', 'MAR', 'P1', null)).toBe(false);
    pending.action!.run();
    await r.part.startRepairSearch('s1', 'LUN', 'P2');
    expect(r.toasts.map((t) => [t.kind, t.text, t.opts?.sticky])).toEqual([
      ['error', 'Hay otro movimiento en curso; espera a que termine.', true],
      ['error', 'Hay otro movimiento en curso; espera a que termine.', true],
    ]);
    expect(r.part.getVerdict()).toBe(pending);
    expect(r.calls.filter((c) => c.name === 'relocate_session')).toHaveLength(1);
    void release;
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

// The timetable grid's pointer engine and drawing under jsdom (hit-testing
// stubbed), the repair dialog's texts and layout, and the schedule view's
// main-area cases with the comparison panes.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../client/bridge';
import type { Activity, Period, ScheduleSession, StateSnapshot } from '../../client/records';
import type { TimetableData } from '../../model/timetableData';
import { FakeTransport, flush } from '../../testing/fakeTransport';
import { emptySnapshot, schedule } from '../../testing/snapshots';

const toasts: string[][] = [];
vi.mock('../../client/AppToaster', () => ({
  toast: Object.assign((t: string) => toasts.push(['plain', t]), {
    error: (t: string) => toasts.push(['error', t]),
    message: (t: string) => toasts.push(['message', t]),
    success: (t: string) => toasts.push(['success', t]),
    warning: (t: string) => toasts.push(['warning', t]),
  }),
}));

import { StoreProvider, useActions } from '../../store';
import { DropVerdictBox } from './DropVerdict';
import { RepairDialog, RepairFlowDialog } from './RepairDialog';
import { ScheduleView } from './ScheduleView';
import { TimetableGrid, gridHelpText, gridLockedText, heldBySetupText, lockedSessionText, setupLockKey } from './TimetableGrid';

const period = (id: string, start: number, end: number, kind: 'slot' | 'break' = 'slot', day = 'LUN'): Period => ({
  id,
  day_id: day,
  label: id,
  position: 0,
  start_min: start,
  end_min: end,
  kind,
});
const activity = (id: string, group = 'g1'): Activity => ({
  id,
  group_id: group,
  subject_id: 's1',
  teacher_id: 't1',
  hours_per_week: 1,
  block_size: 1,
  room_required: [],
  room_fixed: null,
  position: 0,
});
const session = (id: string, per: string, change: Partial<ScheduleSession> = {}): ScheduleSession => ({
  id,
  activity_id: 'a1',
  day_id: 'LUN',
  period_id: per,
  room_id: 'r1',
  locked: false,
  source: 'solver',
  supports: [],
  ...change,
});

function data(sessions: ScheduleSession[]): TimetableData {
  return {
    sessions,
    days: [{ id: 'LUN', code: 'L', label: 'Lunes', position: 0, enabled: true }],
    periods: [period('P1', 510, 565), period('R', 565, 585, 'break'), period('P2', 585, 640), period('P3', 640, 695), period('NT', 0, 0)].map((p) =>
      p.id === 'NT' ? { ...p, start_min: null } : p,
    ),
    teachers: [{ id: 't1', name: 'Ana', color: null, department: null, max_hours: null }],
    groups: [{ id: 'g1', name: '1ºA', size: null, max_sessions: null }],
    rooms: [{ id: 'r1', name: 'Aula 1', features: [], capacity: null, max_sessions: null }],
    subjects: [{ id: 's1', name: 'Mates', features: [], color: '#123456' }],
    activities: [activity('a1')],
  };
}

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  toasts.length = 0;
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.restoreAllMocks();
  document.body.className = '';
});

// Hit-testing in jsdom: the element under the pointer is told by the test.
function pointAt(el: Element | null) {
  document.elementFromPoint = () => el;
}

describe('timetable grid', () => {
  it('draws the axis in whole hours, the break, an empty cell, a session; periods without times are left out', () => {
    render(<TimetableGrid view="group" resourceId="g1" data={data([session('s1', 'P1')])} onToggleLock={() => {}} />);
    expect([...document.querySelectorAll('.tt-hour span')].map((e) => e.textContent)).toEqual(['08:00', '09:00', '10:00', '11:00']);
    expect((document.querySelector('.tt-col') as HTMLElement).style.height).toBe('360px');
    const cell = document.querySelector('.tt-cell') as HTMLElement;
    expect([cell.style.top, cell.style.height]).toEqual(['45px', '82.5px']);
    expect(cell.className).toBe('tt-cell colored');
    expect(cell.title).toBe('Mates · Ana · Aula 1');
    expect(document.querySelector('.tt-break')!.textContent).toBe('R');
    expect(document.querySelector('.tt-break')!.hasAttribute('data-day')).toBe(false);
    expect(document.querySelectorAll('.tt-empty')).toHaveLength(2);
    expect(screen.getByText(gridHelpText)).toBeTruthy();
    expect(screen.getByTitle('Bloquear (respeta al regenerar)').textContent).toBe('🔒');
  });

  it('a press and release without moving more than 5 px calls nothing; the cell dims while pressed', () => {
    const onRelocate = vi.fn();
    render(<TimetableGrid view="group" resourceId="g1" data={data([session('s1', 'P1')])} onRelocate={onRelocate} />);
    const cell = document.querySelector('.tt-cell')!;
    fireEvent.pointerDown(cell, { clientX: 10, clientY: 10 });
    expect(cell.className).toContain('dragging');
    expect(document.body.classList.contains('vestrano-dragging')).toBe(true);
    fireEvent.pointerMove(window, { clientX: 13, clientY: 14 });
    expect(document.querySelector('.tt-drag-ghost')).toBeNull();
    fireEvent.pointerUp(window, { clientX: 13, clientY: 14 });
    expect(onRelocate).not.toHaveBeenCalled();
    expect(document.body.classList.contains('vestrano-dragging')).toBe(false);
    expect(cell.className).not.toContain('dragging');
  });

  it('a drop on an empty cell, on a session (swap), on its own cell, outside, and a cancellation', () => {
    const onRelocate = vi.fn();
    const d = data([session('s1', 'P1'), session('s2', 'P3')]);
    render(<TimetableGrid view="group" resourceId="g1" data={d} onRelocate={onRelocate} />);
    const src = () => document.querySelector('[data-session-id="s1"]')!;
    const run = (target: Element | null, end: 'up' | 'cancel' = 'up') => {
      fireEvent.pointerDown(src(), { clientX: 10, clientY: 10 });
      pointAt(target);
      fireEvent.pointerMove(window, { clientX: 30, clientY: 40 });
      if (target?.hasAttribute('data-day')) expect(target.className).toContain('drop-target');
      const ghost = document.querySelector('.tt-drag-ghost') as HTMLElement;
      expect(ghost.textContent).toBe('MatesAna · Aula 1');
      expect(ghost.style.transform).toMatch(/^translate\(/);
      if (end === 'up') fireEvent.pointerUp(window, { clientX: 30, clientY: 40 });
      else fireEvent.pointerCancel(window);
      expect(document.querySelector('.tt-drag-ghost')).toBeNull();
    };
    run(document.querySelector('.tt-empty[data-period="P2"]'));
    run(document.querySelector('[data-session-id="s2"]'));
    run(src());
    run(document.querySelector('.tt-break'));
    run(document.querySelector('.tt-empty[data-period="P2"]'), 'cancel');
    expect(onRelocate.mock.calls).toEqual([
      ['s1', 'LUN', 'P2', null],
      ['s1', 'LUN', 'P3', 's2'],
    ]);
  });

  it('refusals: a locked session, a grid locked by a repair search, a press on the lock button', () => {
    const onToggleLock = vi.fn();
    const onRelocate = vi.fn();
    const d = data([session('s1', 'P1', { locked: true }), session('s2', 'P3')]);
    const { rerender } = render(<TimetableGrid view="group" resourceId="g1" data={d} onRelocate={onRelocate} onToggleLock={onToggleLock} />);
    fireEvent.pointerDown(document.querySelector('[data-session-id="s1"]')!);
    expect(toasts).toEqual([['message', lockedSessionText]]);
    expect(document.body.classList.contains('vestrano-dragging')).toBe(false);
    fireEvent.pointerDown(screen.getByTitle('Bloquear (respeta al regenerar)'));
    expect(document.body.classList.contains('vestrano-dragging')).toBe(false);
    fireEvent.click(screen.getByTitle('Desbloquear'));
    expect(onToggleLock).toHaveBeenCalledWith('s1', true);
    rerender(<TimetableGrid view="group" resourceId="g1" data={d} gridLocked onRelocate={onRelocate} onToggleLock={onToggleLock} />);
    expect(document.querySelector('.tt-wrap')!.className).toBe('tt-wrap tt-grid-locked');
    fireEvent.pointerDown(document.querySelector('[data-session-id="s2"]')!);
    expect(toasts.at(-1)).toEqual(['message', gridLockedText]);
    fireEvent.click(screen.getByTitle('Bloquear (respeta al regenerar)'));
    expect(onToggleLock).toHaveBeenLastCalledWith('s2', false);
  });

  it("a session the setup's own lock pins shows its padlock shut, which does not open, whatever its flag", () => {
    const onToggleLock = vi.fn();
    const onRelocate = vi.fn();
    const held = new Set([setupLockKey('a1', 'LUN', 'P1'), setupLockKey('a1', 'LUN', 'P2')]);
    // s1 was unlocked before (an older file); s2 is flagged locked; s3 is the user's.
    const d = data([session('s1', 'P1'), session('s2', 'P2', { locked: true }), session('s3', 'P3')]);
    render(<TimetableGrid view="group" resourceId="g1" data={d} onRelocate={onRelocate} onToggleLock={onToggleLock} heldBySetup={held} />);
    const cellOf = (id: string) => document.querySelector(`[data-session-id="${id}"]`)!;
    for (const id of ['s1', 's2']) {
      const button = cellOf(id).querySelector('.tt-lock-btn') as HTMLButtonElement;
      expect([cellOf(id).className, cellOf(id).querySelector('.subj-locked')?.textContent, button.textContent, button.title]).toEqual([
        'tt-cell locked colored',
        ' 🔒',
        '🔒',
        heldBySetupText,
      ]);
      expect(button.getAttribute('aria-disabled')).toBe('true');
      fireEvent.click(button);
      fireEvent.pointerDown(cellOf(id));
      expect(toasts.at(-1)).toEqual(['message', heldBySetupText]);
    }
    expect(screen.queryAllByTitle('Desbloquear')).toEqual([]);
    expect(onToggleLock).not.toHaveBeenCalled();
    expect(document.body.classList.contains('vestrano-dragging')).toBe(false);
    fireEvent.click(screen.getByTitle('Bloquear (respeta al regenerar)'));
    expect(onToggleLock).toHaveBeenCalledWith('s3', false);
  });

  it('a read-only grid: no lock buttons, no help, no press handling, default cursor class', () => {
    render(<TimetableGrid view="group" resourceId="g1" data={data([session('s1', 'P1')])} readOnly onToggleLock={() => {}} />);
    expect(document.querySelector('.tt-lock-btn')).toBeNull();
    expect(screen.queryByText(gridHelpText)).toBeNull();
    fireEvent.pointerDown(document.querySelector('.tt-cell')!);
    expect(document.body.classList.contains('vestrano-dragging')).toBe(false);
    expect(document.querySelector('.tt-cell')!.className).toContain('tt-ro');
  });

  it('short periods: no meta line under 34 px, supports as a mark under 60 px, a list from 60 px', () => {
    const d = data([session('s1', 'P1', { supports: ['t1'] })]);
    d.periods = [period('P1', 480, 490)];
    const { rerender } = render(<TimetableGrid view="group" resourceId="g1" data={d} />);
    expect(document.querySelector('.tt-cell .meta')).toBeNull();
    expect(document.querySelector('.tt-support-mark')!.getAttribute('title')).toBe('Apoyo: Ana');
    rerender(<TimetableGrid view="group" resourceId="g1" data={{ ...d, periods: [period('P1', 480, 540)] }} />);
    expect(document.querySelector('.tt-support-mark')).toBeNull();
    expect(document.querySelector('.tt-support-chip')!.textContent).toBe('↳ Ana');
    expect(document.querySelector('.tt-cell .meta')!.textContent).toBe('AnaAula 1');
  });

  it('a new state redraws a cell whose words, colours, supports, lock or place changed', () => {
    type Case = [string, (d: TimetableData) => TimetableData, (cell: HTMLElement) => unknown, unknown];
    const cell = () => document.querySelector('[data-session-id="s1"]') as HTMLElement;
    const withSession = (d: TimetableData, change: Partial<ScheduleSession>) => ({
      ...d,
      sessions: d.sessions.map((s) => ({ ...s, ...change })),
    });
    const cases: Case[] = [
      ['subject renamed', (d) => ({ ...d, subjects: [{ ...d.subjects[0], name: 'Lengua' }] }), (c) => c.title, 'Lengua · Ana · Aula 1 · Apoyo: Ana'],
      ['subject colour', (d) => ({ ...d, subjects: [{ ...d.subjects[0], color: '#abcdef' }] }), (c) => c.style.getPropertyValue('--cell-bg'), '#abcdef'],
      ['teacher renamed', (d) => ({ ...d, teachers: [{ ...d.teachers[0], name: 'Eva' }] }), (c) => c.querySelector('.tt-chip')!.textContent, 'Eva'],
      ['teacher colour', (d) => ({ ...d, teachers: [{ ...d.teachers[0], color: '#aa0000' }] }), (c) => (c.querySelector('.tt-chip') as HTMLElement).style.background, 'rgb(170, 0, 0)'],
      ['room changed', (d) => withSession({ ...d, rooms: [...d.rooms, { ...d.rooms[0], id: 'r2', name: 'Aula 2' }] }, { room_id: 'r2' }), (c) => c.title, 'Mates · Ana · Aula 2 · Apoyo: Ana'],
      ['support added', (d) => withSession(d, { supports: ['t1', 't2'] }), (c) => [...c.querySelectorAll('.tt-support-chip')].map((e) => e.textContent), ['↳ Ana', '↳ Bea']],
      ['support replaced', (d) => withSession(d, { supports: ['t2'] }), (c) => [...c.querySelectorAll('.tt-support-chip')].map((e) => e.textContent), ['↳ Bea']],
      ['locked', (d) => withSession(d, { locked: true }), (c) => [c.className, c.querySelector('.subj')!.firstChild!.textContent], ['tt-cell locked colored', 'Mates']],
      ['period longer', (d) => ({ ...d, periods: d.periods.map((p) => (p.id === 'P1' ? { ...p, end_min: 600 } : p)) }), (c) => c.style.height, '135px'],
    ];
    const toggle = () => {};
    for (const [name, change, read, want] of cases) {
      const base = data([session('s1', 'P1', { supports: ['t1'] })]);
      base.teachers = [...base.teachers, { id: 't2', name: 'Bea', color: null, department: null, max_hours: null }];
      const { rerender, unmount } = render(<TimetableGrid view="group" resourceId="g1" data={base} onToggleLock={toggle} />);
      // The same state again, as a fresh copy: nothing shown changes.
      const before = cell().outerHTML;
      rerender(<TimetableGrid view="group" resourceId="g1" data={structuredClone(base)} onToggleLock={toggle} />);
      expect(cell().outerHTML, name).toBe(before);
      rerender(<TimetableGrid view="group" resourceId="g1" data={change(structuredClone(base))} onToggleLock={toggle} />);
      expect(read(cell()), name).toEqual(want);
      unmount();
    }
  });
});

describe('repair dialog', () => {
  const move = (i: number, change = {}) => ({ activity_id: 'act' + i, activity_label: 'Mates ' + i, from_day: 'LUN', from_period: 'P1', to_day: 'LUN', to_period: 'P2', ...change });
  const snap = emptySnapshot({
    days: [{ id: 'LUN', code: 'L', label: 'Lunes', position: 0, enabled: true }],
    template_slots: [
      { id: 'P1', label: '1ª', position: 0, start_min: 480, end_min: 535, kind: 'slot' },
      { id: 'P2', label: 'Tarde', position: 1, start_min: 540, end_min: 595, kind: 'slot' },
    ],
  });
  const preview = (moves: ReturnType<typeof move>[], changes: number | null, soft: string[] = []) => ({
    phase: 'preview' as const,
    sessionId: 's',
    dayId: 'LUN',
    periodId: '3:LUNP2',
    cascade: changes === null ? null : { changes, moves },
    soft,
    placements: [],
    sourceScheduleId: null,
  });

  it.each([
    [1, 'Para encajar tu movimiento, el motor propone 1 cambio:'],
    [2, 'Para encajar tu movimiento, el motor propone 2 cambios:'],
    [null, 'Se encontró una reorganización aplicable:'],
  ])('a cascade of %s changes: %s', (changes, intro) => {
    render(<RepairDialog state={preview(changes ? [move(0)] : [], changes)} snapshot={snap} onApply={() => {}} onDismiss={() => {}} />);
    expect(document.querySelector('.rc-sub')!.textContent).toBe(intro);
    expect(document.querySelectorAll('.rc-move')).toHaveLength(changes ? 1 : 0);
  });

  it('cell names, a missing label, a missing day, the kept warnings; seven moves go wide', () => {
    const moves = [move(0, { activity_label: null, from_period: '3:LUNP1', to_period: '3:LUNP2' }), move(1, { from_day: null }), ...[2, 3, 4, 5, 6].map((i) => move(i))];
    render(<RepairDialog state={preview(moves, 7, ['Hueco de Ana'])} snapshot={snap} onApply={() => {}} onDismiss={() => {}} />);
    const first = document.querySelectorAll('.rc-move')[0];
    expect(first.querySelector('.rc-move-name')!.textContent).toBe('act0');
    expect([...first.querySelectorAll('.rc-slot')].map((e) => e.textContent)).toEqual(['Lunes · 1ª hora', 'Lunes · Tarde']);
    expect(document.querySelectorAll('.rc-move')[1].querySelector('.rc-slot')!.textContent).toBe('?');
    expect(document.querySelector('.rc-card')!.className).toBe('rc-card rc-card-wide');
    expect(document.querySelector('.rc-moves')!.className).toBe('rc-moves rc-moves-grid');
    expect(document.querySelector('.rc-soft li')!.textContent).toBe('Hueco de Ana');
  });

  it('the overlay dismisses a preview but not an apply; the searching chip lets clicks through', () => {
    const onDismiss = vi.fn();
    const { rerender } = render(<RepairDialog state={preview([move(0)], 1)} snapshot={snap} onApply={() => {}} onDismiss={onDismiss} />);
    fireEvent.click(document.querySelector('.rc-card')!);
    expect(onDismiss).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.rc-overlay')!);
    expect(onDismiss).toHaveBeenCalledTimes(1);
    rerender(<RepairDialog state={{ ...preview([move(0)], 1), phase: 'applying' }} snapshot={snap} onApply={() => {}} onDismiss={onDismiss} />);
    expect(screen.getByRole('button', { name: 'Aplicando…' })).toHaveProperty('disabled', true);
    fireEvent.click(document.querySelector('.rc-overlay')!);
    expect(onDismiss).toHaveBeenCalledTimes(1);
    rerender(<RepairDialog state={{ phase: 'searching', sessionId: 's', dayId: 'd', periodId: 'p' }} snapshot={snap} onApply={() => {}} onDismiss={onDismiss} />);
    expect(document.querySelector('.rc-searching')!.textContent).toBe(' Buscando reorganización…');
    expect(document.querySelector('.rc-overlay')).toBeNull();
  });
});

describe('repair flow', () => {
  let actions: ReturnType<typeof useActions>;
  function Grab() {
    actions = useActions();
    return null;
  }

  it("the page draws the store's repair: the refused verdict's search shows the proposal, applying it closes it", async () => {
    const proposal = {
      applied: false,
      schedule_id: null,
      report: {
        hard_blockers: [],
        soft_warnings: [],
        cascade: { changes: 1, moves: [{ activity_id: 'a1', activity_label: 'Mates', from_day: 'LUN', from_period: 'P1', to_day: 'LUN', to_period: 'P2' }] },
      },
      repair_sessions: [{ activity: 'a1', day: 'LUN', period: 'P2', room: null, supports: [] }],
      source_schedule_id: 'act',
    };
    fake
      .on('get_state', () => emptySnapshot())
      .on('project_path', () => '/p.vestrano')
      .on('relocate_session', () => ({ applied: false, schedule_id: null, report: { hard_blockers: ['Ana ya tiene clase.'], soft_warnings: [] } }))
      .on('repair_relocate', (a) => (a.commit ? { applied: true, schedule_id: 'act', report: { hard_blockers: [], soft_warnings: [] } } : proposal));
    render(
      <StoreProvider>
        <Grab />
        <DropVerdictBox />
        <RepairFlowDialog />
      </StoreProvider>,
    );
    await act(async () => void (await actions.relocateSession('s1', 'LUN', 'P2', null)));
    expect(document.querySelector('.rc-overlay')).toBeNull();
    expect(document.querySelector('.tt-verdict.refused .tt-verdict-text')!.textContent).toBe('Ana ya tiene clase.');
    expect(toasts).toEqual([]);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Buscar reorganización' }));
      await flush();
    });
    expect(document.querySelector('.tt-verdict')).toBeNull();
    expect(document.querySelector('.rc-card h3')!.textContent).toBe('Reorganización propuesta');
    expect(document.querySelectorAll('.rc-move')).toHaveLength(1);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Aplicar reorganización' }));
      await flush();
    });
    expect(document.querySelector('.rc-overlay')).toBeNull();
    expect(toasts).toContainEqual(['success', 'Reorganización aplicada']);
    expect(fake.calls.filter((c) => c.name === 'repair_relocate').map((c) => c.args.commit)).toEqual([false, true]);
  });
});

describe('schedule view', () => {
  let actions: ReturnType<typeof useActions>;
  function Grab() {
    actions = useActions();
    return null;
  }
  async function mount(snap: StateSnapshot) {
    fake.on('get_state', () => snap).on('project_path', () => '/p.vestrano');
    render(
      <StoreProvider>
        <Grab />
        <ScheduleView />
      </StoreProvider>,
    );
    await act(async () => void (await actions.refresh()));
  }
  const base = (change: Partial<StateSnapshot> = {}) =>
    emptySnapshot({
      project: { ...emptySnapshot().project, grid_mode: 'custom', active_schedule_id: 'act' },
      days: [{ id: 'LUN', code: 'L', label: 'Lunes', position: 0, enabled: true }],
      periods: [period('P1', 480, 535)],
      groups: [{ id: 'g1', name: '1ºA', size: null, max_sessions: null }],
      teachers: [{ id: 't1', name: 'Ana', color: null, department: null, max_hours: null }],
      subjects: [{ id: 's1', name: 'Mates', features: [], color: null }],
      activities: [activity('a1')],
      sessions: [session('s1', 'P1', { room_id: null })],
      batches: [{ id: 'b', created_at: '1700000000', label: null, params: null, context_id: null, context_label: null, context_is_current: false, setup_hash: null, content_hash: 'h' }],
      schedules: [{ ...schedule('act'), label: 'Activo', violations: [{ kind: 'x', label: 'Ana con hueco' }, { kind: 'y', label: '' }] }, { ...schedule('other'), label: 'Otro' }],
      ...change,
    });

  it('no timetable: the empty state and no view bar', async () => {
    await mount(emptySnapshot());
    expect(screen.getByText('Aún no hay horario')).toBeTruthy();
    expect(screen.getByText('Configura los datos y pulsa «Generar».')).toBeTruthy();
    expect(document.querySelector('.view-bar')).toBeNull();
  });

  it('the active timetable: exceptions, the stale pill, the grid; the room view without rooms explains itself', async () => {
    await mount(base());
    expect([...document.querySelectorAll('.viol-banner li')].map((e) => e.textContent)).toEqual(['Ana con hueco']);
    expect(document.querySelector('.ctx-history-inline')!.textContent).toBe('Cargar configuración distinta a la actual');
    expect(document.querySelectorAll('.tt-cell')).toHaveLength(1);
    fireEvent.click(screen.getByText('Por aula'));
    // No rooms at all: nothing can be shown.
    expect(screen.getByText('Aún no hay horario')).toBeTruthy();
    fireEvent.click(screen.getByText('Por profesor'));
    expect(document.querySelectorAll('.tt-cell')).toHaveLength(1);
  });

  it('the active timetable deleted while others remain: no timetable chosen, pointing to the portfolio', async () => {
    await mount(base({ project: { ...base().project, active_schedule_id: null }, sessions: [] }));
    expect(document.querySelector('.empty-state h3')!.textContent).toBe('Ningún horario elegido');
    expect(document.querySelector('.empty-state p')!.textContent).toBe(
      'Hay 2 horarios guardados: elige cuál mostrar en «Horarios generados», arriba.',
    );
    expect(screen.queryByText('Aún no hay horario')).toBeNull();
    expect(document.querySelector('.quality-summary')).toBeNull();
  });

  it('broken preferences are the shown timetable\'s, whatever the last run said; its status is labelled as the run\'s', async () => {
    const quality = { avoid_gaps: { count: 0 }, daily_balance: { count: 1 } };
    const snap = base({ schedules: [{ ...schedule('act'), label: 'Activo', status: 'FEASIBLE', quality }, { ...schedule('other'), label: 'Otro' }] });
    // Without any run in this session the shown timetable still says it.
    await mount(snap);
    expect(document.querySelector('.quality-summary')!.textContent).toBe('Incurrencias: daily_balance: 1');
    fake.on('validate_data', () => []).on('generate', () => ({ status: 'OPTIMAL', statistics: { wall_time_ms: 1200 }, quality: {} }));
    await act(async () => void (await actions.generate({} as never)));
    expect((document.querySelector('.result-status') as HTMLElement).textContent).toBe('Última tirada:OPTIMAL1.2 s');
    expect(document.querySelector('.quality-summary')!.textContent).toBe('Incurrencias: daily_balance: 1');
  });

  it.each([
    ['three exceptions are listed at once', 3, true],
    ['a longer list starts folded to its count', 26, false],
  ])('exceptions banner: %s, and folds and unfolds', async (_, n, openAtFirst) => {
    const violations = Array.from({ length: n }, (_, i) => ({ kind: 'x', label: 'Excepción ' + (i + 1) }));
    await mount(base({ schedules: [{ ...schedule('act'), label: 'Activo', violations }, { ...schedule('other'), label: 'Otro' }] }));
    const head = document.querySelector('.viol-head') as HTMLButtonElement;
    expect(head.querySelector('.viol-count')!.textContent).toBe(String(n));
    const listed = () => document.querySelectorAll('.viol-banner li').length;
    expect([head.getAttribute('aria-expanded'), listed()]).toEqual([String(openAtFirst), openAtFirst ? n : 0]);
    fireEvent.click(head);
    expect([head.getAttribute('aria-expanded'), listed()]).toEqual([String(!openAtFirst), openAtFirst ? 0 : n]);
    // The choice outlives a new read of the same timetable.
    await act(async () => void (await actions.refresh()));
    expect(listed()).toBe(openAtFirst ? 0 : n);
  });

  it('a drop\'s verdict stands above the grid; another active timetable, or leaving the page, takes it away', async () => {
    fake.on('relocate_session', () => ({ applied: true, schedule_id: 'act', report: { hard_blockers: [], soft_warnings: ['Ana con hueco'] } }));
    await mount(base());
    await act(async () => void (await actions.relocateSession('s1', 'LUN', 'P1', null)));
    const verdict = document.querySelector('.tt-verdict.warned')!;
    expect(verdict.querySelector('.tt-verdict-text')!.textContent).toBe('Incumple: Ana con hueco');
    expect(verdict.compareDocumentPosition(document.querySelector('.tt-wrap')!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(toasts).toEqual([]);
    // Another timetable becomes active: the verdict goes, and does not come back with the first one.
    const other = base({ project: { ...base().project, active_schedule_id: 'other' } });
    fake.on('get_state', () => other);
    await act(async () => void (await actions.refresh()));
    expect(document.querySelector('.tt-verdict')).toBeNull();
    fake.on('get_state', () => base());
    await act(async () => void (await actions.refresh()));
    expect(document.querySelector('.tt-verdict')).toBeNull();
  });

  it('leaving the page leaves no verdict for the next visit', async () => {
    fake.on('get_state', () => base()).on('project_path', () => '/p.vestrano');
    fake.on('relocate_session', () => ({ applied: true, schedule_id: 'act', report: { hard_blockers: ['Ana ya da clase.'], soft_warnings: [] } }));
    let show!: (shown: boolean) => void;
    function Page() {
      const [shown, setShown] = useState(true);
      show = setShown;
      return shown ? <ScheduleView /> : null;
    }
    render(
      <StoreProvider>
        <Grab />
        <Page />
      </StoreProvider>,
    );
    await act(async () => void (await actions.refresh()));
    await act(async () => void (await actions.relocateSession('s1', 'LUN', 'P1', null)));
    expect(document.querySelector('.tt-verdict.refused')).not.toBeNull();
    act(() => show(false));
    act(() => show(true));
    expect(document.querySelector('.tt-lock-btn')).not.toBeNull();
    expect(document.querySelector('.tt-verdict')).toBeNull();
  });

  it("the active timetable's padlock is held shut on the cells the setup's own locks pin, and only there", async () => {
    await mount(
      base({
        sessions: [session('s1', 'P1', { room_id: null }), session('s2', 'P2', { room_id: null })],
        periods: [period('P1', 480, 535), period('P2', 540, 595)],
        locks: [{ id: 'l1', activity_id: 'a1', day_id: 'LUN', period_id: 'P1', room_id: null }],
      }),
    );
    const titles = [...document.querySelectorAll('.tt-cell')].map((c) => [
      c.getAttribute('data-session-id'),
      (c.querySelector('.tt-lock-btn') as HTMLElement).title,
    ]);
    expect(titles).toEqual([
      ['s1', heldBySetupText],
      ['s2', 'Bloquear (respeta al regenerar)'],
    ]);
  });

  it('room view with rooms but no session in one: "Las sesiones no tienen aula asignada"', async () => {
    await mount(base({ rooms: [{ id: 'r1', name: 'Aula 1', features: [], capacity: null, max_sessions: null }] }));
    fireEvent.click(screen.getByText('Por aula'));
    expect(screen.getByText('Las sesiones no tienen aula asignada')).toBeTruthy();
  });

  it('comparison: the active pane first, the other loaded once, read-only; a late answer is dropped', async () => {
    fake.hold('get_schedule_view');
    await mount(base());
    act(() => actions.toggleCompare('other'));
    const panes = document.querySelectorAll('.cmp-pane');
    expect([...panes].map((p) => [p.className, p.querySelector('.cmp-pane-title')!.textContent])).toEqual([
      ['cmp-pane active', 'Activo'],
      ['cmp-pane', 'Otro'],
    ]);
    expect(panes[1].querySelector('.cmp-loading')!.textContent).toBe(' Cargando horario…');
    expect(document.querySelector('.viol-banner')).toBeNull();
    expect(document.querySelector('.tt-lock-btn')).toBeNull();
    act(() => actions.clearCompare());
    await act(async () => {
      fake.settle('get_schedule_view', { sessions: [] });
      await flush();
    });
    act(() => actions.toggleCompare('other'));
    await act(async () => {
      fake.settle('get_schedule_view', { sessions: [session('z', 'P1')] });
      await flush();
    });
    expect(fake.names().filter((n) => n === 'get_schedule_view')).toHaveLength(2);
    expect(document.querySelectorAll('.cmp-pane')[1].querySelectorAll('.tt-cell.tt-ro')).toHaveLength(1);
    fireEvent.click(screen.getByText('Salir de comparación'));
    expect(document.querySelector('.cmp-pane')).toBeNull();
  });

  it('a validation issue of a session reads "— sesión" and leads to the activities page', async () => {
    await mount(base());
    fake.on('validate_data', () => [{ severity: 'error', scope: 'session', resource_id: 'a1', resource_name: 'Mates 1ºA', message: 'Demasiadas horas' }]);
    await act(async () => void (await actions.generate({} as never)));
    expect(document.querySelector('.vb-row')!.textContent).toBe('Mates 1ºA — sesiónIr a sesiones →');
    fireEvent.click(screen.getByText('Ir a sesiones →'));
    expect(fake.calls.some((c) => c.name === 'generate')).toBe(false);
  });
});

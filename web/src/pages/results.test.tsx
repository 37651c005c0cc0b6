// The results pages drawn with the store on a fake back end: generation
// buttons through a whole run, the count input, the quality event, the menu
// bar (one menu, hover, keys, disabled entries, zoom line), the about box's
// focus trap, the update toasts, renaming a card and the panel's Escape rules.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../client/bridge';
import type { StateSnapshot } from '../client/records';
import { FakeTransport, flush } from '../testing/fakeTransport';
import { emptySnapshot, schedule } from '../testing/snapshots';

const toasts: string[][] = [];
vi.mock('../client/AppToaster', () => ({
  toast: Object.assign((t: string) => toasts.push(['plain', t]), {
    error: (t: string, o?: { description?: string }) => toasts.push(['error', t, o?.description ?? '']),
    message: (t: string) => toasts.push(['message', t]),
    success: (t: string, o?: { description?: string }) => toasts.push(['success', t, o?.description ?? '']),
    warning: (t: string) => toasts.push(['warning', t]),
  }),
}));

import { StoreProvider, useActions } from '../store';
import { resetZoomStateForTests, zoomIn } from '../zoom/uiZoom';
import { GenerationZone } from './generation/GenerationZone';
import { MenuBar } from './menubar/MenuBar';
import { runUpdateCheck } from './menubar/menuModel';
import { PortfolioPanel } from './portfolio/PortfolioPanel';

let fake: FakeTransport;
let actions: ReturnType<typeof useActions>;
function Grab() {
  actions = useActions();
  return null;
}

async function mount(ui: React.ReactNode, snap: StateSnapshot | null = emptySnapshot()) {
  if (snap) fake.on('get_state', () => snap).on('project_path', () => '/p.vestrano');
  const view = render(
    <StoreProvider>
      <Grab />
      {ui}
    </StoreProvider>,
  );
  if (snap) await act(async () => void (await actions.refresh()));
  return view;
}

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  localStorage.clear();
  toasts.length = 0;
  resetZoomStateForTests();
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.restoreAllMocks();
});

const mainButton = () => screen.getAllByRole('button').find((b) => b.className === 'btn btn-primary')!;

describe('generation zone', () => {
  it('the buttons follow a run: validating, generating, cancel requested, idle without an error', async () => {
    fake.hold('validate_data').hold('generate').hold('cancel_generation');
    await mount(<GenerationZone />);
    expect(mainButton().textContent).toBe('⚡ Generar');
    fireEvent.click(mainButton());
    expect(mainButton().textContent).toBe(' Validando…');
    expect(mainButton()).toHaveProperty('disabled', true);
    expect(screen.queryByText('Cancelar')).toBeNull();
    await act(async () => {
      fake.settle('validate_data', []);
      await flush();
    });
    expect(mainButton().textContent).toBe(' Generando…');
    expect(fake.calls.find((c) => c.name === 'generate')!.args.opts).toMatchObject({ portfolio: 3, workers: 0, time_limit_seconds: 15 });
    fireEvent.click(screen.getByText('Cancelar'));
    expect(screen.getByText('Cancelando…')).toHaveProperty('disabled', true);
    await act(async () => {
      fake.settle('cancel_generation', null);
      fake.settle('generate', { code: 'engine_cancelled', message: 'generación cancelada por el usuario' }, true);
      await flush();
    });
    expect(mainButton().textContent).toBe('⚡ Generar');
    expect(screen.queryByText('Cancelar')).toBeNull();
  });

  it('the count is clamped, stored and drives the estimate; a saved quality level is picked up at once', async () => {
    await mount(<GenerationZone />);
    const input = screen.getByRole('spinbutton') as HTMLInputElement;
    expect(localStorage.getItem('vestrano.solveOptions')).toBe('{"portfolio":3}');
    for (const [typed, shown] of [['0', '1'], ['35', '20'], ['2.7', '2']]) {
      fireEvent.change(input, { target: { value: typed } });
      expect(input.value).toBe(shown);
    }
    expect(localStorage.getItem('vestrano.solveOptions')).toBe('{"portfolio":2}');
    expect(screen.getByText('≈ 30 s')).toBeTruthy();
    act(() => {
      localStorage.setItem('vestrano.generationQuality', 'fast');
      window.dispatchEvent(new Event('vestrano:quality-changed'));
    });
    expect(screen.getByText('≈ 10 s')).toBeTruthy();
  });
});

describe('menu bar', () => {
  const trigger = (name: string) => screen.getByRole('button', { name });

  it('one menu at a time; hover switches only while one is open; Escape and an outside press close', async () => {
    fake.on('list_builtin_examples', () => [{ id: 'x', name: 'Ejemplo X' }]);
    await mount(<MenuBar onNavigate={() => {}} />, null);
    fireEvent.mouseEnter(trigger('Ver'));
    expect(document.querySelector('.menu.open')).toBeNull();
    fireEvent.click(trigger('Archivo'));
    expect(document.querySelectorAll('.menu.open')).toHaveLength(1);
    expect(trigger('Archivo').getAttribute('aria-expanded')).toBe('true');
    fireEvent.mouseEnter(trigger('Ver'));
    expect(document.querySelector('.menu.open .menu-trigger')!.textContent).toBe('Ver');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(document.querySelector('.menu.open')).toBeNull();
    fireEvent.click(trigger('Ayuda'));
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.menu.open')).toBeNull();
  });

  it('without a project the imports are greyed; the recent and example lists show their empty entries', async () => {
    fake.on('list_builtin_examples', () => {
      throw { code: 'internal', message: 'x' };
    });
    await mount(<MenuBar onNavigate={() => {}} />, null);
    fireEvent.click(trigger('Archivo'));
    const item = (label: string) => screen.getByText(label).closest('.menu-item')!;
    expect(item('Importar JSON de problema…').className).toContain('disabled');
    expect(item('Importar caso típico').className).toContain('disabled');
    expect(item('Importar caso típico').querySelector('.menu-panel')).toBeNull();
    for (const l of ['Nuevo…', 'Abrir…', 'Abrir reciente', 'Guardar como…']) expect(item(l).className).not.toContain('disabled');
    expect(item('Sin proyectos recientes').className).toContain('disabled');
    fireEvent.click(item('Importar JSON de problema…'));
    expect(document.querySelector('.menu.open')).not.toBeNull();
  });

  it('examples come once; Enter runs an entry and closes the menu; the zoom line follows every change', async () => {
    fake.on('list_builtin_examples', () => [{ id: 'x', name: 'Ejemplo X' }]);
    const navigate = vi.fn();
    await mount(<MenuBar onNavigate={navigate} />);
    await act(flush);
    fireEvent.click(trigger('Archivo'));
    expect(screen.getByText('Ejemplo X')).toBeTruthy();
    expect(fake.names().filter((n) => n === 'list_builtin_examples')).toHaveLength(1);
    fireEvent.click(trigger('Ver'));
    expect(screen.getByText('Zoom: 100 %').closest('.menu-item')!.className).toContain('disabled');
    expect(screen.getByText('Ctrl \u2212')).toBeTruthy();
    act(() => {
      zoomIn();
      zoomIn();
      zoomIn();
    });
    expect(screen.getByText('Zoom: 140 %')).toBeTruthy();
    fireEvent.keyDown(screen.getByText('Horario').closest('.menu-item')!, { key: 'Enter' });
    expect(navigate).toHaveBeenCalledWith('schedule');
    expect(document.querySelector('.menu.open')).toBeNull();
  });

  it('the about box: focus on close, Tab wraps past a disabled button, Escape closes and focus returns to "Ayuda"', async () => {
    fake.on('list_builtin_examples', () => []).hold('check_for_updates');
    await mount(<MenuBar onNavigate={() => {}} />, null);
    fireEvent.click(trigger('Ayuda'));
    fireEvent.click(screen.getByText('Acerca de Vestrano'));
    await act(flush);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Cerrar Acerca de Vestrano');
    expect(screen.getByText('Versión 0.0.0-test')).toBeTruthy();
    const primary = screen.getByRole('button', { name: 'Buscar actualizaciones' });
    primary.focus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Cerrar Acerca de Vestrano');
    fireEvent.keyDown(document, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(primary);
    fireEvent.click(primary);
    expect(primary.textContent).toBe(' Buscando…');
    expect(primary).toHaveProperty('disabled', true);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(document.querySelector('.about-card')).toBeNull();
    await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
    expect(document.activeElement).toBe(trigger('Ayuda'));
    // The check still runs: the entry is greyed, the box shows it again.
    fireEvent.click(trigger('Ayuda'));
    expect(screen.getByText('Buscando actualizaciones…').closest('.menu-item')!.className).toContain('disabled');
    fireEvent.click(screen.getByText('Acerca de Vestrano'));
    await act(flush);
    expect(screen.getByRole('button', { name: 'Buscando…' })).toHaveProperty('disabled', true);
    const close = screen.getByRole('button', { name: 'Cerrar' });
    close.focus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Cerrar Acerca de Vestrano');
    await act(async () => {
      fake.settle('check_for_updates', { status: 'busy' });
      await flush();
    });
    expect(screen.getByRole('button', { name: 'Buscar actualizaciones' })).toHaveProperty('disabled', false);
    expect(toasts).toEqual([['message', 'Ya hay una comprobación de actualizaciones en curso.']]);
  });

  it('a version that cannot be read shows "desconocida"', async () => {
    fake.on('list_builtin_examples', () => []);
    fake.appVersion = () => Promise.reject(new Error('x'));
    await mount(<MenuBar onNavigate={() => {}} />, null);
    fireEvent.click(trigger('Ayuda'));
    fireEvent.click(screen.getByText('Acerca de Vestrano'));
    await act(flush);
    expect(screen.getByText('Versión desconocida')).toBeTruthy();
  });
});

describe('update check toasts', () => {
  it.each([
    [{ status: 'up_to_date', current_version: '0.2.5' }, ['success', 'Vestrano está actualizado', 'Tienes la versión 0.2.5.']],
    [{ status: 'deferred', current_version: '0.2.5', available_version: '0.3.0' }, ['message', 'Actualización 0.3.0 pospuesta']],
    [{ status: 'busy' }, ['message', 'Ya hay una comprobación de actualizaciones en curso.']],
    [new Error('sin red'), ['error', 'No se pudieron buscar actualizaciones', 'sin red']],
    ['texto de rechazo', ['error', 'No se pudieron buscar actualizaciones', 'texto de rechazo']],
  ])('answer %j gives %j', async (answer, toast) => {
    const seen: string[][] = [];
    await runUpdateCheck(
      () => (answer instanceof Error || typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(answer as never)),
      {
        success: (t, d) => seen.push(['success', t, d ?? '']),
        message: (t) => seen.push(['message', t]),
        error: (t, d) => seen.push(['error', t, d ?? '']),
      },
      (e) => (e instanceof Error ? e.message : String(e)),
    );
    expect(seen).toEqual([toast]);
  });
});

describe('portfolio panel', () => {
  const batch = (id: string, at: string) => ({
    id,
    created_at: at,
    label: null,
    params: null,
    context_id: null,
    context_label: null,
    context_is_current: true,
    setup_hash: null,
    content_hash: null,
  });
  const snap = () =>
    emptySnapshot({
      project: { ...emptySnapshot().project, active_schedule_id: 'a1' },
      batches: [batch('new', '1700003600'), batch('old', '1700000000')],
      schedules: [
        { ...schedule('n1', '1700003600'), batch_id: 'new', label: 'Nuevo lote' },
        { ...schedule('a1', '1700000000'), batch_id: 'old', label: 'Viejo' },
      ],
    });

  it('no batch, no bar; opening starts on the active timetable\'s batch; the summary counts', async () => {
    await mount(<PortfolioPanel />, emptySnapshot());
    expect(document.querySelector('.portfolio-bar')).toBeNull();
    cleanup();
    await mount(<PortfolioPanel />, snap());
    expect(document.querySelector('.pf-summary')!.textContent).toBe(' 2 en 2 lotes');
    fireEvent.click(document.querySelector('.pf-trigger')!);
    expect(document.querySelector('.pf-nav-item.sel')!.textContent).toContain('1');
    expect([...document.querySelectorAll('.pf-card-name')].map((e) => e.textContent)).toEqual(['Viejo']);
    fireEvent.click(screen.getAllByRole('button').find((b) => b.className.startsWith('pf-nav-btn') && !b.closest('.sel'))!);
    expect([...document.querySelectorAll('.pf-card-name')].map((e) => e.textContent)).toEqual(['Nuevo lote']);
    fireEvent.click(document.querySelector('.pf-trigger')!);
    fireEvent.click(document.querySelector('.pf-trigger')!);
    expect([...document.querySelectorAll('.pf-card-name')].map((e) => e.textContent)).toEqual(['Viejo']);
  });

  it('rename: Enter sends the trimmed text; Escape sends nothing and leaves the floating panel open', async () => {
    fake.on('rename_schedule', () => null);
    await mount(<PortfolioPanel />, snap());
    fireEvent.click(document.querySelector('.pf-trigger')!);
    fireEvent.doubleClick(screen.getByText('Viejo'));
    const field = document.querySelector('.pf-edit') as HTMLInputElement;
    expect(field.value).toBe('Viejo');
    fireEvent.change(field, { target: { value: 'Otro' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(document.querySelector('.pf-edit')).toBeNull();
    expect(document.querySelector('.pf-pop')).not.toBeNull();
    fireEvent.click(screen.getByTitle('Renombrar'));
    const again = document.querySelector('.pf-edit') as HTMLInputElement;
    fireEvent.change(again, { target: { value: '  Nuevo  ' } });
    fireEvent.keyDown(again, { key: 'Enter' });
    await act(flush);
    expect(fake.calls.filter((c) => c.name === 'rename_schedule').map((c) => c.args)).toEqual([{ scheduleId: 'a1', label: 'Nuevo' }]);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(document.querySelector('.pf-pop')).toBeNull();
  });

  it.each([
    // How the field is left while the floating panel is open; only Escape
    // drops what was typed.
    ['a press outside the panel', () => fireEvent.mouseDown(document.body), [{ scheduleId: 'a1', label: 'Propuesta A2' }]],
    ['the trigger', () => fireEvent.click(document.querySelector('.pf-trigger')!), [{ scheduleId: 'a1', label: 'Propuesta A2' }]],
    ['the field losing focus', () => fireEvent.blur(document.querySelector('.pf-edit')!), [{ scheduleId: 'a1', label: 'Propuesta A2' }]],
    ['Escape', () => fireEvent.keyDown(document.querySelector('.pf-edit')!, { key: 'Escape' }), []],
  ])('rename left by %s', async (_, leave, sent) => {
    fake.on('rename_schedule', () => null);
    await mount(<PortfolioPanel />, snap());
    fireEvent.click(document.querySelector('.pf-trigger')!);
    fireEvent.doubleClick(screen.getByText('Viejo'));
    fireEvent.change(document.querySelector('.pf-edit')!, { target: { value: 'Propuesta A2' } });
    act(() => leave());
    await act(flush);
    expect(fake.calls.filter((c) => c.name === 'rename_schedule').map((c) => c.args)).toEqual(sent);
  });

  it('a click on one card\'s name, then on another card: the other one is made active, and only it', async () => {
    localStorage.setItem('vestrano.portfolioPinned', '1');
    fake.on('set_active_schedule', () => null);
    const both = snap();
    both.schedules[1] = { ...both.schedules[1], batch_id: 'new' };
    await mount(<PortfolioPanel />, both);
    vi.useFakeTimers();
    try {
      const cards = [...document.querySelectorAll('.pf-card')];
      expect(cards).toHaveLength(2);
      fireEvent.click(screen.getByText('Nuevo lote'), { detail: 1 });
      act(() => void vi.advanceTimersByTime(150));
      fireEvent.click(cards.find((c) => c.textContent!.includes('Viejo'))!.querySelector('.pf-card-meta')!, { detail: 1 });
      act(() => void vi.advanceTimersByTime(1000));
      // The active one was chosen last: nothing is sent for it, nor later
      // for the name clicked before.
      expect(fake.calls.filter((c) => c.name === 'set_active_schedule')).toEqual([]);
      fireEvent.click(screen.getByText('Viejo'), { detail: 1 });
      act(() => void vi.advanceTimersByTime(150));
      fireEvent.click(cards.find((c) => c.textContent!.includes('Nuevo lote'))!.querySelector('.pf-card-meta')!, { detail: 1 });
      act(() => void vi.advanceTimersByTime(1000));
      expect(fake.calls.filter((c) => c.name === 'set_active_schedule').map((c) => c.args)).toEqual([{ scheduleId: 'n1' }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('pinned survives a restart; Escape and an outside press leave the docked panel; the close button unpins', async () => {
    localStorage.setItem('vestrano.portfolioPinned', '1');
    await mount(<PortfolioPanel />, snap());
    expect(document.querySelector('.pf-pop.docked')).not.toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.pf-pop.docked')).not.toBeNull();
    fireEvent.click(screen.getByTitle('Ocultar panel'));
    expect(document.querySelector('.pf-pop')).toBeNull();
    expect(localStorage.getItem('vestrano.portfolioPinned')).toBe('0');
  });
});

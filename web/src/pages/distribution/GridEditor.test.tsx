import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../client/bridge';
import type { StateSnapshot } from '../../client/records';
import { useActions } from '../../store';
import { StoreProvider } from '../../store';
import { FakeTransport } from '../../testing/fakeTransport';
import { emptySnapshot } from '../../testing/snapshots';
import { GridEditor } from './GridEditor';

const toastError = vi.fn();
vi.mock('../../client/AppToaster', () => ({ toast: { error: (...a: unknown[]) => toastError(...a) } }));

let transport: FakeTransport;
let snapshot: StateSnapshot;

const hm = (h: number, m = 0) => h * 60 + m;
function school(change: Partial<StateSnapshot['project']>, marks = 0): StateSnapshot {
  const base = emptySnapshot();
  return {
    ...base,
    project: { ...base.project, grid_snap_min: 10, block_minutes: 60, ...change },
    days: [{ id: 'MON', code: 'MON', label: 'Lunes', position: 0, enabled: true }],
    template_slots: [
      { id: 'T0', label: '1ª', position: 0, start_min: hm(9), end_min: hm(10), kind: 'slot' },
      { id: 'T1', label: '2ª', position: 1, start_min: hm(10), end_min: hm(11), kind: 'slot' },
    ],
    unavailabilities: Array.from({ length: marks }, (_, i) => ({
      id: 'u' + i,
      resource: 'teacher' as const,
      resource_id: 't',
      day_id: 'MON',
      period_id: 'T0',
      hard: true,
      weight: 1,
    })),
  };
}

const settle = async () => {
  for (let i = 0; i < 20; i++) await act(async () => await Promise.resolve());
};

function Loader() {
  const { refresh } = useActions();
  return (
    <button type="button" onClick={() => void refresh()}>
      cargar
    </button>
  );
}

async function show(s: StateSnapshot) {
  snapshot = s;
  render(
    <StoreProvider>
      <Loader />
      <GridEditor />
    </StoreProvider>,
  );
  fireEvent.click(screen.getByText('cargar'));
  await settle();
  return document.querySelector('input.block-minutes') as HTMLInputElement;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  toastError.mockReset();
  transport = new FakeTransport()
    .on('get_state', () => snapshot)
    .on('project_path', () => '/tmp/x.vestrano')
    .on('replace_grid', () => null)
    .on('set_block_minutes', () => null)
    .on('list_schedule_batches', () => []);
  setTransport(transport);
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.useRealTimers();
});

const advance = async (ms: number) => {
  await act(async () => void vi.advanceTimersByTime(ms));
  await settle();
};
const sent = () => transport.names().filter((n) => n === 'replace_grid' || n === 'set_block_minutes');

describe('block length input', () => {
  it('45 with snap 10 is refused after 350 ms, naming the snap; nothing is sent', async () => {
    const input = await show(school({}));
    fireEvent.change(input, { target: { value: '45' } });
    await advance(349);
    expect(toastError).not.toHaveBeenCalled();
    await advance(1);
    expect(toastError).toHaveBeenCalledWith('Bloque inválido', { description: 'Debe ser ≥5 y múltiplo del ajuste (10 min).' });
    expect(sent()).toEqual([]);
    expect(input.value).toBe('60');
  });

  it('4 then 0 within 350 ms applies only 40: the grid first, then the length', async () => {
    const input = await show(school({}));
    fireEvent.change(input, { target: { value: '4' } });
    await advance(200);
    fireEvent.change(input, { target: { value: '40' } });
    await advance(350);
    expect(sent()).toEqual(['replace_grid', 'set_block_minutes']);
    const grid = transport.calls.find((c) => c.name === 'replace_grid')!.args as { templateSlots: { start_min: number; end_min: number }[] };
    expect(grid.templateSlots.map((t) => [t.start_min, t.end_min])).toEqual([
      [hm(9), hm(9, 40)],
      [hm(9, 40), hm(10, 20)],
    ]);
    expect(transport.calls.find((c) => c.name === 'set_block_minutes')!.args).toEqual({ blockMinutes: 40 });
    expect(toastError).not.toHaveBeenCalled();
  });

  it('an emptied input is refused 350 ms later and shows the stored length again', async () => {
    const input = await show(school({}));
    fireEvent.change(input, { target: { value: '' } });
    await advance(350);
    expect(toastError).toHaveBeenCalledTimes(1);
    expect(input.value).toBe('60');
  });

  it('Escape within 350 ms leaves with no toast and nothing applied', async () => {
    const input = await show(school({}));
    input.focus();
    fireEvent.change(input, { target: { value: '50' } });
    fireEvent.keyDown(input, { key: 'Escape' });
    fireEvent.blur(input);
    await advance(1000);
    expect(toastError).not.toHaveBeenCalled();
    expect(sent()).toEqual([]);
    expect(input.value).toBe('60');
  });

  it('leaving the input applies the draft at once; the length in force sends nothing', async () => {
    const input = await show(school({}));
    fireEvent.change(input, { target: { value: '60' } });
    fireEvent.blur(input);
    await advance(1000);
    expect(sent()).toEqual([]);
    fireEvent.change(input, { target: { value: '30' } });
    fireEvent.blur(input);
    await settle();
    expect(sent()).toEqual(['replace_grid', 'set_block_minutes']);
  });

  it('a replacement that would delete marks asks first; cancelling sends nothing', async () => {
    const input = await show(school({}, 2));
    fireEvent.change(input, { target: { value: '30' } });
    await advance(350);
    expect(screen.getByRole('dialog', { name: 'Reemplazar la distribución' }).textContent).toContain(
      'Se borrarán 2 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await settle();
    expect(sent()).toEqual([]);
  });

  it('a refused replacement does not set the block length', async () => {
    transport.on('replace_grid', () => {
      throw { code: 'generation_active', message: 'no se puede modificar el proyecto durante la generación' };
    });
    const input = await show(school({}));
    fireEvent.change(input, { target: { value: '30' } });
    await advance(350);
    expect(sent()).toEqual(['replace_grid']);
  });
});

describe('block mode switch', () => {
  it.each([
    ['an empty grid with snap 5 writes 60', { block_minutes: null, grid_snap_min: 5 }, true, [], 60, null],
    [
      'classes of 55 and 50 are refused',
      { block_minutes: null, grid_snap_min: 5 },
      false,
      [
        [hm(9), hm(9, 55)],
        [hm(9, 55), hm(10, 45)],
      ],
      null,
      'No puedes pasar a modo bloques',
    ],
  ])('%s', async (_, change, empty, times, written, refusal) => {
    const s = school(change);
    s.template_slots = empty ? [] : s.template_slots.map((t, i) => ({ ...t, start_min: times[i][0], end_min: times[i][1] }));
    await show(s);
    fireEvent.click(screen.getByRole('checkbox'));
    await settle();
    if (written !== null) expect(transport.calls.filter((c) => c.name === 'set_block_minutes').map((c) => c.args)).toEqual([{ blockMinutes: written }]);
    else expect(sent()).toEqual([]);
    if (refusal) expect(toastError.mock.calls[0][0]).toBe(refusal);
  });
});

// Commands that would change the project; showing the page sends none of them.
const writes = () => transport.names().filter((n) => !['get_state', 'project_path', 'list_schedule_batches'].includes(n));

describe('showing the page writes nothing', () => {
  const gapped = (s: StateSnapshot): StateSnapshot => ({
    ...s,
    template_slots: [
      ...s.template_slots,
      // A recess kept as a pause: the 3ª starts half an hour after the 2ª ends.
      { id: 'T2', label: '3ª', position: 2, start_min: hm(11, 30), end_min: hm(12, 30), kind: 'slot' },
    ],
  });
  const custom = (s: StateSnapshot): StateSnapshot => ({
    ...s,
    project: { ...s.project, grid_mode: 'custom' },
    template_slots: [],
    periods: [
      { id: 'p0', day_id: 'MON', label: 'Patio', position: 0, start_min: hm(8, 30), end_min: hm(9), kind: 'break' },
      { id: 'p1', day_id: 'MON', label: '1ª', position: 1, start_min: hm(9), end_min: hm(10), kind: 'slot' },
      { id: 'p2', day_id: 'MON', label: '2ª', position: 2, start_min: hm(10, 20), end_min: hm(11), kind: 'slot' },
      { id: 'p3', day_id: 'MON', label: '', position: 3, start_min: hm(11), end_min: hm(11, 20), kind: 'break' },
      { id: 'p4', day_id: 'MON', label: '', position: 4, start_min: hm(11, 20), end_min: hm(11, 30), kind: 'break' },
    ],
  });
  it.each([
    ['a template with a hole between two classes', gapped],
    ['a day with a leading break, a hole and two trailing breaks', custom],
  ])('%s: nothing is sent when it is shown, nor when the state is read again', async (_, make) => {
    const s = make(school({ block_minutes: null }));
    await show(s);
    expect(document.querySelectorAll('.tl-block')).toHaveLength(s.template_slots.length + s.periods.length);
    fireEvent.click(screen.getByText('cargar'));
    await settle();
    expect(writes()).toEqual([]);
    expect(toastError).not.toHaveBeenCalled();
  });
});

describe('day toggles of an imported week (days LUN to VIE, code = id)', () => {
  const labels = ['Lunes', 'Martes', 'Miércoles', 'Jueves', 'Viernes'];
  const imported = (): StateSnapshot => ({
    ...school({}),
    days: ['LUN', 'MAR', 'MIE', 'JUE', 'VIE'].map((id, i) => ({ id, code: id, label: labels[i], position: i, enabled: true })),
  });
  const cells = () => [...document.querySelectorAll('.day-cell')].map((b) => b.textContent + ':' + b.className.split(' ')[1]);

  it('Lun to Vie show on, Sáb and Dom off; "Lun" twice switches LUN off and on and adds no Monday', async () => {
    transport.on('upsert_day', () => null);
    await show(imported());
    expect(cells()).toEqual(['Lun●:on', 'Mar●:on', 'Mié●:on', 'Jue●:on', 'Vie●:on', 'Sáb○:off', 'Dom○:off']);
    fireEvent.click(screen.getByText('Lun'));
    await settle();
    expect(cells()[0]).toBe('Lun○:off');
    fireEvent.click(screen.getByText('Lun'));
    await settle();
    expect(cells()[0]).toBe('Lun●:on');
    expect(transport.calls.filter((c) => c.name === 'upsert_day').map((c) => c.args)).toEqual([
      { d: { id: 'LUN', code: 'LUN', label: 'Lunes', position: 0, enabled: false } },
      { d: { id: 'LUN', code: 'LUN', label: 'Lunes', position: 0, enabled: true } },
    ]);
  });
});

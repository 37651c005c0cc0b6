import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { ConfirmDialog } from './ConfirmDialog';
import { DraftRow } from './DraftRow';
import { ModeToggle } from './ModeToggle';
import { NameField } from './NameField';
import { NumberField } from './NumberField';
import { numberRule } from '../model/resourceTables';
import { clampPortfolio } from '../model/solveOptions';
import { useSortMode } from './SortHeader';
import { TimeField } from './TimeField';
import { WarnTip } from './WarnTip';
import { ColorInput } from './ColorInput';

afterEach(cleanup);

describe('NameField', () => {
  it.each([
    ['a changed name, trimmed', 'Ana', '  Bea  ', false, ['Bea'], '  Bea  ', false],
    ['the same name with blanks', 'Ana', ' Ana ', false, [], ' Ana ', false],
    ['empty, required, with a previous name', 'Ana', '   ', true, [], 'Ana', false],
    ['empty, required, without one', '', '', true, [], '', true],
    ['empty, not required', 'Ana', '', false, [''], '', false],
  ])('leaving it with %s', (_, value, typed, required, commits, shown, error) => {
    const onCommit = vi.fn();
    render(<NameField value={value} onCommit={onCommit} required={required} />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.blur(input);
    expect(onCommit.mock.calls.map((c) => c[0])).toEqual(commits);
    expect(input.value).toBe(shown);
    expect(screen.queryByText('El nombre es obligatorio') !== null).toBe(error);
  });

  it('Escape restores the value without a cancel handler; typing clears the error', () => {
    const onCommit = vi.fn();
    render(<NameField value="" onCommit={onCommit} required />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    fireEvent.blur(input);
    expect(input.className).toBe('field invalid');
    fireEvent.change(input, { target: { value: 'x' } });
    expect(screen.queryByText('El nombre es obligatorio')).toBeNull();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(input.value).toBe('');
  });
});

describe('DraftRow', () => {
  it('"cancelar" keeps the focus in the field and drops the row without the error', () => {
    const onCancel = vi.fn();
    render(
      <table>
        <tbody>
          <DraftRow columns={3} onCreate={() => {}} onCancel={onCancel} />
        </tbody>
      </table>,
    );
    const input = screen.getByRole('textbox');
    expect(document.activeElement).toBe(input);
    const cancel = screen.getByRole('button', { name: 'cancelar' });
    const down = fireEvent.mouseDown(cancel);
    expect(down).toBe(false); // default suppressed: the field keeps the focus
    fireEvent.click(cancel);
    expect(onCancel).toHaveBeenCalledOnce();
    expect(screen.queryByText('El nombre es obligatorio')).toBeNull();
    expect(screen.getByRole('cell', { name: /Escribe un nombre/ }).getAttribute('colspan')).toBe('2');
  });
});

describe('TimeField', () => {
  function field(value: number, step: number) {
    const onChange = vi.fn();
    const view = render(<TimeField value={value} step={step} onChange={onChange} ariaLabel="Inicio" />);
    return { onChange, input: screen.getByLabelText('Inicio') as HTMLInputElement, view };
  }

  it.each([
    ['7', 5, 420, '07:00'],
    ['0833', 5, 515, '08:35'],
    ['0833', 10, 510, '08:30'],
  ])('typing %s with step %s commits %s', (typed, step, minutes, shown) => {
    const { onChange, input } = field(480, step);
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.blur(input);
    expect(onChange).toHaveBeenCalledWith(minutes);
    expect(input.value).toBe(shown);
  });

  it.each(['25:00', 'abc'])('typing %s restores the clock text and calls nothing', (typed) => {
    const { onChange, input } = field(510, 5);
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.blur(input);
    expect(onChange).not.toHaveBeenCalled();
    expect(input.value).toBe('08:30');
  });

  it('steps from the value, clamped, and ArrowUp replaces a half-typed text', () => {
    const { onChange, input } = field(1439, 5);
    fireEvent.click(screen.getByRole('button', { name: 'Subir' }));
    fireEvent.click(screen.getByRole('button', { name: 'Bajar' }));
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([1439, 1435]);
    fireEvent.change(input, { target: { value: '12' } });
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    expect(onChange).toHaveBeenLastCalledWith(1439);
    expect(input.value).toBe('23:59');
    for (const b of screen.getAllByRole('button')) expect(b.tabIndex).toBe(-1);
  });
});

describe('ModeToggle', () => {
  const options = [
    { id: 'uniform', label: 'Igual todos los días' },
    { id: 'custom', label: 'Por día' },
  ];

  it('clicking the selected option still reports it', () => {
    const onChange = vi.fn();
    render(<ModeToggle mode="uniform" options={options} onChange={onChange} />);
    fireEvent.click(screen.getByText('Igual todos los días'));
    expect(onChange).toHaveBeenCalledWith('uniform');
    expect(screen.getByRole('group', { name: 'Modo de distribución' })).toBeTruthy();
  });

  it('a mode matching no option marks none', () => {
    render(<ModeToggle mode="otro" options={options} onChange={() => {}} />);
    expect(document.querySelectorAll('button.on')).toHaveLength(0);
  });
});

describe('useSortMode', () => {
  it('"az" sorts a copy by number-aware Spanish order; toggling back shows the manual order', () => {
    const items = [{ name: 'Grupo 10' }, { name: 'Grupo 2' }, { name: 'Ágora' }];
    const { result } = renderHook(() => useSortMode(items));
    expect(result.current.sorted).toBe(items);
    act(() => result.current.toggle());
    expect(result.current.sorted.map((i) => i.name)).toEqual(['Ágora', 'Grupo 2', 'Grupo 10']);
    expect(items[0].name).toBe('Grupo 10');
    act(() => result.current.toggle());
    expect(result.current.sorted).toBe(items);
  });
});

describe('dialogs and small widgets', () => {
  it('ConfirmDialog: the dimmed area cancels, the card does not; it renders in the body', () => {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    const { container } = render(<ConfirmDialog title="Borrar «A»" message="Seguro" onConfirm={onConfirm} onCancel={onCancel} />);
    expect(container.innerHTML).toBe('');
    fireEvent.click(screen.getByText('Seguro'));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.modal-overlay')!);
    expect(onCancel).toHaveBeenCalledOnce();
    const confirm = screen.getByRole('button', { name: 'Confirmar' });
    expect(confirm.className).toBe('btn btn-danger');
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledOnce();
  });

  it('ConfirmDialog: a click that dismisses it reaches nothing of the page it was asked from', () => {
    const onCancel = vi.fn();
    const behind = vi.fn();
    render(
      <div onClick={behind}>
        <ConfirmDialog title="Borrar «A»" message="Seguro" onConfirm={() => {}} onCancel={onCancel} />
      </div>,
    );
    fireEvent.click(document.querySelector('.modal-overlay')!);
    fireEvent.click(screen.getByText('Seguro'));
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(behind).not.toHaveBeenCalled();
  });

  it('names from the project render as text, never as markup', () => {
    render(<WarnTip label="aviso" text={'<img src=x onerror="alert(1)">'} />);
    fireEvent.focus(screen.getByLabelText('aviso'));
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getByRole('tooltip').textContent).toBe('<img src=x onerror="alert(1)">');
  });

  it('WarnTip: the bubble shows over the pill that holds the tip or on focus, drawn outside any table box', () => {
    render(
      <div className="table-scroll">
        <span className="pill over">
          12 ses.
          <WarnTip label="Ana: sobre el límite" text="12 sesiones asignadas" />
        </span>
      </div>,
    );
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerEnter(document.querySelector('.pill')!);
    const bubble = screen.getByRole('tooltip');
    expect(bubble.textContent).toBe('12 sesiones asignadas');
    expect(bubble.parentElement).toBe(document.body);
    expect(screen.getByLabelText('Ana: sobre el límite').getAttribute('aria-describedby')).toBe(bubble.id);
    fireEvent.pointerLeave(document.querySelector('.pill')!);
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.focus(screen.getByLabelText('Ana: sobre el límite'));
    expect(screen.getByRole('tooltip')).toBeTruthy();
    fireEvent.blur(screen.getByLabelText('Ana: sobre el límite'));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('ColorInput offers "×" only with a colour', () => {
    const onChange = vi.fn();
    const { rerender } = render(<ColorInput value={null} onChange={onChange} />);
    expect(screen.queryByTitle('Quitar color')).toBeNull();
    expect(screen.getByTitle('Sin color')).toBeTruthy();
    rerender(<ColorInput value="#e53935" onChange={onChange} />);
    fireEvent.click(screen.getByTitle('Quitar color'));
    expect(onChange).toHaveBeenCalledWith(null);
  });
});

describe('NumberField', () => {
  // A write the test ends by hand, and the value the store then holds.
  function setup(stored: number | null) {
    let finish: (ok: boolean) => void = () => {};
    const onCommit = vi.fn(
      () =>
        new Promise<boolean>((resolve) => {
          finish = resolve;
        }),
    );
    const field = (value: number | null) => <NumberField value={value} read={numberRule} onCommit={onCommit} />;
    const view = render(field(stored));
    const input = screen.getByRole('spinbutton') as HTMLInputElement;
    return { input, onCommit, rerender: (v: number | null) => view.rerender(field(v)), finish: (ok: boolean) => act(async () => finish(ok)) };
  }

  it.each([
    // name, stored, typed, written, write succeeds, stored after, shown while the write runs, shown after
    ['-5 stored as 0', 7, '-5', 0, true, 0, '0', '0'],
    ['-5 over a stored 0', 0, '-5', 0, true, 0, '0', '0'],
    ['2.7 stored as 2', null, '2.7', 2, true, 2, '2', '2'],
    ['emptied', 7, '', null, true, null, '', ''],
    ['a failed write', 7, '-5', 0, false, 7, '0', '7'],
  ] as const)('typing %s shows what is typed, then the stored value', async (_, stored, typed, written, ok, after, during, shown) => {
    const f = setup(stored);
    fireEvent.focus(f.input);
    fireEvent.change(f.input, { target: { value: typed } });
    expect(f.input.value).toBe(typed);
    fireEvent.blur(f.input);
    expect(f.onCommit).toHaveBeenCalledWith(written);
    expect(f.input.value).toBe(during);
    if (ok) f.rerender(after);
    await f.finish(ok);
    expect(f.input.value).toBe(shown);
  });

  it('a value read back while typing does not overwrite the typing; one read back after leaving is shown', async () => {
    const f = setup(3);
    fireEvent.focus(f.input);
    fireEvent.change(f.input, { target: { value: '1' } });
    f.rerender(9);
    expect(f.input.value).toBe('1');
    fireEvent.blur(f.input);
    await f.finish(true);
    f.rerender(1);
    expect(f.input.value).toBe('1');
    f.rerender(4);
    expect(f.input.value).toBe('4');
  });

  it('a count that follows every edit: the field keeps the text, the count is clamped, leaving shows the count', async () => {
    let count = 3;
    const onEdit = vi.fn((n: number) => {
      count = n;
    });
    const field = () => <NumberField value={count} read={clampPortfolio} onEdit={onEdit} />;
    const view = render(field());
    const input = screen.getByRole('spinbutton') as HTMLInputElement;
    fireEvent.focus(input);
    for (const [typed, clamped] of [['', 1], ['5', 5], ['-2', 1], ['35', 20]] as const) {
      fireEvent.change(input, { target: { value: typed } });
      view.rerender(field());
      expect([input.value, count]).toEqual([typed, clamped]);
    }
    fireEvent.blur(input);
    await act(async () => {});
    expect(input.value).toBe('20');
  });
});

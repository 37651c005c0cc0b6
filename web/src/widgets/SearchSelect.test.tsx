import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSearchIndex, SearchSelect, searchOptions, type SearchSelectOption } from './SearchSelect';

afterEach(cleanup);

const options: SearchSelectOption[] = [
  { id: 'g1', name: '1º ESO A' },
  { id: 'g2', name: '1º ESO B', warn: true },
  { id: 'g3', name: 'Música' },
  { id: 'tpl_x', name: 'Taller' },
];

describe('searchOptions', () => {
  const index = buildSearchIndex(options);
  it.each([
    ['blanks list everything in order', '   ', ['g1', 'g2', 'g3', 'tpl_x']],
    ['case is ignored', 'eso b', ['g2', 'g1']],
    ['the id is searched too', 'tpl_x', ['tpl_x']],
    ['match position is ignored', 'taller', ['tpl_x']],
    ['nothing alike', 'zzzz', []],
  ])('%s', (_, query, ids) => {
    expect(searchOptions(index, options, query).map((o) => o.id)).toEqual(ids);
  });
});

function open() {
  fireEvent.click(screen.getByRole('button', { expanded: false }));
  return screen.getByPlaceholderText('Buscar…') as HTMLInputElement;
}

describe('SearchSelect', () => {
  it('shows the current name with its warning dot; disabled shows its label and does not open', () => {
    const { container, rerender } = render(<SearchSelect options={options} value="g2" onChange={() => {}} />);
    expect(container.querySelector('.ss-current')!.textContent).toBe('1º ESO B');
    expect(container.querySelector('.ss-trigger .ss-dot')).not.toBeNull();
    rerender(<SearchSelect options={options} value="gone" onChange={() => {}} />);
    expect(container.querySelector('.ss-current')!.textContent).toBe('—');
    rerender(<SearchSelect options={options} value="g2" onChange={() => {}} disabled disabledLabel="Sin datos" />);
    expect(container.querySelector('.ss-current')!.textContent).toBe('Sin datos');
    fireEvent.click(container.querySelector('.ss-trigger')!);
    expect(container.querySelector('.ss-panel')).toBeNull();
  });

  it('Enter picks the first hit and empties the query; Enter with no hit does nothing', () => {
    const onChange = vi.fn();
    render(<SearchSelect options={options} value="g1" onChange={onChange} />);
    let field = open();
    fireEvent.change(field, { target: { value: 'zzzz' } });
    expect(screen.getByText('Sin resultados')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: 'musica' } });
    fireEvent.change(field, { target: { value: 'Mús' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('g3');
    expect(document.querySelector('.ss-panel')).toBeNull();
    field = open();
    expect(field.value).toBe('');
  });

  it('Escape and a click outside close and keep the query; the current entry is active', async () => {
    vi.useFakeTimers();
    render(<SearchSelect options={options} value="g3" onChange={() => {}} />);
    let field = open();
    act(() => vi.runAllTimers());
    expect(document.activeElement).toBe(field);
    expect(document.querySelector('.ss-item.active')!.textContent).toBe('Música');
    fireEvent.change(field, { target: { value: 'eso' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(document.querySelector('.ss-panel')).toBeNull();
    field = open();
    expect(field.value).toBe('eso');
    fireEvent.click(document.querySelector('.ss-overlay')!);
    expect(document.querySelector('.ss-panel')).toBeNull();
    expect(open().value).toBe('eso');
    vi.useRealTimers();
  });

  it('a click on an entry picks it', () => {
    const onChange = vi.fn();
    render(<SearchSelect options={options} value={null} onChange={onChange} />);
    open();
    fireEvent.click(screen.getByRole('option', { name: 'Taller' }));
    expect(onChange).toHaveBeenCalledWith('tpl_x');
  });
});

it('a long list is laid out in pages as it scrolls, every entry reachable', () => {
  const many = Array.from({ length: 500 }, (_, i) => ({ id: 'x' + i, name: 'Entrada ' + i }));
  render(<SearchSelect options={many} value={null} onChange={() => {}} />);
  open();
  const list = document.querySelector('.ss-list') as HTMLElement;
  const count = () => document.querySelectorAll('.ss-item').length;
  expect(count()).toBe(60);
  for (let i = 0; i < 10 && count() < 500; i++) {
    Object.defineProperty(list, 'scrollHeight', { value: 1000, configurable: true });
    Object.defineProperty(list, 'clientHeight', { value: 260, configurable: true });
    list.scrollTop = 740;
    fireEvent.scroll(list);
  }
  expect(count()).toBe(500);
});

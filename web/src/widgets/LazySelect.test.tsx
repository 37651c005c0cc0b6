import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { LazySelect } from './LazySelect';

afterEach(cleanup);

const options = [
  { id: 'a', name: 'Ana' },
  { id: 'b', name: 'Bruno' },
  { id: 'c', name: 'Carmen' },
];

it.each([
  ['the pointer over it', (el: HTMLElement) => fireEvent.pointerEnter(el)],
  ['a press', (el: HTMLElement) => fireEvent.pointerDown(el)],
  ['keyboard focus', (el: HTMLElement) => fireEvent.focus(el)],
])('shows its current entry, and every entry after %s; a choice of the empty entry gives null', (_, reach) => {
  const onChange = vi.fn();
  render(<LazySelect value="b" options={options} emptyLabel="—" ariaLabel="Profesor" onChange={onChange} />);
  const select = screen.getByLabelText('Profesor') as HTMLSelectElement;
  expect([...select.options].map((o) => o.text)).toEqual(['—', 'Bruno']);
  expect(select.value).toBe('b');
  reach(select);
  expect([...select.options].map((o) => o.text)).toEqual(['—', 'Ana', 'Bruno', 'Carmen']);
  fireEvent.change(select, { target: { value: 'c' } });
  fireEvent.change(select, { target: { value: '' } });
  expect(onChange.mock.calls).toEqual([['c'], [null]]);
});

it.each([
  ['a chosen entry', 'c', undefined, 'Carmen'],
  ['no entry', null, undefined, '—'],
  ['a tooltip of its own', 'c', 'Profesor de apoyo: Carmen', 'Profesor de apoyo: Carmen'],
])('its tooltip holds the whole name shown, with %s', (_, value, title, tooltip) => {
  render(<LazySelect value={value} options={options} emptyLabel="—" ariaLabel="Profesor" title={title} onChange={() => {}} />);
  expect(screen.getByLabelText('Profesor').getAttribute('title')).toBe(tooltip);
});

it('with two lines: the box shows the current name (or the empty label), the list over it keeps its name, tooltip and warning', () => {
  const { container, rerender } = render(
    <LazySelect value="c" options={options} emptyLabel="—" ariaLabel="Profesor" className="field warn" twoLines onChange={() => {}} />,
  );
  const box = container.querySelector('.choice')!;
  expect(box.classList.contains('warn')).toBe(true);
  expect(box.querySelector('.choice-text')!.textContent).toBe('Carmen');
  const select = screen.getByLabelText('Profesor');
  expect(box.contains(select)).toBe(true);
  expect(select.getAttribute('title')).toBe('Carmen');
  rerender(<LazySelect value={null} options={options} emptyLabel="cualquiera" ariaLabel="Profesor" twoLines onChange={() => {}} />);
  expect(container.querySelector('.choice-text')!.textContent).toBe('cualquiera');
  expect(container.querySelector('.choice')!.classList.contains('warn')).toBe(false);
});

it('a required choice lists no entry for none', () => {
  render(<LazySelect value="b" options={options} emptyLabel={null} ariaLabel="Profesor de apoyo" twoLines onChange={() => {}} />);
  const select = screen.getByLabelText('Profesor de apoyo') as HTMLSelectElement;
  fireEvent.focus(select);
  expect([...select.options].map((o) => o.text)).toEqual(['Ana', 'Bruno', 'Carmen']);
  expect(select.title).toBe('Bruno');
});

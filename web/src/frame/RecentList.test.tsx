import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { RecentList } from './RecentList';

afterEach(cleanup);

const a = { path: '/a/Norte.vestrano', name: 'Norte', savedAt: 2 };
const b = { path: '/b/Sur.vestrano', name: 'Sur', savedAt: 1 };
const noop = () => {};

// The titles the rows and their "×" carry, row by row.
const titles = (root: HTMLElement) =>
  [...root.querySelectorAll('.recent-item')].map((r) => [r.getAttribute('title'), r.querySelector('.recent-x')!.getAttribute('title')]);

it('a pressed row holds back its titles until the pointer leaves it, or enters a row again after it went', () => {
  const { container, rerender } = render(<RecentList entries={[a, b]} currentPath={null} onOpen={noop} onRemove={noop} />);
  const row = () => container.querySelectorAll<HTMLElement>('.recent-item')[0];
  fireEvent.pointerDown(row());
  expect(titles(container)).toEqual([
    [null, null],
    [b.path, 'Quitar de la lista'],
  ]);
  fireEvent.pointerLeave(row());
  expect(titles(container)[0]).toEqual([a.path, 'Quitar de la lista']);

  // Pressed, it goes (its file was missing), and later comes back.
  fireEvent.pointerDown(row());
  rerender(<RecentList entries={[b]} currentPath={null} onOpen={noop} onRemove={noop} />);
  rerender(<RecentList entries={[a, b]} currentPath={null} onOpen={noop} onRemove={noop} />);
  expect(titles(container)[0]).toEqual([null, null]);
  fireEvent.pointerEnter(row());
  expect(titles(container)[0]).toEqual([a.path, 'Quitar de la lista']);
});

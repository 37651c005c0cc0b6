import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../client/bridge';
import { FakeTransport, flush } from '../testing/fakeTransport';

const toastCalls: unknown[][] = [];
vi.mock('../client/AppToaster', () => ({ toast: (...args: unknown[]) => toastCalls.push(args) }));

import * as zoom from './uiZoom';

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  localStorage.clear();
  toastCalls.length = 0;
  zoom.resetZoomStateForTests();
});
afterEach(() => setTransport(null));

describe('zoom levels', () => {
  it.each([
    [1.3, 1.25],
    [1.175, 1.1],
    [0.1, 0.8],
    [9, 1.6],
    [1, 1],
  ])('snapZoom(%s) = %s', (x, level) => expect(zoom.snapZoom(x)).toBe(level));

  it('steps in and out, stops at both ends, stores each choice and notifies', () => {
    const seen: number[] = [];
    zoom.subscribeZoom(() => seen.push(zoom.getZoom()));
    zoom.zoomIn();
    zoom.zoomIn();
    zoom.zoomIn();
    expect(seen).toEqual([1.1, 1.25, 1.4]);
    for (let i = 0; i < 5; i++) zoom.zoomIn();
    expect(zoom.getZoom()).toBe(1.6);
    for (let i = 0; i < 9; i++) zoom.zoomOut();
    expect(zoom.getZoom()).toBe(0.8);
    zoom.resetZoom();
    expect(zoom.getZoom()).toBe(1);
    expect(localStorage.getItem(zoom.zoomKey)).toBe('1');
  });

  it('asks the shell only inside the desktop window', () => {
    zoom.zoomIn();
    expect(fake.zoomCalls).toEqual([]);
    fake.inShell = true;
    zoom.zoomIn();
    expect(fake.zoomCalls).toEqual([1.25]);
  });
});

describe('start-up', () => {
  it.each([
    ['1.3', 1.25],
    ['1.175', 1.1],
  ])('a stored %s starts at %s and is not stored again', async (text, level) => {
    localStorage.setItem(zoom.zoomKey, text);
    await zoom.initUiZoom();
    expect(zoom.getZoom()).toBe(level);
    expect(localStorage.getItem(zoom.zoomKey)).toBe(text);
  });

  it.each([
    ['a 2560-pixel monitor at scale 1', { scaleFactor: 1, width: 2560, height: 1440 }, 1.25, 1],
    ['a 3840-pixel monitor at scale 1.5', { scaleFactor: 1.5, width: 3840, height: 2160 }, 1, 0],
    ['a 1920-pixel monitor', { scaleFactor: 1, width: 1920, height: 1080 }, 1, 0],
  ])('first start in the window on %s', async (_, monitor, level, offers) => {
    fake.inShell = true;
    fake.monitor = monitor;
    localStorage.setItem(zoom.zoomKey, 'abc');
    await zoom.initUiZoom();
    expect(zoom.getZoom()).toBe(level);
    expect(localStorage.getItem(zoom.autoOfferedKey)).toBe('1');
    expect(toastCalls).toHaveLength(offers);
    // Considered once per installation: a second start offers nothing.
    zoom.resetZoomStateForTests();
    localStorage.removeItem(zoom.zoomKey);
    await zoom.initUiZoom();
    expect(toastCalls).toHaveLength(offers);
  });

  it('the offer says so for 8 s and "Revertir" goes back to 100 %', async () => {
    fake.inShell = true;
    fake.monitor = { scaleFactor: 1, width: 2560, height: 1440 };
    await zoom.initUiZoom();
    const [text, options] = toastCalls[0] as [string, { duration: number; action: { label: string; onClick: () => void } }];
    expect(text).toBe('Interfaz ampliada al 125 % para adaptarse a tu pantalla.');
    expect(options.duration).toBe(8000);
    expect(options.action.label).toBe('Revertir');
    options.action.onClick();
    expect(zoom.getZoom()).toBe(1);
    expect(localStorage.getItem(zoom.zoomKey)).toBe('1');
  });

  it('the test host offers nothing and marks nothing', async () => {
    fake.monitor = { scaleFactor: 1, width: 2560, height: 1440 };
    await zoom.initUiZoom();
    await flush();
    expect(toastCalls).toHaveLength(0);
    expect(localStorage.getItem(zoom.autoOfferedKey)).toBeNull();
  });
});

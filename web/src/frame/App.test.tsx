import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../client/bridge';
import { FakeTransport, flush } from '../testing/fakeTransport';
import { emptySnapshot } from '../testing/snapshots';

const toastErrors: string[] = [];
vi.mock('../client/AppToaster', () => ({
  toast: Object.assign(() => {}, {
    error: (t: string) => toastErrors.push(t),
    message: () => {},
    success: () => {},
    warning: () => {},
  }),
}));
vi.mock('../pages/activities/ActivitiesEditor', () => ({
  ActivitiesEditor: ({ focusId }: { focusId?: string }) => <div data-testid="activities">{focusId ?? 'sin foco'}</div>,
}));

import { StoreProvider, useActions } from '../store';
import { App, resetReopenFlagForTests, zoomKeyAction } from './App';

let fake: FakeTransport;
let actions: ReturnType<typeof useActions>;
function Grab() {
  actions = useActions();
  return null;
}

function mount() {
  return render(
    <StoreProvider>
      <Grab />
      <App />
    </StoreProvider>,
  );
}

const noProject = { code: 'no_project', message: 'no hay proyecto abierto' };

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  localStorage.clear();
  toastErrors.length = 0;
  resetReopenFlagForTests();
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start-up', () => {
  it('with no project open, reopens the newest recent project once per page load', async () => {
    localStorage.setItem('vestrano.recentProjects', JSON.stringify([{ path: '/n.vestrano', name: 'N', savedAt: 2 }, { path: '/o.vestrano', name: 'O', savedAt: 1 }]));
    fake.on('get_state', () => {
      throw noProject;
    });
    fake.on('project_path', () => null).on('open_project', () => {
      throw { code: 'internal', message: 'error de E/S: no existe' };
    });
    const view = mount();
    await act(flush);
    view.unmount();
    mount();
    await act(flush);
    expect(fake.calls.filter((c) => c.name === 'open_project').map((c) => c.args)).toEqual([{ path: '/n.vestrano' }]);
    expect(toastErrors).toEqual(['error de E/S: no existe']);
  });

  it('any other failure is one error toast and nothing is opened', async () => {
    localStorage.setItem('vestrano.recentProjects', JSON.stringify([{ path: '/n.vestrano', name: 'N', savedAt: 2 }]));
    fake.on('get_state', () => {
      throw 'Command get_state not allowed by ACL';
    }).on('project_path', () => null);
    mount();
    await act(flush);
    expect(toastErrors).toEqual(['Command get_state not allowed by ACL']);
    expect(fake.names()).not.toContain('open_project');
  });
});

describe('with a project open', () => {
  beforeEach(() => {
    fake.on('get_state', () => emptySnapshot()).on('project_path', () => '/p.vestrano');
  });

  it('a blocking operation makes the frame inert and shows its text; the end undoes both', async () => {
    mount();
    await act(flush);
    let finish!: () => void;
    fake.hold('delete_schedule');
    let done!: Promise<void>;
    act(() => {
      done = actions.deleteSchedule('s');
    });
    const shell = document.querySelector('.app-shell')!;
    expect(shell.hasAttribute('inert')).toBe(true);
    expect(document.body.classList.contains('vestrano-busy')).toBe(true);
    expect(screen.getByRole('status').textContent).toContain('Borrando horario…');
    finish = () => fake.settle('delete_schedule', null);
    await act(async () => {
      finish();
      await done;
    });
    expect(shell.hasAttribute('inert')).toBe(false);
    expect(document.body.classList.contains('vestrano-busy')).toBe(false);
  });

  it('a navigation request switches the tab and keeps the focus for 6 s after the latest one', async () => {
    mount();
    await act(flush);
    vi.useFakeTimers();
    act(() => actions.navigateTo({ tab: 'activities', entityId: 'a1' }));
    expect(screen.getByTestId('activities').textContent).toBe('a1');
    act(() => vi.advanceTimersByTime(4000));
    act(() => actions.navigateTo({ tab: 'activities', entityId: 'a2' }));
    act(() => vi.advanceTimersByTime(5999));
    expect(screen.getByTestId('activities').textContent).toBe('a2');
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByTestId('activities').textContent).toBe('sin foco');
  });

  it('each store error is one toast, then cleared', async () => {
    mount();
    await act(flush);
    await act(async () => {
      await actions.run(Promise.reject({ code: 'x', message: 'uno' }));
      await actions.run(Promise.reject({ code: 'x', message: 'uno' }));
    });
    expect(toastErrors).toEqual(['uno', 'uno']);
  });

  it('navigation buttons work and the current tab is marked', async () => {
    mount();
    await act(flush);
    fireEvent.click(screen.getByRole('button', { name: 'Sesiones' }));
    expect(screen.getByRole('button', { name: 'Sesiones' }).className).toBe('nav-item active');
    expect(screen.getByText('0 sesiones definidas')).toBeTruthy();
  });
});

describe('zoom keys', () => {
  it.each([
    [{ key: '+', ctrlKey: true }, 'in'],
    [{ key: '=', ctrlKey: true }, 'in'],
    [{ key: '-', ctrlKey: true }, 'out'],
    [{ key: '_', ctrlKey: true }, 'out'],
    [{ key: '0', ctrlKey: true }, 'reset'],
    [{ key: '+', ctrlKey: true, altKey: true }, null],
    [{ key: '+', metaKey: true }, null],
    [{ key: '+', ctrlKey: true, metaKey: true }, null],
    [{ key: 'a', ctrlKey: true }, null],
    [{ key: '+' }, null],
  ])('%o → %s', (e, action) => {
    expect(zoomKeyAction({ ctrlKey: false, metaKey: false, altKey: false, ...e })).toBe(action);
  });
});

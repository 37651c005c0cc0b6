import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../client/bridge';
import { FakeTransport } from '../testing/fakeTransport';
import { StoreProvider, useActions, useAppState, useRepairFlow, useStore } from './index';

beforeEach(() => setTransport(new FakeTransport()));
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.restoreAllMocks();
});

describe('store provider', () => {
  it('a reader of actions alone is not redrawn when the state changes', () => {
    let actionRenders = 0;
    let stateRenders = 0;
    let actions!: ReturnType<typeof useActions>;
    function ActionsOnly() {
      actions = useActions();
      actionRenders++;
      return null;
    }
    function StateReader() {
      useAppState();
      stateRenders++;
      return null;
    }
    render(
      <StoreProvider>
        <ActionsOnly />
        <StateReader />
      </StoreProvider>,
    );
    const first = actions;
    act(() => actions.setView('teacher', 't1'));
    act(() => actions.navigateTo({ tab: 'grid' }));
    expect(actionRenders).toBe(1);
    expect(stateRenders).toBe(3);
    expect(actions).toBe(first);
  });

  it.each([
    ['useStore', useStore],
    ['useAppState', useAppState],
    ['useActions', useActions],
    ['useRepairFlow', useRepairFlow],
  ])('%s outside a store fails with its message', (name, hook) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Bare() {
      hook();
      return null;
    }
    expect(() => render(<Bare />)).toThrow(name + ' debe usarse dentro de StoreProvider');
  });
});

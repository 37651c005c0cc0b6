// A page loaded while a generation runs follows that run: progress from the
// run's own start and batch, until the back end says it ended.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../client/api';
import { setTransport } from '../client/bridge';
import { listenEvent, pickProblemFile, pickProjectToOpen, pickProjectToSave } from '../client/dialogs';
import type { GenerationStatus } from '../client/records';
import { FakeTransport } from '../testing/fakeTransport';
import { emptySnapshot, schedule } from '../testing/snapshots';
import { createStore, followPollMs, type Store } from './core';

let fake: FakeTransport;

function makeStore(): Store {
  const quiet = () => {};
  return createStore({
    api,
    dialogs: { pickProjectToOpen, pickProjectToSave, pickProblemFile, listen: listenEvent },
    toast: { error: quiet, message: quiet, success: quiet, warning: quiet },
    storage: localStorage,
    now: () => 1_700_000_100_000,
  });
}

const running = (batch: string | null, job = 7): GenerationStatus => ({
  running: true,
  job,
  requested: 3,
  started_at_ms: 1_700_000_050_000,
  batch_id: batch,
});
const inBatch = (id: string, batch: string) => ({ ...schedule(id), batch_id: batch });
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  fake = new FakeTransport();
  setTransport(fake);
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  setTransport(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('following a generation the page did not start', () => {
  it('shows its progress from its own start and batch, then ends with it', async () => {
    const answers: GenerationStatus[] = [running('lote'), running('lote'), running('lote'), { running: false }];
    fake.on('generation_status', () => answers.shift());
    fake.on('project_path', () => '/a.vestrano');
    const schedules = [inBatch('viejo', 'antes'), inBatch('nuevo', 'lote')];
    fake.on('get_state', () => emptySnapshot({ schedules }));
    const store = makeStore();
    const stop = store.start();
    store.actions.followRunningGeneration();
    await settle();
    expect(store.getState()).toMatchObject({
      generating: true,
      generationProgress: { requested: 3, startedAt: 1_700_000_050_000, knownScheduleIds: ['viejo'] },
    });

    // Still running at the first look; gone at the second.
    await vi.advanceTimersByTimeAsync(followPollMs);
    expect(store.getState().generating).toBe(true);
    const reads = fake.names().filter((n) => n === 'get_state').length;
    await vi.advanceTimersByTimeAsync(followPollMs);
    expect(store.getState()).toMatchObject({ generating: false, generationProgress: null, loading: false });
    expect(fake.names().filter((n) => n === 'get_state').length).toBe(reads + 1);
    await vi.advanceTimersByTimeAsync(5 * followPollMs);
    expect(fake.names().filter((n) => n === 'generation_status')).toHaveLength(4);
    // Asked again (another reload of the frame), it looks again.
    store.actions.followRunningGeneration();
    await settle();
    expect(fake.names().filter((n) => n === 'generation_status')).toHaveLength(5);
    stop();
  });

  it('leaves the page as it is when nothing runs or the run ends before it is shown', async () => {
    const cases: { name: string; answers: GenerationStatus[] }[] = [
      { name: 'nothing runs', answers: [{ running: false }] },
      { name: 'ended meanwhile', answers: [running(null), { running: false }] },
      { name: 'another run meanwhile', answers: [running(null, 7), running('otro', 8)] },
    ];
    for (const c of cases) {
      fake = new FakeTransport();
      setTransport(fake);
      fake.on('generation_status', () => c.answers.shift());
      fake.on('get_state', () => emptySnapshot()).on('project_path', () => null);
      const store = makeStore();
      const stop = store.start();
      store.actions.followRunningGeneration();
      await vi.advanceTimersByTimeAsync(3 * followPollMs);
      expect(store.getState().generating, c.name).toBe(false);
      expect(store.getState().generationProgress, c.name).toBeNull();
      stop();
    }
  });

  it('cancels the followed run as one started here, and stops asking when the page ends', async () => {
    fake.on('generation_status', () => running(null));
    fake.on('get_state', () => emptySnapshot()).on('project_path', () => null);
    fake.on('cancel_generation', () => null);
    const store = makeStore();
    const stop = store.start();
    store.actions.followRunningGeneration();
    await settle();
    expect(store.getState().generating).toBe(true);
    await store.actions.cancelGeneration();
    expect(fake.names()).toContain('cancel_generation');
    // A generation asked for meanwhile waits for the followed one.
    await expect(store.actions.generate({} as never)).resolves.toBeNull();
    expect(fake.names()).not.toContain('generate');
    stop();
    const asked = fake.names().filter((n) => n === 'generation_status').length;
    await vi.advanceTimersByTimeAsync(5 * followPollMs);
    expect(fake.names().filter((n) => n === 'generation_status')).toHaveLength(asked);
  });
});

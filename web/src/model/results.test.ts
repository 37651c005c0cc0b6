// Tables of the results pages' pure models: options and the stored count,
// progress and run-time texts, the diagnosis shape, the time axis and cell
// texts, cell names, portfolio lists and the comparison ids.
import { describe, expect, it, vi } from 'vitest';
import type { Activity, Period, ScheduleSession, StateSnapshot } from '../client/records';
import { emptySnapshot, schedule } from '../testing/snapshots';
import {
  brokenPreferences,
  formatElapsed,
  formatRunTime,
  progressView,
  qualityTotal,
  readConflicts,
  statusBadgeClass,
  suggestionTarget,
} from './generationTexts';
import {
  batchEntries,
  cardsFor,
  comparisonIds,
  countText,
  effectiveSelection,
  issueTarget,
  popoverPosition,
  renameToSend,
  scopeWord,
  shownResource,
} from './portfolio';
import { ordinalHourLabel, slotLabelResolver } from './slotLabels';
import { buildSolveOptions, clampPortfolio, loadPortfolioCount, savePortfolioCount, solveOptionsKey } from './solveOptions';
import { blockBox, cellTexts, hourRange, lookups, shownSessions, timetableData } from './timetableData';

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const m = new Map(Object.entries(initial));
  return {
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, v),
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
    key: () => null,
    get length() {
      return m.size;
    },
  };
}

describe('solve options', () => {
  it.each([
    [undefined, 3],
    ['', 3],
    ['{"portfolio":0}', 3],
    ['{"portfolio":50}', 20],
    ['{"portfolio":"7"}', 7],
    ['{"portfolio":4.9}', 4],
    ['no es json', 3],
    ['null', 3],
  ])('stored %s starts the count at %i', (stored, count) => {
    const s = memoryStorage(stored === undefined ? {} : { [solveOptionsKey]: stored });
    expect(loadPortfolioCount(s)).toBe(count);
  });

  it('an unreadable storage gives 3 and a refused write is ignored', () => {
    const broken = {
      getItem: () => {
        throw new Error('x');
      },
      setItem: () => {
        throw new Error('x');
      },
    } as unknown as Storage;
    expect(loadPortfolioCount(broken)).toBe(3);
    expect(() => savePortfolioCount(5, broken)).not.toThrow();
  });

  it('the count is stored as {"portfolio": n}', () => {
    const s = memoryStorage();
    savePortfolioCount(5, s);
    expect(s.getItem(solveOptionsKey)).toBe('{"portfolio":5}');
  });

  it.each([
    ['0', 1],
    ['', 1],
    ['-5', 1],
    ['2.7', 2],
    ['35', 20],
    ['abc', 1],
  ])('typing %s gives %i', (typed, n) => expect(clampPortfolio(typed)).toBe(n));

  it('options keep their key order, level values, workers 0 and a fresh 31-bit seed each time', () => {
    const a = buildSolveOptions(3, 'nivel-que-no-existe');
    expect(Object.keys(a)).toEqual(['time_limit_seconds', 'relative_gap_limit', 'seed', 'workers', 'portfolio']);
    expect(a).toMatchObject({ time_limit_seconds: 15, relative_gap_limit: 0.05, workers: 0, portfolio: 3 });
    expect(buildSolveOptions(2, 'fast')).toMatchObject({ time_limit_seconds: 5, relative_gap_limit: 0.1 });
    const spy = vi.spyOn(crypto, 'getRandomValues').mockImplementation((arr) => {
      (arr as Uint32Array)[0] = 0xffffffff;
      return arr;
    });
    expect(buildSolveOptions(1, 'standard').seed).toBe(2147483647);
    spy.mockRestore();
    const seeds = new Set(Array.from({ length: 20 }, () => buildSolveOptions(1, 'standard').seed));
    expect(seeds.size).toBeGreaterThan(1);
    for (const s of seeds) expect(s >= 0 && s <= 2147483647).toBe(true);
  });
});

describe('generation texts', () => {
  it.each([
    ['OPTIMAL', 'badge-optimal'],
    ['FEASIBLE', 'badge-feasible'],
    ['INFEASIBLE', 'badge-infeasible'],
    ['ERROR', 'badge-unknown'],
    ['optimal', 'badge-unknown'],
  ])('status %s has the badge %s', (s, cls) => expect(statusBadgeClass(s)).toBe(cls));

  it.each([
    [0, '0s'],
    [7000, '7s'],
    [59999, '59s'],
    [60000, '1:00'],
    [65000, '1:05'],
    [605000, '10:05'],
    [-300, '0s'],
  ])('elapsed %i ms reads %s', (ms, text) => expect(formatElapsed(ms)).toBe(text));

  it.each([
    [0, '0.0 s'],
    [12345, '12.3 s'],
    [8500, '8.5 s'],
  ])('run time %i ms reads %s', (ms, text) => expect(formatRunTime(ms)).toBe(text));

  it('progress counts what the run stored, not what the clock says', () => {
    const start = 1_700_000_000_500;
    const before = schedule('old', '1700000000');
    // Stored in the same second as the start: its whole-second time lies
    // before the start, yet the run stored it.
    const sameSecond = schedule('n1', '1700000000');
    const rows = [
      [[before], 0, 'Generando primer horario de 3…', 0],
      [[sameSecond, before], 1, 'Generando horario 2 de 3…', 100 / 3],
      [[schedule('n3', '1700000009'), schedule('n2', '1700000004'), sameSecond, before], 3, 'Finalizando…', 100],
    ] as const;
    for (const [list, k, phase, percent] of rows) {
      const p = progressView(3, start, ['old'], list as never);
      expect([p.k, p.phase]).toEqual([k, phase]);
      expect(p.percent).toBeCloseTo(percent);
      expect(p.hint).toBe(k + '/3 horarios · sigue pudiendo explorar los ya generados');
    }
    expect(progressView(3, start, ['old'], [schedule('n2', '1700000004'), before]).last).toBe(1_700_000_004_000);
    expect(progressView(3, start, ['old'], [before]).last).toBe(start);
    expect(progressView(0, start, [], []).percent).toBe(0);
  });

  it('broken preferences keep the object order; totals skip missing counts', () => {
    expect(brokenPreferences({ avoid_gaps: { count: 3 }, daily_balance: { count: 0 } })).toEqual([{ key: 'avoid_gaps', count: 3 }]);
    expect(brokenPreferences({})).toEqual([]);
    expect(brokenPreferences(null)).toEqual([]);
    expect(qualityTotal({ avoid_gaps: { count: 2 }, daily_balance: { count: 5 }, support_spread: {} })).toBe(7);
  });

  it('a diagnosis of the wrong shape keeps only what can be drawn', () => {
    expect(readConflicts('no es lista')).toEqual([]);
    expect(readConflicts(undefined)).toEqual([]);
    expect(
      readConflicts([
        { message: 'Falta hueco', suggestions: [{ label: 'Ver', action: { type: 'open_tab', tab: 'grid' } }, { label: 'Idea' }, { nolabel: 1 }] },
        { sin: 'mensaje' },
        null,
        { message: 'Sin sugerencias', suggestions: 'x' },
      ]),
    ).toEqual([
      { message: 'Falta hueco', suggestions: [{ label: 'Ver', action: { type: 'open_tab', tab: 'grid' } }, { label: 'Idea', action: null }] },
      { message: 'Sin sugerencias', suggestions: [] },
    ]);
  });

  it.each([
    [{ type: 'open_availability', id: 't1', resource: 'teacher' }, { tab: 'availability', entityId: 't1', resource: 'teacher' }],
    [{ type: 'open_tab', tab: 'activities', entityId: 'a1' }, { tab: 'activities', entityId: 'a1' }],
    [{ type: 'otra' }, null],
    [null, null],
  ])('suggestion action %j navigates to %j', (action, target) => expect(suggestionTarget(action)).toEqual(target));
});

// ------------------------------------------------------------ timetable

const period = (id: string, day: string, start: number | null, end: number | null, kind: 'slot' | 'break' = 'slot'): Period => ({
  id,
  day_id: day,
  label: id,
  position: 0,
  start_min: start,
  end_min: end,
  kind,
});

const activity = (id: string, change: Partial<Activity> = {}): Activity => ({
  id,
  group_id: 'g1',
  subject_id: 's1',
  teacher_id: 't1',
  hours_per_week: 1,
  block_size: 1,
  room_required: [],
  room_fixed: null,
  position: 0,
  ...change,
});

const session = (id: string, act: string, day: string, per: string, change: Partial<ScheduleSession> = {}): ScheduleSession => ({
  id,
  activity_id: act,
  day_id: day,
  period_id: per,
  room_id: 'r1',
  locked: false,
  source: 'solver',
  supports: [],
  ...change,
});

describe('timetable axis and blocks', () => {
  it('no times: 08:00 to 17:00, 810 px', () => {
    const r = hourRange([period('p', 'd', null, null)]);
    expect([r.tMin, r.tMax, r.heightPx, r.marks.length]).toEqual([480, 1020, 810, 10]);
  });

  it('08:30 to 14:10: whole hours 08:00 to 15:00, 630 px; a 08:30–09:25 block 45 px down and 82.5 high', () => {
    const r = hourRange([period('a', 'd', 510, 565), period('b', 'd', 800, 850)]);
    expect([r.tMin, r.tMax, r.heightPx]).toEqual([480, 900, 630]);
    expect(blockBox(period('a', 'd', 510, 565), r.tMin, 'session')).toEqual({ top: 45, natural: 82.5, height: 82.5 });
  });

  it('a 10-minute period: 15 px natural, drawn 16 empty and 18 as a session', () => {
    expect(blockBox(period('a', 'd', 480, 490), 480, 'empty').height).toBe(16);
    expect(blockBox(period('a', 'd', 480, 490), 480, 'session')).toEqual({ top: 0, natural: 15, height: 18 });
  });
});

describe('timetable data and cells', () => {
  const snap: StateSnapshot = emptySnapshot({
    project: { ...emptySnapshot().project, grid_mode: 'custom' },
    days: [
      { id: 'MAR', code: 'M', label: 'Martes', position: 1, enabled: true },
      { id: 'LUN', code: 'L', label: 'Lunes', position: 0, enabled: true },
      { id: 'SAB', code: 'S', label: 'Sábado', position: 5, enabled: false },
    ],
    periods: [period('P1', 'LUN', 480, 535), period('P1b', 'MAR', 480, 535), period('X', 'SAB', 480, 535)],
    teachers: [
      { id: 't1', name: 'Ana', color: '#ff0000', department: null, max_hours: null },
      { id: 't2', name: 'Bea', color: 'red; background:url(x)', department: null, max_hours: null },
    ],
    groups: [{ id: 'g1', name: '1ºA', size: null, max_sessions: null }],
    rooms: [{ id: 'r1', name: 'Aula 1', features: [], capacity: null, max_sessions: null }],
    subjects: [{ id: 's1', name: 'Mates', features: [], color: '#00ff00' }],
    activities: [activity('a1'), activity('a2', { subject_id: null, teacher_id: 't2' })],
  });

  it('without a context: enabled days by position, the current setup', () => {
    const d = timetableData(snap, null, []);
    expect(d.days.map((x) => x.id)).toEqual(['LUN', 'MAR']);
    expect(d.periods.map((p) => p.id)).toEqual(['P1', 'P1b']);
    expect(d.teachers).toBe(snap.teachers);
  });

  it('with a context: its grid (a disabled day has no column) and its setup', () => {
    const ctx = {
      grid: { grid_mode: 'custom', days: [{ id: 'LUN', code: 'L', label: 'Lunes', position: 0, enabled: false }, { id: 'MAR', code: 'M', label: 'Martes', position: 1, enabled: true }], template_slots: [], periods: [period('Q', 'MAR', 600, 660)] },
      setup: { teachers: [], groups: [], rooms: [], subjects: [], activities: [] },
    } as never;
    const d = timetableData(snap, ctx, []);
    expect(d.days.map((x) => x.id)).toEqual(['MAR']);
    expect(d.periods.map((p) => p.id)).toEqual(['Q']);
    expect(d.teachers).toEqual([]);
  });

  it('which sessions each view shows; a later session wins a shared cell; missing activities are skipped', () => {
    const l = lookups(timetableData(snap, null, []));
    const list = [
      session('s1', 'a1', 'LUN', 'P1', { supports: ['t9'] }),
      session('s2', 'a2', 'LUN', 'P1'),
      session('s3', 'gone', 'MAR', 'P1b'),
      session('s4', 'a1', 'MAR', 'P1b', { room_id: 'r2' }),
    ];
    const ids = (m: Map<string, ScheduleSession>) => [...m.entries()].map(([k, s]) => k + '=' + s.id);
    expect(ids(shownSessions(list, l.activities, 'group', 'g1'))).toEqual(['LUN|P1=s2', 'MAR|P1b=s4']);
    expect(ids(shownSessions(list, l.activities, 'teacher', 't1'))).toEqual(['LUN|P1=s1', 'MAR|P1b=s4']);
    expect(ids(shownSessions(list, l.activities, 'teacher', 't9'))).toEqual(['LUN|P1=s1']);
    expect(ids(shownSessions(list, l.activities, 'room', 'r2'))).toEqual(['MAR|P1b=s4']);
  });

  it('cell texts by view; a missing subject shows the activity id; only #rrggbb colours pass', () => {
    const l = lookups(timetableData(snap, null, []));
    const s = session('s1', 'a1', 'LUN', 'P1', { supports: ['t2', 'nadie'] });
    const g = cellTexts(s, snap.activities[0], 'group', l);
    expect([g.label, g.meta, g.chipText, g.supportText, g.title]).toEqual([
      'Mates',
      'Ana · Aula 1',
      'Aula 1',
      'Apoyo: Bea',
      'Mates · Ana · Aula 1 · Apoyo: Bea',
    ]);
    expect([g.teacherColor, g.subjectColor]).toEqual(['#ff0000', '#00ff00']);
    const t = cellTexts(session('s2', 'a2', 'LUN', 'P1', { room_id: null }), snap.activities[1], 'teacher', l);
    expect([t.label, t.meta, t.teacherColor, t.title]).toEqual(['a2', '1ºA', null, 'a2 · 1ºA']);
    expect(cellTexts(s, snap.activities[0], 'room', l).meta).toBe('Ana · 1ºA');
  });
});

describe('cell names', () => {
  it.each([
    ['2ª', '2ª hora'],
    ['Recreo', 'Recreo'],
    ['', ''],
  ])('period label %s reads %s', (label, text) => expect(ordinalHourLabel(label)).toBe(text));

  it('day and period labels, the id of an unknown day, "?" for a missing id', () => {
    const snap = emptySnapshot({
      days: [{ id: 'LUN', code: 'L', label: 'Lunes', position: 0, enabled: false }],
      template_slots: [{ id: 'H2', label: '2ª', position: 1, start_min: 540, end_min: 595, kind: 'slot' }],
    });
    const name = slotLabelResolver(snap);
    // A disabled day still names its cells; its periods are not effective.
    expect(name('LUN', '3:LUNH2')).toBe('Lunes');
    const enabled = slotLabelResolver({ ...snap, days: [{ ...snap.days[0], enabled: true }] });
    expect(enabled('LUN', '3:LUNH2')).toBe('Lunes · 2ª hora');
    expect(enabled('MIE', 'nada')).toBe('MIE');
    expect(enabled(null, '3:LUNH2')).toBe('?');
    expect(enabled('LUN', '')).toBe('?');
  });
});

describe('portfolio lists', () => {
  const b = (id: string, at: string, change = {}) => ({
    id,
    created_at: at,
    label: null,
    params: null,
    context_id: null,
    context_label: null,
    context_is_current: true,
    setup_hash: null,
    content_hash: null,
    ...change,
  });
  const s = (id: string, batch: string, at: string, favorite = false) => ({ ...schedule(id, at), batch_id: batch, favorite });

  it('batches newest first (unreadable dates last, ties in snapshot order) with counts and the newest id', () => {
    const entries = batchEntries(
      [b('x', 'nope'), b('b10', '1700000000'), b('b11', '1700003600'), b('b10bis', '1700000000')],
      [s('s3', 'b11', '3'), s('s2', 'b10', '2'), s('s1', 'b10', '1')],
    );
    expect(entries.map((e) => [e.batch.id, e.count, e.restoreId])).toEqual([
      ['b11', 1, 's3'],
      ['b10', 2, 's2'],
      ['b10bis', 0, null],
      ['x', 0, null],
    ]);
    expect([countText(4, 2), countText(3, 1)]).toEqual(['4 en 2 lotes', '3 en 1 lote']);
  });

  it('the effective selection falls back to the newest batch', () => {
    const sorted = [b('new', '2'), b('old', '1')] as never[];
    expect(effectiveSelection('fav', sorted, 1)).toBe('fav');
    expect(effectiveSelection('fav', sorted, 0)).toBe('new');
    expect(effectiveSelection('old', sorted, 0)).toBe('old');
    expect(effectiveSelection('borrado', sorted, 0)).toBe('new');
    expect(effectiveSelection(null, [], 0)).toBe(null);
  });

  it('cards: favourites first in a batch; the favourites view newest first', () => {
    const list = [s('a', 'b1', '1700000003'), s('b', 'b1', '1700000002', true), s('c', 'b2', '1700000009', true)];
    expect(cardsFor('b1', list).map((x) => x.id)).toEqual(['b', 'a']);
    expect(cardsFor('fav', list).map((x) => x.id)).toEqual(['c', 'b']);
    expect(cardsFor(null, list)).toEqual([]);
  });

  it.each([
    ['  Nuevo  ', 'Viejo', 'Nuevo'],
    ['', 'Viejo', null],
    ['   ', null, null],
    ['Viejo', 'Viejo', null],
    ['Uno', null, 'Uno'],
  ])('renaming to %j from %j sends %j', (draft, current, sent) => expect(renameToSend(draft, current)).toBe(sent));

  it('a popover near the bottom opens above its button; near the left edge it keeps 8 px', () => {
    const button = { left: 10, right: 60, top: 780, bottom: 800 };
    expect(popoverPosition(button, { width: 240, height: 120 }, 840)).toEqual({ left: 8, top: 654 });
    expect(popoverPosition({ left: 400, right: 500, top: 100, bottom: 120 }, { width: 240, height: 120 }, 840)).toEqual({ left: 260, top: 126 });
  });
});

describe('schedule view choices', () => {
  const snap = emptySnapshot({
    project: { ...emptySnapshot().project, active_schedule_id: 'act' },
    schedules: [schedule('act'), schedule('x'), schedule('y'), schedule('z'), schedule('w')],
  });

  it.each([
    [['x'], ['act', 'x']],
    [['x', 'act', 'borrado'], ['act', 'x']],
    [['x', 'y', 'z', 'w'], ['act', 'x', 'y', 'z']],
    [[], ['act']],
  ])('compare %j shows the panes %j', (compare, ids) => expect(comparisonIds(compare, snap)).toEqual(ids));

  it('without an active timetable the chosen ones keep their order', () => {
    const none = { ...snap, project: { ...snap.project, active_schedule_id: null } };
    expect(comparisonIds(['y', 'x'], none)).toEqual(['y', 'x']);
  });

  it.each([
    ['t2', 't2'],
    ['__no_teacher', 't1'],
    [null, 't1'],
  ])('resource %j is shown as %j', (id, shown) => expect(shownResource(id, [{ id: 't1' }, { id: 't2' }])).toBe(shown));

  it('validation issues: scope words and where their button leads', () => {
    expect(['teacher', 'group', 'room', 'session', 'otro'].map(scopeWord)).toEqual(['profesor', 'grupo', 'aula', 'sesión', 'sesión']);
    expect(issueTarget({ scope: 'session', resource_id: 'a1' })).toEqual({ tab: 'activities', entityId: 'a1', resource: 'activity' });
    expect(issueTarget({ scope: 'teacher', resource_id: 't1' })).toEqual({ tab: 'activities', entityId: 't1', resource: 'teacher' });
  });
});

// The timetable at the window's usual size with the real back end and
// stand-in solver: a drag held near the bottom edge of the grid scrolls it
// to the last period and drops there; a pending move's verdict names its
// move, replaces the last one and stays clear of "⚡ Generar" and the day
// headers, where the help line says; a copy with many exceptions shows their
// count folded.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  dragOnto,
  launchBrowser,
  loadAndSettle,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  settle,
  startHost,
  steadyOptions,
  toasts,
  untilState,
  viewport,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 5, portfolio: 1 });

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await host.invoke('create_project', { path: files.path('Arrastre.vestrano') });
  await host.invoke('import_builtin_example', { id: 'case2_ies', replace: true });
  // Sessions taught in blocks of two cannot be moved on their own, and the
  // only ones that can (one activity per group) would swap with a session of
  // the same activity, teacher and room: a swap that changes nothing. Taught
  // one by one, sessions of different activities swap, and many such swaps
  // break preferences only (a teacher's gap, three of one subject a day).
  for (const a of (await host.invoke('get_state')).activities) {
    if (a.block_size > 1) await host.invoke('upsert_activity', { a: { ...a, block_size: 1 } });
  }
  await host.invoke('generate', { opts });
  const { page } = session;
  await reloadOnTimetable(page, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// The part of the grid's scrolling box in sight, as the page lays it out.
const seenBox = (page) =>
  page.evaluate(() => {
    const grid = document.querySelector('.tt-grid').getBoundingClientRect();
    const wrap = document.querySelector('.schedule-wrap').getBoundingClientRect();
    const head = document.querySelector('.tt-head').getBoundingClientRect();
    return {
      top: Math.max(grid.top, wrap.top, head.bottom),
      bottom: Math.min(grid.bottom, wrap.bottom, innerHeight),
      left: Math.max(grid.left, wrap.left),
      right: Math.min(grid.right, wrap.right),
    };
  });

const inside = (b, box, margin = 0) =>
  b.y >= box.top + margin && b.y + b.height <= box.bottom - margin && b.x >= box.left && b.x + b.width <= box.right;

const check = (sessionId, dayId, periodId, swapWith = null) =>
  host.invoke('relocate_session', { sessionId, dayId, periodId, commit: false, swapWith });

const cellAt = (page, dayId, periodId) => page.locator(`[data-day="${dayId}"][data-period="${periodId}"]`);

test('a drag held near the bottom of the grid scrolls it to the last period, and drops there', async () => {
  const { page, errors } = session;
  const box = await seenBox(page);
  // Empty cells of the grid's lowest row, out of sight below.
  const empties = await page.locator('.tt-empty').evaluateAll((els) =>
    els.map((e) => ({ day: e.dataset.day, period: e.dataset.period, top: e.offsetTop })),
  );
  const lowest = Math.max(...empties.map((e) => e.top));
  const targets = empties.filter((e) => e.top === lowest);
  let found = null;
  for (const src of await page.locator('.tt-cell:not(.locked)').all()) {
    const b = await src.boundingBox();
    if (!inside(b, box, 50)) continue;
    const id = await src.getAttribute('data-session-id');
    for (const t of targets) {
      const r = await check(id, t.day, t.period);
      if (r.report.hard_blockers.length === 0) {
        found = { src, id, ...t, soft: r.report.soft_warnings };
        break;
      }
    }
    if (found) break;
  }
  assert.ok(found, 'a session in sight with a free cell in the last period');
  const target = cellAt(page, found.day, found.period);
  assert.equal(inside(await target.boundingBox(), box), false, 'the target starts out of sight');

  const state = await host.invoke('get_state');
  const activity = state.sessions.find((s) => s.id === found.id).activity_id;
  const from = await found.src.boundingBox();
  const col = await page.locator(`.tt-empty[data-day="${found.day}"]`).first().boundingBox();
  const x = col.x + col.width / 2;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  // Down the target's column to just above the bottom edge of what is in
  // sight, and held there: the grid scrolls by itself.
  for (let i = 1; i <= 10; i++) {
    await page.mouse.move(
      from.x + from.width / 2 + ((x - from.x - from.width / 2) * i) / 10,
      from.y + from.height / 2 + ((box.bottom - 12 - from.y - from.height / 2) * i) / 10,
    );
  }
  await page.waitForFunction(
    ([day, period]) => {
      const cell = document.querySelector(`[data-day="${day}"][data-period="${period}"]`).getBoundingClientRect();
      const grid = document.querySelector('.tt-grid').getBoundingClientRect();
      const wrap = document.querySelector('.schedule-wrap').getBoundingClientRect();
      return cell.bottom <= Math.min(grid.bottom, wrap.bottom, innerHeight);
    },
    [found.day, found.period],
  );
  await screenshot(page, 'results-drag-scrolled');
  const t = await target.boundingBox();
  for (let i = 1; i <= 4; i++) await page.mouse.move(x, box.bottom - 12 + (t.y + t.height / 2 - box.bottom + 12) * (i / 4));
  await page.mouse.up();
  if (found.soft.length > 0) {
    const question = page.locator('.tt-verdict', { hasText: 'Incumple: ' + found.soft.join(' · ') });
    await question.waitFor();
    await question.getByRole('button', { name: 'Aceptar cambio' }).click();
  }
  await untilState(
    host,
    (s) => s.sessions.some((x) => x.activity_id === activity && x.day_id === found.day && x.period_id === found.period),
    'la sesión en la última hora',
  );
  await page.locator('.relocate-overlay').waitFor({ state: 'detached' });
  await screenshot(page, 'results-drag-dropped-low');
  assert.deepEqual(errors, []);
});

// A drag in sight, clear of the edges (where the grid would scroll), onto
// an empty cell or another session, that breaks preferences and nothing else.
async function softMoveInSight(page, box, used) {
  const sources = await page.locator('.tt-cell:not(.locked)').all();
  const targets = await page.locator('.tt-empty, .tt-cell').all();
  for (const src of sources) {
    const id = await src.getAttribute('data-session-id');
    if (used.has(id) || !inside(await src.boundingBox(), box, 50)) continue;
    for (const cell of targets) {
      if (!inside(await cell.boundingBox(), box, 50)) continue;
      const other = await cell.getAttribute('data-session-id');
      if (other === id) continue;
      const r = await check(id, await cell.getAttribute('data-day'), await cell.getAttribute('data-period'), other);
      if (r.report.hard_blockers.length === 0 && r.report.soft_warnings.length > 0) return { src, cell };
    }
  }
  return null;
}

test('two pending moves: the second verdict replaces the first, names its move, and stays clear of "⚡ Generar" and the day headers, where the help line says', async () => {
  const { page } = session;
  // Moves in sight, away from the edges, that break preferences only,
  // looked for group after group until two have been dragged.
  await page.locator('.ss-trigger').click();
  const groups = await page.locator('.ss-item').allTextContents();
  await page.keyboard.press('Escape');
  const used = new Set();
  const described = [];
  for (const group of groups) {
    if (used.size === 2) break;
    await page.locator('.ss-trigger').click();
    await page.getByRole('option', { name: group, exact: true }).click();
    await page.locator('.ss-current', { hasText: group }).waitFor();
    await page.locator('.tt-grid').evaluate((e) => e.scrollIntoView({ block: 'start' }));
    await settle(page);
    const box = await seenBox(page);
    for (let move; used.size < 2 && (move = await softMoveInSight(page, box, used)); ) {
      used.add(await move.src.getAttribute('data-session-id'));
      const before = await page.locator('.tt-verdict').getAttribute('data-verdict-seq').catch(() => null);
      await dragOnto(page, move.src, move.cell);
      await page.waitForFunction(
        (seq) => {
          const v = document.querySelector('.tt-verdict');
          return v && v.dataset.verdictSeq !== seq;
        },
        before,
      );
      await page.locator('.relocate-overlay').waitFor({ state: 'detached' });
      described.push(await page.locator('.tt-verdict-desc').textContent());
    }
  }
  assert.equal(used.size, 2, 'two moves that break preferences');
  await page.locator('.schedule-wrap').evaluate((e) => (e.scrollTop = 0));
  await page.mouse.move(100, 700);
  await settle(page);
  // One verdict, the second move's; each named its session and its two cells.
  assert.equal(await page.locator('.tt-verdict').count(), 1);
  assert.equal(await toasts(page).count(), 0);
  assert.ok(described.every((t) => / → /.test(t)), described.join(' | '));
  assert.notEqual(described[0], described[1]);
  assert.equal(await page.locator('.tt-verdict-desc').textContent(), described[1]);
  await screenshot(page, 'results-verdict-clear');
  const generate = await page.getByRole('button', { name: '⚡ Generar' }).boundingBox();
  const headers = await page.locator('.tt-day-name').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
  const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  const b = await page.locator('.tt-verdict').boundingBox();
  assert.equal(overlaps(b, generate), false, 'the verdict over "⚡ Generar"');
  for (const h of headers) assert.equal(overlaps(b, h), false, 'the verdict over a day header: ' + JSON.stringify([b, h]));
  assert.ok(b.y + b.height <= Math.min(...headers.map((h) => h.y)), 'the verdict above the week');
  assert.match(await page.locator('.tt-help').textContent(), /los avisos de preferencias aparecen encima de la semana, sin taparla/);
  await page.locator('.tt-verdict button', { hasText: '✕' }).click();
  assert.equal(await page.locator('.tt-verdict').count(), 0);
});

test('a copy with many accepted exceptions shows their count folded, and unfolds on a click', async () => {
  const { page } = session;
  // Moves that break preferences, accepted through the back end until the
  // active copy carries more than a handful of exceptions.
  const cells = [
    ...new Set(await page.locator('[data-day][data-period]').evaluateAll((els) => els.map((e) => e.dataset.day + '|' + e.dataset.period))),
  ].map((k) => k.split('|'));
  for (let tries = 0; tries < 40; tries++) {
    const s = await host.invoke('get_state');
    const active = s.schedules.find((x) => x.id === s.project.active_schedule_id);
    if ((active.violations ?? []).filter((v) => v.label).length > 3) break;
    const session = s.sessions[(tries * 7) % s.sessions.length];
    if (session.locked) continue;
    for (const [day, period] of cells) {
      if (day === session.day_id && period === session.period_id) continue;
      const r = await check(session.id, day, period);
      if (r.report.hard_blockers.length === 0 && r.report.soft_warnings.length > 0) {
        await host.invoke('relocate_session', { sessionId: session.id, dayId: day, periodId: period, commit: true, swapWith: null });
        break;
      }
    }
  }
  const s = await host.invoke('get_state');
  const labels = (s.schedules.find((x) => x.id === s.project.active_schedule_id).violations ?? []).filter((v) => v.label);
  assert.ok(labels.length > 3, 'more than three exceptions: ' + labels.length);
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  const head = page.locator('.viol-head');
  await head.waitFor();
  assert.equal(await head.locator('.viol-count').textContent(), String(labels.length));
  assert.equal(await head.getAttribute('aria-expanded'), 'false');
  assert.equal(await page.locator('.viol-banner li').count(), 0);
  // Folded, the banner leaves the grid in sight.
  const banner = await page.locator('.viol-banner').boundingBox();
  assert.ok(banner.height < 60, 'folded banner height ' + banner.height);
  const first = await page.locator('.tt-day-name').first().boundingBox();
  assert.ok(first.y < viewport.height / 2, 'grid header at y ' + first.y);
  await screenshot(page, 'results-exceptions-folded');
  await head.click();
  assert.equal(await page.locator('.viol-banner li').count(), labels.length);
  assert.equal(await head.getAttribute('aria-expanded'), 'true');
  await screenshot(page, 'results-exceptions-open');
  await head.click();
  assert.equal(await page.locator('.viol-banner li').count(), 0);
});

// The timetable through the page with the real back end and stand-in
// solver: a session dragged to a free cell (check, apply, a copy made
// active), a locked session refusing, a blocked cell leading to a repair
// search, its preview and its apply, and two timetables compared.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  dragOnto,
  launchBrowser,
  newProjectByPage,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  settle,
  startHost,
  steadyOptions,
  toasts,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 7, portfolio: 2 });

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  // Tall enough for the whole week: a drag needs both cells on screen.
  await page.setViewportSize({ width: 1320, height: 1300 });
  await newProjectByPage(page, host, files.path('Drag.vestrano'));
  await host.invoke('import_builtin_example', { id: 'case2_ies', replace: true });
  await host.invoke('generate', { opts });
  await reloadOnTimetable(page, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});


// A session of the shown grid and an empty cell that the back end's check
// answers as wanted: free (no hard rule broken; preferences may be) or
// blocked (a hard rule).
async function findMove(page, want) {
  for (const src of await page.locator('.tt-cell:not(.locked)').all()) {
    const id = await src.getAttribute('data-session-id');
    const target = await findTarget(page, id, want);
    if (target) return { ...target, src, id };
  }
  return null;
}

async function findTarget(page, sessionId, want) {
  for (const cell of await page.locator('.tt-empty').all()) {
    const dayId = await cell.getAttribute('data-day');
    const periodId = await cell.getAttribute('data-period');
    const r = await host.invoke('relocate_session', { sessionId, dayId, periodId, commit: false, swapWith: null });
    const blocked = r.report.hard_blockers.length > 0;
    if ((want === 'free') !== blocked) return { cell, dayId, periodId, soft: r.report.soft_warnings };
  }
  return null;
}

const cellAt = (page, dayId, periodId) => page.locator(`[data-day="${dayId}"][data-period="${periodId}"]`);

test('a session dragged to a free cell moves there (after "Aceptar cambio" when it breaks preferences); the copy becomes active', async () => {
  const { page, errors } = session;
  const before = await host.invoke('get_state');
  const target = await findMove(page, 'free');
  assert.ok(target, 'some session has a free cell');
  const src = target.src;
  const calls = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/invoke/relocate_session')) calls.push(r.postDataJSON().commit);
  });
  await dragOnto(page, src, target.cell);
  if (target.soft.length > 0) {
    const question = page.locator('.tt-verdict.warned', { hasText: 'Incumple: ' + target.soft.join(' · ') });
    await question.waitFor();
    await screenshot(page, 'results-soft-question');
    assert.deepEqual(calls, [false]);
    await question.getByRole('button', { name: 'Aceptar cambio' }).click();
  }
  await cellAt(page, target.dayId, target.periodId).and(page.locator('.tt-cell')).waitFor();
  await page.locator('.relocate-overlay').waitFor({ state: 'detached' });
  assert.deepEqual(calls, [false, true]);
  const after = await host.invoke('get_state');
  assert.notEqual(after.project.active_schedule_id, before.project.active_schedule_id);
  const active = after.schedules.find((s) => s.id === after.project.active_schedule_id);
  assert.equal(active.source, 'fork');
  assert.ok(after.sessions.some((s) => s.day_id === target.dayId && s.period_id === target.periodId));
  assert.equal(await page.evaluate(() => document.body.classList.contains('vestrano-dragging')), false);
  assert.equal(await page.locator('[data-sonner-toast][data-type="error"]').count(), 0);
  assert.equal(await page.locator('.tt-verdict').count(), 0);
  await screenshot(page, 'results-dragged');
  assert.deepEqual(errors, []);
});

test('a locked session refuses to be dragged', async () => {
  const { page } = session;
  const cell = page.locator('.tt-cell:not(.locked)').first();
  const id = await cell.getAttribute('data-session-id');
  await cell.locator('.tt-lock-btn').click();
  const locked = page.locator(`.tt-cell.locked[data-session-id="${id}"]`);
  await locked.waitFor();
  const other = page.locator('.tt-empty').first();
  await dragOnto(page, locked, other);
  await toasts(page).filter({ hasText: 'Sesión bloqueada. Desbloquéala para moverla.' }).waitFor();
  assert.equal(await page.locator('.tt-drag-ghost').count(), 0);
  await screenshot(page, 'results-locked');
  await locked.locator('.tt-lock-btn').click();
  await page.locator(`.tt-cell:not(.locked)[data-session-id="${id}"]`).waitFor();
});

test('a blocked cell: refused verdict, repair search with its chip, preview, apply', async () => {
  const { page } = session;
  await page.evaluate(() => {
    window.__chip = false;
    new MutationObserver(() => {
      if (document.querySelector('.rc-searching')) window.__chip = true;
    }).observe(document.body, { childList: true, subtree: true });
  });
  const found = await findMove(page, 'blocked');
  assert.ok(found, 'some session has a blocked free cell');
  await dragOnto(page, found.src, found.cell);
  const blocker = page.locator('.tt-verdict.refused', { hasText: 'Buscar reorganización' });
  await blocker.waitFor();
  await screenshot(page, 'results-blocker');
  await blocker.getByRole('button', { name: 'Buscar reorganización' }).click();
  await page.locator('.rc-searching').waitFor().catch(() => {});
  if (await page.locator('.rc-searching').count()) await screenshot(page, 'results-repair-searching');
  await page.locator('.rc-card').waitFor({ timeout: 60000 });
  assert.equal(await page.evaluate(() => window.__chip), true);
  const heading = await page.locator('.rc-card h3').textContent();
  await screenshot(page, 'results-repair-preview');
  if (heading === 'No se pudo reorganizar') {
    // The solver may find no short reorganisation: the card says why.
    assert.ok((await page.locator('.rc-error').textContent()).length > 0);
    await page.getByRole('button', { name: 'Cerrar' }).click();
    return;
  }
  assert.equal(heading, 'Reorganización propuesta');
  const count = await page.locator('.rc-move').count();
  // maxChanges (6) counts the sessions moved besides the dragged one; the
  // list shows those and the dragged session with the rest of its block.
  const shown = await host.invoke('get_state');
  const dragged = shown.sessions.find((s) => s.id === found.id);
  const block = shown.activities.find((a) => a.id === dragged.activity_id)?.block_size ?? 1;
  assert.ok(count >= 1 && count <= 6 + block, `${count} moves for a block of ${block}`);
  // The number in the sentence is the number of moves listed under it.
  assert.equal(
    await page.locator('.rc-sub').first().textContent(),
    `Para encajar tu movimiento, el motor propone ${count} cambio${count === 1 ? '' : 's'}:`,
  );
  await page.getByRole('button', { name: 'Aplicar reorganización' }).click();
  await toasts(page).filter({ hasText: 'Reorganización aplicada' }).waitFor({ timeout: 30000 });
  await page.locator('.rc-overlay').waitFor({ state: 'detached' });
  const state = await host.invoke('get_state');
  const moved = state.sessions.find((s) => s.day_id === found.dayId && s.period_id === found.periodId);
  assert.ok(moved, 'the asked-for cell is taken after the repair');
  await screenshot(page, 'results-repaired');
});

test('two timetables compared: read-only panes, the active one first', async () => {
  const { page } = session;
  await page.locator('.pf-trigger').click();
  await page.locator('.pf-pop').waitFor();
  const other = page.locator('.pf-card:not(.active)').first();
  await other.hover();
  await other.getByTitle('Comparar este horario').click();
  await page.keyboard.press('Escape');
  await page.locator('.cmp-pane').nth(1).locator('.tt-wrap').waitFor();
  assert.equal(await page.locator('.cmp-pane').count(), 2);
  assert.equal(await page.locator('.cmp-pane').first().getAttribute('class'), 'cmp-pane active');
  assert.equal(await page.locator('.cmp-pane .tt-lock-btn').count(), 0);
  assert.equal(await page.locator('.cmp-pane .tt-help').count(), 0);
  assert.equal(await page.locator('.cmp-pane .tt-cell.tt-ro').count(), await page.locator('.cmp-pane .tt-cell').count());
  assert.equal(await page.locator('.result-status').count(), 0);
  await settle(page);
  await screenshot(page, 'results-compare');
  await page.getByRole('button', { name: 'Salir de comparación' }).click();
  await page.locator('.cmp-pane').first().waitFor({ state: 'detached' });
  assert.ok((await page.locator('.tt-lock-btn').count()) > 0);
});

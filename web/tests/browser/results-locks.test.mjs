// Padlocks and the next generation, through the page with the real back end
// and stand-in solver: sessions locked with their padlock stay in their cells
// (and locked) in the timetable "⚡ Generar" makes next, and the timetable
// never reads as generated from another setup because of a lock.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  settle,
  startHost,
  steadyGenerations,
  steadyOptions,
  untilState,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 3, portfolio: 1 });

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await host.invoke('create_project', { path: files.path('Candados.vestrano') });
  await host.invoke('import_builtin_example', { id: 'case1_academia', replace: true });
  await host.invoke('generate', { opts });
  // One timetable per run keeps "⚡ Generar" quick.
  await session.page.evaluate(() => localStorage.setItem('vestrano.solveOptions', JSON.stringify({ portfolio: 1 })));
  await steadyGenerations(session.page, 3);
  await reloadOnTimetable(session.page, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const cellKey = (s) => s.activity_id + '|' + s.day_id + '|' + s.period_id;

test('two sessions locked with their padlock keep their cells in the next generation; no setup difference is shown', async () => {
  const { page, errors } = session;
  const before = await host.invoke('get_state');
  const group = before.groups.find((g) => g.name === 'Preparación 2º Bachillerato');
  await page.locator('.view-bar .ss-trigger').click();
  await page.getByRole('option', { name: group.name, exact: true }).click();
  await page.locator('.ss-current', { hasText: group.name }).waitFor();
  await settle(page);

  // Two sessions of two subjects of the group, locked through their padlocks.
  const ofGroup = new Set(before.activities.filter((a) => a.group_id === group.id).map((a) => a.id));
  const chosen = [];
  for (const s of before.sessions) {
    if (ofGroup.has(s.activity_id) && !chosen.some((c) => c.activity_id === s.activity_id) && chosen.length < 2) chosen.push(s);
  }
  assert.equal(chosen.length, 2);
  for (const s of chosen) {
    const padlock = page.locator(`.tt-cell[data-session-id="${s.id}"] .tt-lock-btn`);
    assert.equal(await padlock.getAttribute('title'), 'Bloquear (respeta al regenerar)');
    await padlock.click();
    await page.locator(`.tt-cell.locked[data-session-id="${s.id}"]`).waitFor();
  }
  const locked = await untilState(host, (s) => s.sessions.filter((x) => x.locked).length === 2, 'dos sesiones bloqueadas');
  assert.deepEqual(locked.locks, before.locks, 'a lock leaves the setup as it was');
  assert.equal(await page.locator('.ctx-history-inline').count(), 0);

  const generated = page.waitForResponse((r) => r.url().endsWith('/invoke/generate'), { timeout: 120000 });
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  assert.equal((await generated).status(), 200);
  const after = await untilState(
    host,
    (s) => s.project.active_schedule_id !== before.project.active_schedule_id,
    'el horario nuevo activo',
  );
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor({ timeout: 60000 });
  await page.locator('.tt-cell').first().waitFor();
  await settle(page);
  await screenshot(page, 'results-locks-regenerated');

  // Each locked session is in its cell, still locked, in the new timetable.
  const now = new Map(after.sessions.filter((s) => s.locked).map((s) => [cellKey(s), s]));
  for (const s of chosen) {
    const kept = now.get(cellKey(s));
    assert.ok(kept, 'kept in its cell: ' + cellKey(s));
    await page.locator(`.tt-cell.locked[data-session-id="${kept.id}"]`).waitFor();
  }
  // Nothing says the timetable comes from another setup.
  assert.ok(after.batches.every((b) => b.context_is_current));
  assert.equal(await page.locator('.ctx-history-inline').count(), 0);
  assert.deepEqual(errors, []);
});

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

const heldText =
  'Fijada por un bloqueo de la configuración del proyecto: se mantiene en este hueco al regenerar y no se puede desbloquear aquí.';
const dayWords = { MON: 'lunes', TUE: 'martes', WED: 'miércoles', THU: 'jueves', FRI: 'viernes' };
// The uniform week of the example: the slot's number is its place in the day.
const spoken = (s) => `del ${dayWords[s.day_id]} a ${s.period_id.match(/P(\d+)$/)[1]}ª hora`;
const weekOrder = (a, b) =>
  Object.keys(dayWords).indexOf(a.day_id) - Object.keys(dayWords).indexOf(b.day_id) ||
  Number(a.period_id.match(/P(\d+)$/)[1]) - Number(b.period_id.match(/P(\d+)$/)[1]);

test('hours lowered under four padlocks: the run succeeds, keeps three and names the fourth; a setup lock holds its padlock shut', async () => {
  const { page, errors } = session;
  const before = await host.invoke('get_state');
  const lengua = before.activities.find((a) => a.id === 'bach_len');
  const group = before.groups.find((g) => g.id === lengua.group_id);
  await page.locator('.view-bar .ss-trigger').click();
  await page.getByRole('option', { name: group.name, exact: true }).click();
  await page.locator('.ss-current', { hasText: group.name }).waitFor();
  await settle(page);

  // The four sessions of "Lengua Castellana y Literatura", locked with their padlocks.
  const four = before.sessions.filter((s) => s.activity_id === lengua.id).sort(weekOrder);
  assert.equal(four.length, 4);
  for (const s of four) {
    const padlock = page.locator(`.tt-cell[data-session-id="${s.id}"] .tt-lock-btn`);
    if ((await padlock.getAttribute('title')) === 'Desbloquear') continue;
    await padlock.click();
    await page.locator(`.tt-cell.locked[data-session-id="${s.id}"]`).waitFor();
  }
  // The setup's own lock on one session of another subject (as an imported document brings).
  const pinned = before.sessions.find((s) => s.activity_id === 'bach_ing');
  await host.invoke('add_lock', { l: { id: '', activity_id: pinned.activity_id, day_id: pinned.day_id, period_id: pinned.period_id, room_id: null } });
  await host.invoke('upsert_activity', { a: { ...lengua, hours_per_week: 3 } });

  const generated = page.waitForResponse((r) => r.url().endsWith('/invoke/generate'), { timeout: 120000 });
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  assert.equal((await generated).status(), 200);
  const after = await untilState(host, (s) => s.project.active_schedule_id !== before.project.active_schedule_id, 'el horario nuevo activo');
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor({ timeout: 60000 });

  // "Avisos del motor" names the lock left out: the last one in the week.
  const named = `No se ha podido respetar el bloqueo de «Lengua Castellana y Literatura · ${group.name}» ${spoken(four[3])}: la actividad ya solo tiene 3 sesiones semanales.`;
  const warnings = page.locator('.banner.warning', { hasText: 'Avisos del motor' });
  await warnings.locator('li', { hasText: named }).waitFor();
  assert.deepEqual(await warnings.locator('li').allTextContents(), [named]);
  assert.equal(await page.locator('.diag').count(), 0);
  // The other three are where they were, and locked.
  const kept = new Map(after.sessions.filter((s) => s.locked).map((s) => [cellKey(s), s]));
  for (const s of four.slice(0, 3)) assert.ok(kept.has(cellKey(s)), 'kept: ' + cellKey(s));

  // The session the setup pins shows its padlock shut; pressing it changes nothing.
  const held = kept.get(cellKey(pinned));
  assert.ok(held, 'the setup keeps its lock');
  const padlock = page.locator(`.tt-cell.locked[data-session-id="${held.id}"] .tt-lock-btn`);
  assert.equal(await padlock.getAttribute('title'), heldText);
  assert.equal(await padlock.getAttribute('aria-disabled'), 'true');
  await padlock.click({ force: true }); // it reads as disabled, so the click is forced through
  await settle(page);
  assert.ok((await host.invoke('get_state')).sessions.find((s) => s.id === held.id).locked);
  await page.locator(`.tt-cell.locked[data-session-id="${held.id}"]`).waitFor();

  for (const size of [{ width: 960, height: 600 }, { width: 1366, height: 768 }]) {
    await page.setViewportSize(size);
    await warnings.scrollIntoViewIfNeeded();
    await settle(page);
    await screenshot(page, `results-locks-named-${size.width}x${size.height}`);
  }
  assert.deepEqual(errors, []);
});

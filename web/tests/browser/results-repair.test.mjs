// A repair through the page with the real back end and stand-in solver, on
// a week laid out by hand: "Biología y Geología" of 1º A on Monday, Tuesday
// and Wednesday at the first hour, its teacher with 1º B on Thursday at the
// first hour. Tuesday's card dragged onto Thursday's first hour (free for
// 1º A, taken for Ana) is the one the proposal and the applied timetable
// move, and the count in the proposal is the number of moves it lists.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { dragOnto, launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, startHost, toasts } from './harness.mjs';

let host, browser, files, session;
const days = [
  ['lun', 'Lunes'],
  ['mar', 'Martes'],
  ['mie', 'Miércoles'],
  ['jue', 'Jueves'],
  ['vie', 'Viernes'],
];
// The per-day id of a template slot in a uniform grid.
const cell = (day, slot) => `${day.length}:${day}s${slot}`;

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await host.invoke('create_project', { path: files.path('Repair.vestrano') });
  await host.invoke('set_grid_mode', { mode: 'uniform' });
  for (const [i, [id, label]] of days.entries()) {
    await host.invoke('upsert_day', { d: { id, code: id.toUpperCase(), label, position: i } });
  }
  for (const s of [1, 2, 3]) {
    await host.invoke('upsert_template_slot', {
      t: { id: 's' + s, label: s + 'ª', position: s, start_min: 480 + 60 * s, end_min: 535 + 60 * s },
    });
  }
  await host.invoke('upsert_teacher', { t: { id: 't1', name: 'Ana' } });
  await host.invoke('upsert_group', { g: { id: 'g1', name: '1º A' } });
  await host.invoke('upsert_group', { g: { id: 'g2', name: '1º B' } });
  await host.invoke('upsert_subject', { s: { id: 'bio', name: 'Biología y Geología', features: [] } });
  const activity = (id, group, hours) => ({
    a: { id, group_id: group, subject_id: 'bio', teacher_id: 't1', hours_per_week: hours, block_size: 1, room_required: [] },
  });
  await host.invoke('upsert_activity', activity('bio', 'g1', 3));
  await host.invoke('upsert_activity', activity('otra', 'g2', 1));
  await host.invoke('generate', { opts: { time_limit_seconds: 2, seed: 3, workers: 1, portfolio: 1 } });
  // The week as described, written over the generated timetable.
  const at = (activity, day) => ({ activity, day, period: cell(day, 1), room: null, supports: [] });
  const state = await host.invoke('get_state');
  const laid = await host.invoke('repair_relocate', {
    sessionId: 'x',
    dayId: 'x',
    periodId: 'x',
    commit: true,
    sessions: [at('bio', 'lun'), at('bio', 'mar'), at('bio', 'mie'), at('otra', 'jue')],
    sourceScheduleId: state.project.active_schedule_id,
  });
  assert.equal(laid.applied, true);
  const { page } = session;
  await page.setViewportSize({ width: 1320, height: 1000 });
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('.tt-cell').first().waitFor();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});


const bioCells = (state) =>
  state.sessions
    .filter((s) => s.activity_id === 'bio')
    .map((s) => s.period_id)
    .sort();

test('the dragged card is the one the repair moves; its cell is freed; the count is the moves listed', async () => {
  const { page, errors } = session;
  const before = await host.invoke('get_state');
  assert.deepEqual(bioCells(before), [cell('lun', 1), cell('mar', 1), cell('mie', 1)].sort());
  const tuesday = before.sessions.find((s) => s.activity_id === 'bio' && s.day_id === 'mar');

  const card = page.locator(`.tt-cell[data-session-id="${tuesday.id}"]`);
  const target = page.locator(`.tt-empty[data-day="jue"][data-period="${cell('jue', 1)}"]`);
  await dragOnto(page, card, target);
  const blocker = toasts(page).filter({ hasText: 'Buscar reorganización' });
  await blocker.waitFor();
  await blocker.getByRole('button', { name: 'Buscar reorganización' }).click();
  await page.locator('.rc-card').waitFor({ timeout: 60000 });
  assert.equal(await page.locator('.rc-card h3').textContent(), 'Reorganización propuesta');
  await screenshot(page, 'results-repair-dragged-session');

  const intro = await page.locator('.rc-sub').first().textContent();
  const moves = page.locator('.rc-move');
  const count = await moves.count();
  assert.equal(intro, `Para encajar tu movimiento, el motor propone ${count} cambio${count === 1 ? '' : 's'}:`);
  const bioMove = moves.filter({ hasText: 'Biología y Geología · 1º A · Ana' });
  assert.equal(await bioMove.count(), 1, 'one move of the dragged activity');
  assert.deepEqual(await bioMove.locator('.rc-slot').allTextContents(), ['Martes · 1ª hora', 'Jueves · 1ª hora']);

  await page.getByRole('button', { name: 'Aplicar reorganización' }).click();
  await toasts(page).filter({ hasText: 'Reorganización aplicada' }).waitFor({ timeout: 30000 });
  await page.locator('.rc-overlay').waitFor({ state: 'detached' });
  const after = await host.invoke('get_state');
  assert.deepEqual(bioCells(after), [cell('jue', 1), cell('lun', 1), cell('mie', 1)].sort());
  // On screen: Tuesday's first hour is empty for 1º A, Thursday's holds the card.
  await page.locator(`.tt-empty[data-day="mar"][data-period="${cell('mar', 1)}"]`).waitFor();
  await page.locator(`.tt-cell[data-day="jue"][data-period="${cell('jue', 1)}"]`).waitFor();
  await screenshot(page, 'results-repair-dragged-session-applied');
  assert.deepEqual(errors, []);
});

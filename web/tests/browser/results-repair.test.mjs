// A repair through the page with the real back end and stand-in solver, on
// weeks laid out by hand. First: "Biología y Geología" of 1º A on Monday,
// Tuesday and Wednesday at the first hour, its teacher with 1º B on Thursday
// at the first hour. Tuesday's card dragged onto Thursday's first hour (free
// for 1º A, taken for Ana) is the one the proposal and the applied timetable
// move, and the count in the proposal is the number of moves it lists.
// Then: a two-hour block dragged by its first hour lands with that hour in
// the target and the dialog says where the block ends up.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  dragOnto,
  launchBrowser,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  startHost,
  steadyOptions,
  toasts,
} from './harness.mjs';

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
  await makeWeek('Repair.vestrano', 3);
  await host.invoke('upsert_teacher', { t: { id: 't1', name: 'Ana' } });
  await host.invoke('upsert_group', { g: { id: 'g1', name: '1º A' } });
  await host.invoke('upsert_group', { g: { id: 'g2', name: '1º B' } });
  await host.invoke('upsert_subject', { s: { id: 'bio', name: 'Biología y Geología', features: [] } });
  const activity = (id, group, hours) => ({
    a: { id, group_id: group, subject_id: 'bio', teacher_id: 't1', hours_per_week: hours, block_size: 1, room_required: [] },
  });
  await host.invoke('upsert_activity', activity('bio', 'g1', 3));
  await host.invoke('upsert_activity', activity('otra', 'g2', 1));
  await layOut([['bio', 'lun', 1], ['bio', 'mar', 1], ['bio', 'mie', 1], ['otra', 'jue', 1]]);
  await session.page.setViewportSize({ width: 1320, height: 1000 });
  await showTimetable();
});
// A new project with a uniform week of five days and `slots` hours.
async function makeWeek(file, slots) {
  await host.invoke('create_project', { path: files.path(file) });
  await host.invoke('set_grid_mode', { mode: 'uniform' });
  for (const [i, [id, label]] of days.entries()) {
    await host.invoke('upsert_day', { d: { id, code: id.toUpperCase(), label, position: i } });
  }
  for (let s = 1; s <= slots; s++) {
    await host.invoke('upsert_template_slot', {
      t: { id: 's' + s, label: s + 'ª', position: s, start_min: 480 + 60 * s, end_min: 535 + 60 * s },
    });
  }
}

// Generates once, for an active timetable, then writes the week as given
// ([activity, day, slot] triples) over it.
async function layOut(week) {
  await host.invoke('generate', { opts: steadyOptions({ seed: 3, portfolio: 1 }) });
  const state = await host.invoke('get_state');
  const laid = await host.invoke('repair_relocate', {
    sessionId: 'x',
    dayId: 'x',
    periodId: 'x',
    commit: true,
    sessions: week.map(([activity, day, slot]) => ({ activity, day, period: cell(day, slot), room: null, supports: [] })),
    sourceScheduleId: state.project.active_schedule_id,
  });
  assert.equal(laid.applied, true);
}

async function showTimetable() {
  const { page } = session;
  await reloadOnTimetable(page, host);
}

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
  const blocker = page.locator('.tt-verdict.refused', { hasText: 'Buscar reorganización' });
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

const cellsOf = (state, activity) =>
  state.sessions
    .filter((s) => s.activity_id === activity)
    .map((s) => s.period_id)
    .sort();

test('a block dragged by its first hour lands with that hour in the target; the dialog says where the block ends up', async () => {
  const { page, errors } = session;
  // "Montaje" of 1º SMR A on Monday 4th-5th; Friday 6th is free for the
  // group but Ana teaches 1º SMR B there, and Redes of 1º SMR A is at 7th.
  await makeWeek('Bloque.vestrano', 7);
  await host.invoke('set_block_minutes', { blockMinutes: 55 });
  await host.invoke('upsert_teacher', { t: { id: 't1', name: 'Ana' } });
  await host.invoke('upsert_teacher', { t: { id: 't2', name: 'Bea' } });
  await host.invoke('upsert_group', { g: { id: 'g1', name: '1º SMR A' } });
  await host.invoke('upsert_group', { g: { id: 'g2', name: '1º SMR B' } });
  await host.invoke('upsert_subject', { s: { id: 'mon', name: 'Montaje', features: [] } });
  await host.invoke('upsert_subject', { s: { id: 'red', name: 'Redes', features: [] } });
  const activity = (id, group, subject, teacher, hours, block) => ({
    a: { id, group_id: group, subject_id: subject, teacher_id: teacher, hours_per_week: hours, block_size: block, room_required: [] },
  });
  await host.invoke('upsert_activity', activity('mon', 'g1', 'mon', 't1', 2, 2));
  await host.invoke('upsert_activity', activity('red', 'g1', 'red', 't2', 1, 1));
  await host.invoke('upsert_activity', activity('otra', 'g2', 'red', 't1', 1, 1));
  await layOut([['mon', 'lun', 4], ['mon', 'lun', 5], ['red', 'vie', 7], ['otra', 'vie', 6]]);
  await page.setViewportSize({ width: 1320, height: 1300 });
  await showTimetable();

  const before = await host.invoke('get_state');
  const first = before.sessions.find((s) => s.activity_id === 'mon' && s.period_id === cell('lun', 4));
  await dragOnto(page, page.locator(`.tt-cell[data-session-id="${first.id}"]`), page.locator(`.tt-empty[data-day="vie"][data-period="${cell('vie', 6)}"]`));
  const blocker = page.locator('.tt-verdict.refused', { hasText: 'Buscar reorganización' });
  await blocker.waitFor();
  await blocker.getByRole('button', { name: 'Buscar reorganización' }).click();
  await page.locator('.rc-card').waitFor({ timeout: 60000 });
  assert.equal(await page.locator('.rc-card h3').textContent(), 'Reorganización propuesta');
  await screenshot(page, 'results-repair-block');

  const moves = page.locator('.rc-move');
  const count = await moves.count();
  assert.equal(await page.locator('.rc-sub').first().textContent(), `Para encajar tu movimiento, el motor propone ${count} cambio${count === 1 ? '' : 's'}:`);
  // maxChanges (6) counts the others; the two hours of the block come on top.
  assert.ok(count <= 6 + 2, `${count} moves`);
  const paths = [];
  for (const m of await moves.filter({ hasText: 'Montaje · 1º SMR A · Ana' }).all()) paths.push((await m.locator('.rc-slot').allTextContents()).join(' → '));
  assert.deepEqual(paths.sort(), ['Lunes · 4ª hora → Viernes · 6ª hora', 'Lunes · 5ª hora → Viernes · 7ª hora']);
  assert.equal(await page.locator('.rc-block').textContent(), 'El bloque queda en Viernes · 6ª hora y Viernes · 7ª hora.');

  await page.getByRole('button', { name: 'Aplicar reorganización' }).click();
  await toasts(page).filter({ hasText: 'Reorganización aplicada' }).waitFor({ timeout: 30000 });
  await page.locator('.rc-overlay').waitFor({ state: 'detached' });
  const after = await host.invoke('get_state');
  assert.deepEqual(cellsOf(after, 'mon'), [cell('vie', 6), cell('vie', 7)].sort());
  await page.locator(`.tt-cell[data-day="vie"][data-period="${cell('vie', 6)}"]`).waitFor();
  await page.locator(`.tt-empty[data-day="lun"][data-period="${cell('lun', 4)}"]`).waitFor();
  await screenshot(page, 'results-repair-block-applied');
  assert.deepEqual(errors, []);
});
